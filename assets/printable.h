// Text that arrives from outside (a server, a peer, a file, a file or folder name, the game
// program), made safe to show and to log: printable characters only, and a bounded length.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zolta {

// Bounds that keep a message readable: a word or line quoted from a file, a name or path
// (of a file, a folder, a map or an object pack), and a reader's note built around one.
inline constexpr size_t kQuotedBytes = 40;
inline constexpr size_t kNameBytes = 200;
inline constexpr size_t kNoteBytes = 400;

// Printable ASCII and well-formed UTF-8 of printable characters are kept; every
// other byte or sequence (controls, line breaks, direction overrides and isolates,
// zero-width and other invisible format characters, Hangul fillers, broken UTF-8)
// becomes "?". The result is at most `max_bytes` long and never ends in the middle
// of a character.
std::string printable_text(std::string_view text, size_t max_bytes);

// printable_text followed by "..." when the text was cut.
std::string shown_text(std::string_view text, size_t max_bytes);

// shown_text in double quotes: a word or line of a file as a message quotes it.
std::string quoted_text(std::string_view text, size_t max_bytes = kQuotedBytes);

// A path as a message shows it: its printable characters, and of a longer one "..." and
// its last kNameBytes bytes or fewer, which name the file.
std::string shown_path(const std::filesystem::path& path);

}  // namespace zolta
