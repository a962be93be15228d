// A name the user typed for a map or an object pack, cut down to what is safe as a
// file name on every system: ASCII letters, digits, spaces, hyphens and underscores.
#pragma once

#include <string>
#include <string_view>

namespace zolta::ui {

// The kept bytes of the text (at most 40 of them), trailing then leading spaces removed;
// an empty result means the name is unusable.
std::string clean_name(const std::string& text);

// False for a name that can't name a file of its own: one holding "/" or a NUL byte.
bool names_a_file(const std::string& name);

// Whether clean_name keeps the byte.
bool kept_in_name(char c);

// The characters of a typed text (UTF-8) that clean_name would drop, each once, in their
// order; empty when it keeps them all.
std::string refused_in_name(std::string_view typed);

// The sentence that tells the player at once that those characters can't be in a name.
std::string name_refusal(std::string_view refused);

inline constexpr const char* kNameFull = "A name holds at most 40 characters.";
inline constexpr const char* kNameEmpty = "Type a name first: letters, digits, spaces, - or _.";

}  // namespace zolta::ui
