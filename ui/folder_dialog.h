// The launch menu's folder dialog: zenity's directory chooser run without a shell on a
// thread of its own, answering through on_folder_picked into a record guarded by a mutex.
#pragma once

#include <mutex>
#include <string>

namespace zolta::ui {

// What the dialog hands the menu. Locked whenever read or written.
struct FolderPick {
  std::mutex mutex;
  bool open = false;  // a dialog (or the typed path) is showing
  bool done = false;  // a folder was picked and not yet taken
  std::string picked;  // UTF-8
};

// The record shared with the dialog, created on first use and kept until the program ends.
FolderPick& folder_pick();

// The dialog's answer, on any thread: userdata is a FolderPick; a null list (or a null
// first entry) is a cancelled or failed dialog and only clears open.
void on_folder_picked(void* userdata, const char* const* filelist, int filter);

// True when the zenity program is on the search path.
bool folder_dialog_available();

// Runs zenity --file-selection --directory (starting in start_folder unless it is
// empty) on its own thread; the answer reaches on_folder_picked with `pick`. False
// when it could not be started (then on_folder_picked has been told already).
bool open_folder_dialog(FolderPick& pick, const std::string& start_folder);

}  // namespace zolta::ui
