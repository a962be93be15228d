// The name shown for a player in two-player races: the one given, or "Player" when
// none was given.
#pragma once

#include <string>
#include <string_view>

namespace zolta::ui {

std::string shown_name(std::string_view name);

}  // namespace zolta::ui
