// The folder for what only this user's running copies of the program share (the invite
// channel): a folder no other user can make first, reach or read.
#pragma once

#include <filesystem>
#include <string>

namespace zolta {

struct RuntimeDir {
  std::filesystem::path folder;  // empty when there is none to be had
  std::string problem;           // why there is none, or why the platform's own was passed over
};

// $XDG_RUNTIME_DIR when it is set, absolute, a folder (not a link), this user's and closed to
// everyone else (mode 0700 or stricter); otherwise the preference folder "run" (see
// run_dir), made 0700, which must be this user's own folder: one of another user's is
// refused. Either is refused too where another user could put something else in its
// place or in the place of a folder on its way (see out_of_others_reach). Both are
// checked at every call.
RuntimeDir runtime_dir();

// Whether `folder` is a folder (not a link), owned by this user, that no one else may
// enter or read; false with the reason in `why`.
bool private_folder(const std::filesystem::path& folder, std::string& why);

}  // namespace zolta
