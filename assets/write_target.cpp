// The walk of a write's path, one name at a time, with the rule for links in shared folders.
#include "assets/write_target.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "assets/paths.h"
#include "assets/printable.h"

namespace zolta {
namespace {

constexpr int kMaxLinks = 40;  // as many as the system follows in one path
constexpr size_t kShownPath = 300;

// A descriptor closed with the object.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.fd_, -1));
    }
    return *this;
  }
  ~Descriptor() { reset(); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The names of a path's text; `folder_only` when it ends in "/".
std::deque<std::string> names_of(const std::string& text, bool& folder_only) {
  std::deque<std::string> names;
  size_t at = 0;
  while (at < text.size()) {
    const size_t slash = text.find('/', at);
    const size_t end = slash == std::string::npos ? text.size() : slash;
    if (end > at) names.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  folder_only = !text.empty() && text.back() == '/';
  return names;
}

// The link's text, read through a descriptor of the link itself; empty with errno set
// when it can't be read.
std::string link_text(int link) {
  std::string text(256, '\0');
  while (true) {
    const ssize_t n = ::readlinkat(link, "", text.data(), text.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      if (text.empty()) errno = ENOENT;
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// "another user (uid 1001, mallory)": who owns the link, in words.
std::string owner_text(uid_t uid) {
  std::string text = "another user (uid " + std::to_string(uid);
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0') {
    text += ", " + printable_text(found->pw_name, 64);
  }
  return text + ")";
}

bool refuse(WriteRefusal& refusal, int number, std::string reason = {}) {
  refusal.number = number;
  refusal.reason = reason.empty() ? std::string(std::strerror(number)) : std::move(reason);
  return false;
}

}  // namespace

bool planted_by_another_user(const struct stat& folder, const struct stat& entry) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return shared && entry.st_uid != ::geteuid() && entry.st_uid != folder.st_uid;
}

std::optional<WriteTarget> WriteTarget::find(const std::filesystem::path& path, Folders folders,
                                             WriteRefusal& refusal) {
  return walk(path, folders, false, refusal);
}

bool make_folder(const std::filesystem::path& folder, WriteRefusal& refusal) {
  return WriteTarget::walk(folder, WriteTarget::Folders::make, true, refusal).has_value();
}

int open_write_folder(const std::filesystem::path& folder, WriteRefusal& refusal) {
  std::optional<WriteTarget> found = WriteTarget::walk(folder, WriteTarget::Folders::existing, true, refusal);
  return found ? std::exchange(found->folder_, -1) : -1;
}

std::optional<WriteTarget> WriteTarget::walk(const std::filesystem::path& path, Folders folders, bool folder_wanted,
                                             WriteRefusal& refusal) {
  refusal = {};
  const std::string& text = path.native();
  if (text.empty()) {
    refuse(refusal, ENOENT);
    return std::nullopt;
  }
  bool folder_only = false;
  std::deque<std::string> names = names_of(text, folder_only);
  const bool absolute = text.front() == '/';
  Descriptor folder(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) {
    refuse(refusal, errno);
    return std::nullopt;
  }
  // Messages name whole paths: a relative one starts at the current folder.
  std::error_code no_folder;
  std::filesystem::path walked = absolute ? std::filesystem::path("/") : std::filesystem::current_path(no_folder);
  int links = 0;
  while (!names.empty()) {
    const std::string name = std::move(names.front());
    names.pop_front();
    const bool last = names.empty();
    if (name == "." || name == "..") {
      if (last && !folder_wanted) {
        refuse(refusal, EISDIR);
        return std::nullopt;
      }
      if (name == "..") {
        Descriptor up(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (up.get() < 0) {
          refuse(refusal, errno);
          return std::nullopt;
        }
        folder = std::move(up);
        // The walk never stands in a link, so the folder's parent is its path's.
        if (walked.has_relative_path()) walked = walked.parent_path();
      }
      continue;
    }
    Descriptor entry(::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.get() < 0) {
      const int error = errno;
      if (error == ENOENT && last && !folder_only && !folder_wanted) {
        WriteTarget target;
        target.folder_ = folder.release();
        target.name_ = name;
        target.path_ = walked / path_from_utf8(name);
        return target;
      }
      if (error == ENOENT && folders == Folders::make) {
        if (::mkdirat(folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
          refuse(refusal, errno);
          return std::nullopt;
        }
        names.push_front(name);  // opened, and judged, as any folder that was there
        continue;
      }
      refuse(refusal, error);
      return std::nullopt;
    }
    struct stat info {};
    if (::fstat(entry.get(), &info) != 0) {
      refuse(refusal, errno);
      return std::nullopt;
    }
    const std::filesystem::path here = walked / path_from_utf8(name);
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMaxLinks) {
        refuse(refusal, ELOOP);
        return std::nullopt;
      }
      struct stat folder_info {};
      if (::fstat(folder.get(), &folder_info) != 0) {
        refuse(refusal, errno);
        return std::nullopt;
      }
      if (planted_by_another_user(folder_info, info)) {
        const std::string shown_folder = walked.empty() ? std::string("the current folder") : path_to_utf8(walked);
        refuse(refusal, EACCES,
               printable_text(path_to_utf8(here), kShownPath) + " is a link that " + owner_text(info.st_uid) +
                   " put in " + printable_text(shown_folder, kShownPath) +
                   ", a folder every user may write to; such a link isn't followed");
        return std::nullopt;
      }
      const std::string to = link_text(entry.get());
      if (to.empty()) {
        refuse(refusal, errno != 0 ? errno : ENOENT);
        return std::nullopt;
      }
      bool to_folder = false;
      std::deque<std::string> target = names_of(to, to_folder);
      if (last) folder_only = folder_only || to_folder;
      names.insert(names.begin(), target.begin(), target.end());
      if (to.front() == '/') {
        Descriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (root.get() < 0) {
          refuse(refusal, errno);
          return std::nullopt;
        }
        folder = std::move(root);
        walked = "/";
      }
      if (names.empty()) break;  // a link to "/"
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      if (last && folder_wanted) {
        WriteTarget target;
        target.folder_ = entry.release();
        target.path_ = here;
        return target;
      }
      if (last) {
        refuse(refusal, EISDIR);
        return std::nullopt;
      }
      folder = std::move(entry);
      walked = here;
      continue;
    }
    if (!last || folder_only || folder_wanted) {
      refuse(refusal, ENOTDIR);
      return std::nullopt;
    }
    WriteTarget target;
    target.folder_ = folder.release();
    target.name_ = name;
    target.path_ = here;
    target.existing_ = info;
    return target;
  }
  // The root, or a path of "." and ".." only.
  if (!folder_wanted) {
    refuse(refusal, EISDIR);
    return std::nullopt;
  }
  WriteTarget target;
  target.folder_ = folder.release();
  target.path_ = walked;
  return target;
}

WriteTarget::WriteTarget(WriteTarget&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      existing_(other.existing_) {}

WriteTarget& WriteTarget::operator=(WriteTarget&& other) noexcept {
  if (this != &other) {
    if (folder_ >= 0) ::close(folder_);
    folder_ = std::exchange(other.folder_, -1);
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
    existing_ = other.existing_;
  }
  return *this;
}

WriteTarget::~WriteTarget() {
  if (folder_ >= 0) ::close(folder_);
}

void WriteTarget::sync_folder() const {
  // Syncing needs the folder open for reading; one that can't be (some file systems
  // refuse a sync too) still holds the new file.
  const int readable = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return;
  ::fsync(readable);
  ::close(readable);
}

}  // namespace zolta
