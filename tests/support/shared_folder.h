// A folder that every user may write to, sticky as the system's temporary folder is,
// and links in it that another user planted: made with lchown, so root only.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zolta::testing {

// A user id that no test runs as; no such user needs to exist.
inline constexpr uid_t kOtherUser = 54321;
// An ordinary user a test run as root plays as ("nobody"), to show that what holds for root
// holds for any player.
inline constexpr uid_t kPlainPlayer = 65534;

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

// Gives the folder or file (not what a link names) to `owner`, with its group; false when
// it can't.
inline bool give_to(const std::filesystem::path& path, uid_t owner) {
  return owner == ::geteuid() || ::lchown(path.c_str(), owner, owner) == 0;
}

// What `body` returns, run in a child process as `user` (this user: as it is); "(failed)"
// when the child couldn't become that user or ended otherwise.
inline std::string as_user(uid_t user, const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return "(failed)";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    if (user != ::geteuid() && (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)) _exit(90);
    const std::string text = body();
    const bool written = ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(written ? 0 : 91);
  }
  ::close(out[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t n; pid > 0 && (n = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(failed)";
  return text;
}

// The command that runs `argv` as `user`, without the groups of this one (util-linux's
// setpriv); argv itself for this user.
inline std::vector<std::string> run_as_user(uid_t user, const std::vector<std::string>& argv) {
  if (user == ::geteuid()) return argv;
  std::vector<std::string> command = {"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
                                      "--clear-groups"};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

}  // namespace zolta::testing
