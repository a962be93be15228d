// Text fitted into a number of 8-unit character cells: the platform's fitting of paths
// and sentences, and help texts broken into lines at spaces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_fit.h"

namespace zolta::ui {

using zolta::fit_left;
using zolta::fit_right;

// Lines of at most width characters where possible, broken at single spaces; a word
// longer than width stands alone, uncut. The empty text gives no lines.
std::vector<std::string> wrap(std::string_view text, size_t width);

}  // namespace zolta::ui
