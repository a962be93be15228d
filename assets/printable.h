// Text that arrives from outside (a server, a peer, a file, the game program), made safe
// to show and to log: printable characters only, and a bounded length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zolta {

// Printable ASCII and well-formed UTF-8 of printable characters are kept; every
// other byte or sequence (controls, line breaks, direction overrides, broken
// UTF-8) becomes "?". The result is at most `max_bytes` long and never ends in
// the middle of a character.
std::string printable_text(std::string_view text, size_t max_bytes);

}  // namespace zolta
