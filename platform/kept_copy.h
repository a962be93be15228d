// Edits kept when an editor is asked to quit without a word from the player (a logout's
// SIGTERM, a display that goes away): a copy beside the file, never over it, named so
// that the editor's next start finds it and says so.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zolta {

// The i-th copy of `name` (from 1): "Downtown (unsaved)", "Downtown (unsaved 2)" ...
std::string kept_name(std::string_view name, int i);

// Writes `bytes` (readable by all, as the editors' files are) as folder /
// (kept_name(name, i) + extension) for the first i where no file is yet, and logs
// "<editor>: kept the unsaved changes to <what> as <path>." or why it couldn't.
void keep_unsaved(std::string_view editor, std::string_view what, const std::filesystem::path& folder,
                  std::string_view name, std::string_view extension, std::string_view bytes);

// The newest copy that keep_unsaved made of `name` in the folder, when it is newer than
// folder / (name + extension) or that file is gone: edits the player hasn't dealt
// with since. Its name without the extension, or empty.
std::string unsaved_copy(const std::filesystem::path& folder, std::string_view name, std::string_view extension);

// What an editor's start says of such a copy: "Changes kept at the last quit: <where>."
std::string kept_note(std::string_view where);

}  // namespace zolta
