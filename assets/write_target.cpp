// The walk of a write's path, one name at a time, with the rule for links in shared folders.
#include "assets/write_target.h"

#include <fcntl.h>
#include <grp.h>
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
constexpr int kMaxDepth = 4096;  // folders above the current one that are judged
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

// Whether a user is one whose links and folders are taken as they are: this user, or root.
bool trusted(uid_t uid) { return uid == ::geteuid() || uid == 0; }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// "another user (uid 1001, mallory)": who owns a link or a folder, in words.
std::string owner_text(uid_t uid) {
  if (uid == ::geteuid()) return "you";
  if (uid == 0) return "root";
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

// "its group (gid 50, staff)".
std::string group_text(gid_t gid) {
  std::string text = "its group (gid " + std::to_string(gid);
  struct group entry {};
  struct group* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->gr_name != nullptr && found->gr_name[0] != '\0') {
    text += ", " + printable_text(found->gr_name, 64);
  }
  return text + ")";
}

// "a folder that root owns and every user may write to": whose a folder is and who else
// may change it.
std::string folder_text(const struct stat& folder) {
  std::string text = "a folder that " + owner_text(folder.st_uid) + (folder.st_uid == ::geteuid() ? " own" : " owns");
  if ((folder.st_mode & S_IWOTH) != 0) return text + " and every user may write to";
  if ((folder.st_mode & S_IWGRP) != 0) return text + " and " + group_text(folder.st_gid) + " may write to";
  return text;
}

std::string shown(const std::filesystem::path& path) {
  return path.empty() ? std::string("the current folder") : printable_text(path_to_utf8(path), kShownPath);
}

bool refuse(WriteRefusal& refusal, int number, std::string reason = {}) {
  refusal.number = number;
  refusal.reason = reason.empty() ? std::string(std::strerror(number)) : std::move(reason);
  return false;
}

bool refuse_for_another_user(WriteRefusal& refusal, std::string reason) {
  refusal.another_user = true;
  return refuse(refusal, EACCES, std::move(reason));
}

// Whether another user could put something else in the place of `entry` of `holder`:
// they may change the holder, and no sticky bit of this user's or root's keeps an entry
// of this user's or root's in place.
bool replaceable(const struct stat& holder, const struct stat& entry) {
  if (!others_may_write(holder)) return false;
  const bool kept = (holder.st_mode & S_ISVTX) != 0 && trusted(holder.st_uid) && trusted(entry.st_uid);
  return !kept;
}

// Whether the walk may go into the folder at `path` (or write in it): not when it is
// another user's that others may write to too; false with the reason.
bool judge_folder(const struct stat& folder, const std::filesystem::path& path, WriteRefusal& refusal) {
  if (!open_to_others(folder)) return true;
  return refuse_for_another_user(refusal, shown(path) + " is " + folder_text(folder) +
                                              "; nothing is written in or through it");
}

// For a steady walk: whether `entry` at `path`, in the folder `holder` at holder_path, is
// one that no other user could replace; false with the reason.
bool judge_place(const struct stat& holder, const std::filesystem::path& holder_path, const struct stat& entry,
                 const std::filesystem::path& path, WriteRefusal& refusal) {
  if (!replaceable(holder, entry)) return true;
  return refuse_for_another_user(refusal, shown(path) + " is in " + shown(holder_path) + ", " + folder_text(holder) +
                                              ", where another user may put something else in its place");
}

// Judges the current folder and each folder that holds it, up to "/" (or as far up as
// this user may look); `path`: the current folder's. False with the reason when one of
// them is refused.
bool judge_current_folders(int current, std::filesystem::path path, bool steady, WriteRefusal& refusal) {
  struct stat root {};
  struct stat here {};
  if (::stat("/", &root) != 0 || ::fstat(current, &here) != 0) return refuse(refusal, errno);
  Descriptor at(::fcntl(current, F_DUPFD_CLOEXEC, 0));
  for (int level = 0; at.get() >= 0 && level < kMaxDepth; ++level) {
    if (!judge_folder(here, path, refusal)) return false;
    if (same_file(here, root)) break;
    Descriptor up(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    if (up.get() < 0 || ::fstat(up.get(), &above) != 0 || same_file(above, here)) break;
    const std::filesystem::path above_path = path.has_relative_path() ? path.parent_path() : path;
    if (steady && !judge_place(above, above_path, here, path, refusal)) return false;
    at = std::move(up);
    here = above;
    path = above_path;
  }
  return true;
}

}  // namespace

