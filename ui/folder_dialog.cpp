/*
 * Runs zenity as a child process and turns the path it prints into a FolderPick. A start spawns
 * the child with a pipe as its standard output; a thread then reads the pipe to its end, reaps the
 * child and reports through on_folder_picked. A dialog that can't be started reports the same way,
 * but on the caller's thread. The runner's mutex guards only the child's pid, and the pick carries
 * its own.
 */
#include "ui/folder_dialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace zolta::ui {
namespace {

std::string find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  const std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t at = 0;
  // The bound includes the end of the text, so that an empty last entry counts: "/bin:" tries /bin
  // and then the current folder, which is what an empty entry stands for.
  while (at <= dirs.size()) {
    size_t colon = dirs.find(':', at);
    if (colon == std::string_view::npos) colon = dirs.size();
    std::string candidate(dirs.substr(at, colon - at));
    if (candidate.empty()) candidate = ".";
    candidate += '/';
    candidate += name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    at = colon + 1;
  }
  return {};
}

// The dialog's thread and child; ending the program ends a dialog that is still open.
class DialogRunner {
 public:
  ~DialogRunner() {
    {
      const std::lock_guard lock(mutex_);
      if (child_ > 0) ::kill(child_, SIGTERM);  // our own child, still waited for below
    }
    // The signal comes first, or this join would last until the user closed the dialog. The lock
    // is released by now because the thread takes it to clear child_.
    if (thread_.joinable()) thread_.join();
  }

  bool start(FolderPick& pick, const std::string& start_folder) {
    // The last dialog has answered already (the menu opens one at a time); the thread
    // is only started and joined on the menu's thread.
    if (thread_.joinable()) thread_.join();
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy made on descriptor 1 below
    // doesn't carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> args = {"zenity", "--file-selection", "--directory", "--title=Choose the game folder"};
    if (!start_folder.empty()) args.push_back("--filename=" + start_folder + "/");
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change until the spawn is done.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end has to be closed by now, or the reader would never see the end of the
    // output.
    if (failed != 0) {
      ::close(fds[0]);
      return false;
    }
    {
      // Stored before the thread starts, so that the thread's reset to -1 can't be overwritten by
      // a pid that has ended.
      const std::lock_guard lock(mutex_);
      child_ = pid;
    }
    // The thread now owns the read end and closes it. It holds pick by reference, so pick must
    // outlive it.
    thread_ = std::thread([this, &pick, pid, out = fds[0]] { wait_for_answer(pick, pid, out); });
    return true;
  }

 private:
  void wait_for_answer(FolderPick& pick, pid_t pid, int out) {
    std::string text;
    char buffer[4096];
    while (true) {
      const ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n > 0) text.append(buffer, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR) break;
    }
    ::close(out);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
      const std::lock_guard lock(mutex_);
      child_ = -1;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Text alone isn't enough: a dialog ended by a signal or with another exit code counts as
    // cancelled.
    const bool picked = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !text.empty();
    const char* const list[] = {text.c_str(), nullptr};
    on_folder_picked(&pick, picked ? list : nullptr, picked ? 0 : -1);
  }

  std::mutex mutex_;
  std::thread thread_;
  pid_t child_ = -1;
};

DialogRunner& runner() {
  static DialogRunner instance;
  return instance;
}

}  // namespace

FolderPick& folder_pick() {
  static FolderPick pick;
  return pick;
}

void on_folder_picked(void* userdata, const char* const* filelist, [[maybe_unused]] int filter) {
  auto& pick = *static_cast<FolderPick*>(userdata);
  const std::lock_guard lock(pick.mutex);
  pick.open = false;
  // Returns before touching done, so a cancelled dialog leaves an earlier pick still to be taken.
  if (filelist == nullptr || filelist[0] == nullptr) return;
  pick.picked = filelist[0];
  pick.done = true;
}

bool folder_dialog_available() { return !find_on_path("zenity").empty(); }

// Call without holding pick.mutex: a failed start locks it on this thread.
bool open_folder_dialog(FolderPick& pick, const std::string& start_folder) {
  folder_pick();  // made before the runner, so that it outlives the runner's thread
  if (runner().start(pick, start_folder)) return true;
  on_folder_picked(&pick, nullptr, -1);
  return false;
}

}  // namespace zolta::ui
