/*
 * Only an empty name is replaced; blanks count as given.
 */
#include "ui/shown_name.h"

namespace zolta::ui {

std::string shown_name(std::string_view name) { return name.empty() ? std::string("Player") : std::string(name); }

}  // namespace zolta::ui
