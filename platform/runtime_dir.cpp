#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "assets/paths.h"
#include "assets/printable.h"
#include "assets/write_target.h"
#include "platform/preference_dirs.h"

namespace zolta {
namespace {

constexpr size_t kMaxShownPath = 160;

std::string shown(const std::filesystem::path& path) { return printable_text(path_to_utf8(path), kMaxShownPath); }

// Whether no other user can put anything in the place of the folder or of one on its
// way: its socket is reached by its path again at every connection. False with the reason.
bool steady_folder(const std::filesystem::path& folder, std::string& why) {
  WriteRefusal refusal;
  if (out_of_others_reach(folder, refusal)) return true;
  why = shown(folder) + ": " + refusal.reason;
  return false;
}

}  // namespace

bool private_folder(const std::filesystem::path& folder, std::string& why) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    why = shown(folder) + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = shown(folder) + " isn't a folder";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    why = shown(folder) + " belongs to another user";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    why = shown(folder) + " is open to other users";
    return false;
  }
  return true;
}

RuntimeDir runtime_dir() {
  RuntimeDir out;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') {
    const std::filesystem::path folder = path_from_utf8(runtime);
    std::string why;
    if (!folder.is_absolute()) {
      why = "XDG_RUNTIME_DIR isn't an absolute path";
    } else if (private_folder(folder, why) && steady_folder(folder, why)) {
      out.folder = folder;
      return out;
    } else {
      why = "XDG_RUNTIME_DIR " + why;
    }
    out.problem = why;
  }
  std::filesystem::path fallback;
  try {
    fallback = run_dir();
  } catch (const std::exception& e) {
    out.problem = e.what();
    return out;
  }
  fallback = fallback.lexically_normal();
  if (!fallback.has_filename()) fallback = fallback.parent_path();
  // The platform makes it 0700; one left more open by this user is closed now.
  struct stat st {};
  if (::lstat(fallback.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 077) != 0) {
    ::chmod(fallback.c_str(), 0700);
  }
  std::string why;
  if (!private_folder(fallback, why) || !steady_folder(fallback, why)) {
    out.problem = out.problem.empty() ? why : out.problem + "; " + why;
    return out;
  }
  out.folder = fallback;
  return out;
}

}  // namespace zolta
