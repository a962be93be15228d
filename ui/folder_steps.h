// The game folder's typed path as a pad walks it: a typed path made whole, and the
// folders beside, above and inside the one it names, in the order of their names.
#pragma once

#include <filesystem>
#include <string>

namespace zolta::ui {

// A picked or typed folder as a whole path, which means the same wherever the program
// starts next: a typed one is the player's current folder's, and one that starts with
// "~" starts at the home folder, as in a shell.
std::filesystem::path whole_path(const std::string& text);

enum class FolderStep { previous, next, into, out };

// The whole path (UTF-8) of the folder one step from what `typed` names: the folder
// before or after it among its parent's folders by name (round the list; a path that
// names no folder stands where its name would), its first folder, or its parent. Hidden folders
// are passed over. `typed` made whole when there is nowhere to go.
std::string step_folder(const std::string& typed, FolderStep step);

}  // namespace zolta::ui
