// Room codes: the four symbols a rooms server hands out for a room, read from
// whatever the player typed and shown with the "ZOLTA-" prefix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zolta::net {

// The canonical four symbols (upper case) of a typed room code, with or
// without the prefix and separators; empty when it isn't one.
std::optional<std::string> normalize_room_code(std::string_view text);
// "ZOLTA-" followed by the code, unchecked.
std::string format_room_code(std::string_view code);

}  // namespace zolta::net
