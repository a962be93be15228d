// Where a write to a path the player or the environment gave lands: the folder, held
// open, and the name in it, found without following a link that another user planted.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace zolta {

// Why a path can't be written: the system's error number and the reason in words
// ("Permission denied", or which link was not followed and why).
struct WriteRefusal {
  int number = 0;
  std::string reason;
};

// The path is walked one name at a time, each name opened in the folder before it, so
// that what is checked is what is used. Links are followed as the system follows them,
// a final one too (the write then replaces the file it names, and the link stays),
// except a link in a sticky folder that every user may write to (the system's
// temporary folder, a shared project folder): that one is followed only when this user
// or the folder's owner owns it, the rule of the system's protected_symlinks, kept here
// whatever the machine's setting.
class WriteTarget {
 public:
  enum class Folders { existing, make };

  // The target of a write to `path`; with Folders::make the missing folders on the way
  // are made (0777 less the umask). Nothing, with the reason, when a folder on the way
  // is missing or isn't one, a link is refused, or the path names a folder.
  static std::optional<WriteTarget> find(const std::filesystem::path& path, Folders folders, WriteRefusal& refusal);

  WriteTarget(WriteTarget&& other) noexcept;
  WriteTarget& operator=(WriteTarget&& other) noexcept;
  WriteTarget(const WriteTarget&) = delete;
  WriteTarget& operator=(const WriteTarget&) = delete;
  ~WriteTarget();

  // The folder, open for the *at calls only (O_PATH).
  int folder() const { return folder_; }
  // The name in the folder: no "/", never "." or "..".
  const std::string& name() const { return name_; }
  // The file's path as the walk followed it, for messages.
  const std::filesystem::path& path() const { return path_; }
  // What is there now (never a link): nothing for a new file.
  const std::optional<struct stat>& existing() const { return existing_; }

  // Syncs the folder's entries to disk where the file system lets it.
  void sync_folder() const;

 private:
  friend bool make_folder(const std::filesystem::path& folder, WriteRefusal& refusal);
  friend int open_write_folder(const std::filesystem::path& folder, WriteRefusal& refusal);
  WriteTarget() = default;
  // find's walk; `folder_wanted`: the path names a folder, made when missing.
  static std::optional<WriteTarget> walk(const std::filesystem::path& path, Folders folders, bool folder_wanted,
                                         WriteRefusal& refusal);

  int folder_ = -1;
  std::string name_;
  std::filesystem::path path_;
  std::optional<struct stat> existing_;
};

// Whether the entry `entry` of `folder` (a link, a file, a folder) is one that another
// user may have put there: the folder is sticky and every user may write to it, and
// neither this user nor the folder's owner owns the entry. Such a link isn't followed.
bool planted_by_another_user(const struct stat& folder, const struct stat& entry);

// The folder, walked to as WriteTarget walks a path and opened for the *at calls only
// (O_PATH); the caller closes it. -1 with the reason when it isn't there or a link on
// the way is refused.
int open_write_folder(const std::filesystem::path& folder, WriteRefusal& refusal);

// Makes the folder and the missing ones on its way (0777 less the umask), walking its
// path as WriteTarget does; false with the reason when that fails or a link is refused.
bool make_folder(const std::filesystem::path& folder, WriteRefusal& refusal);

}  // namespace zolta
