// A folder that every user may write to, sticky as the system's temporary folder is,
// and links in it that another user planted: made with lchown, so root only.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace zolta::testing {

// A user id that no test runs as; no such user needs to exist.
inline constexpr uid_t kOtherUser = 54321;

// Whether this test may give a file to another user (it runs as root).
inline bool can_give_away() { return ::geteuid() == 0; }

// Makes `folder` with the given mode (01777: the sticky folder everyone writes to),
// exactly, whatever the umask; false when it can't.
inline bool make_folder_with_mode(const std::filesystem::path& folder, mode_t mode) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return !error && ::chmod(folder.c_str(), mode) == 0;
}

// A link at `link` to `target`, owned by `owner` (this user when it is ours); false
// when it can't be made or given away.
inline bool plant_link(const std::filesystem::path& target, const std::filesystem::path& link, uid_t owner) {
  if (::symlink(target.c_str(), link.c_str()) != 0) return false;
  return owner == ::geteuid() || ::lchown(link.c_str(), owner, owner) == 0;
}

}  // namespace zolta::testing