bool planted_by_another_user(const struct stat& folder, const struct stat& entry) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return shared && entry.st_uid != ::geteuid() && entry.st_uid != folder.st_uid;
}

bool others_may_write(const struct stat& folder) {
  return !trusted(folder.st_uid) || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool open_to_others(const struct stat& folder) {
  return !trusted(folder.st_uid) && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::optional<WriteTarget> WriteTarget::find(const std::filesystem::path& path, Folders folders,
                                             WriteRefusal& refusal) {
  return walk(path, Walk{folders, false, false}, refusal);
}

bool make_folder(const std::filesystem::path& folder, WriteRefusal& refusal, unsigned new_mode) {
  return WriteTarget::walk(folder, WriteTarget::Walk{WriteTarget::Folders::make, true, false, new_mode}, refusal)
      .has_value();
}

int open_write_folder(const std::filesystem::path& folder, WriteRefusal& refusal) {
  std::optional<WriteTarget> found =
      WriteTarget::walk(folder, WriteTarget::Walk{WriteTarget::Folders::existing, true, false}, refusal);
  return found ? std::exchange(found->folder_, -1) : -1;
}

bool out_of_others_reach(const std::filesystem::path& folder, WriteRefusal& refusal) {
  return WriteTarget::walk(folder, WriteTarget::Walk{WriteTarget::Folders::existing, true, true}, refusal)
      .has_value();
}

std::optional<WriteTarget> WriteTarget::walk(const std::filesystem::path& path, Walk how, WriteRefusal& refusal) {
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
  if (!judge_current_folders(folder.get(), walked, how.steady, refusal)) return std::nullopt;
  int links = 0;
  while (!names.empty()) {
    const std::string name = std::move(names.front());
    names.pop_front();
    const bool last = names.empty();
    if (name == "." || name == "..") {
      if (last && !how.folder_wanted) {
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
        // Judged on the way down already, or with the current folder's.
      }
      continue;
    }
    Descriptor entry(::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.get() < 0) {
      const int error = errno;
      if (error == ENOENT && last && !folder_only && !how.folder_wanted) {
        WriteTarget target;
        target.folder_ = folder.release();
        target.name_ = name;
        target.path_ = walked / path_from_utf8(name);
        return target;
      }
      if (error == ENOENT && how.folders == Folders::make) {
        if (::mkdirat(folder.get(), name.c_str(), static_cast<mode_t>(how.new_mode)) != 0 && errno != EEXIST) {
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
    struct stat folder_info {};
    if (::fstat(entry.get(), &info) != 0 || ::fstat(folder.get(), &folder_info) != 0) {
      refuse(refusal, errno);
      return std::nullopt;
    }
    const std::filesystem::path here = walked / path_from_utf8(name);
    const bool passed = S_ISLNK(info.st_mode) || S_ISDIR(info.st_mode);  // the walk goes on through it
    if (how.steady && passed && !judge_place(folder_info, walked, info, here, refusal)) return std::nullopt;
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMaxLinks) {
        refuse(refusal, ELOOP);
        return std::nullopt;
      }
      if (!trusted(info.st_uid) && others_may_write(folder_info)) {
        refuse_for_another_user(refusal, shown(here) + " is a link that " + owner_text(info.st_uid) + " put in " +
                                             shown(walked) + ", " + folder_text(folder_info) +
                                             "; such a link isn't followed");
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
      if (!judge_folder(info, here, refusal)) return std::nullopt;
      if (last && how.folder_wanted) {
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
    if (!last || folder_only || how.folder_wanted) {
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
  if (!how.folder_wanted) {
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

void WriteTarget::sync_folder() const { zolta::sync_folder(folder_); }

void sync_folder(int folder) {
  // Syncing needs the folder open for reading; one that can't be (some file systems
  // refuse a sync too) still holds the new file.
  const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return;
  ::fsync(readable);
  ::close(readable);
}

}  // namespace zolta
