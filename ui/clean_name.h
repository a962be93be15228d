// A name the user typed for a map or an object pack, cut down to what is safe as a
// file name on every system: ASCII letters, digits, spaces, hyphens and underscores.
#pragma once

#include <string>

namespace zolta::ui {

// The kept bytes of the text (at most 40 of them), trailing then leading spaces removed;
// an empty result means the name is unusable.
std::string clean_name(const std::string& text);

// False for a name that can't name a file of its own: one holding "/" or a NUL byte.
bool names_a_file(const std::string& name);

}  // namespace zolta::ui
