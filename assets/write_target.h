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
  bool another_user = false;  // a link or folder of another user's on the way was refused
};

// The path is walked one name at a time, each name opened in the folder before it, so
// that what is checked is what is used. Links are followed as the system follows them,
// a final one too (the write then replaces the file it names, and the link stays),
// except where another user may have put the link there: a link that neither this user
// nor root owns, in a folder that another user may write to (see others_may_write), is
// not followed. Nothing is written in or through a folder that another user owns and
// others may write to too (see open_to_others). A relative path's folders on the way
// are the current folder and the folders that hold it, up to "/", judged as well.
// Root is judged as any user: a link that another user planted is refused to root too.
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
  friend bool make_folder(const std::filesystem::path& folder, WriteRefusal& refusal, unsigned new_mode);
  friend int open_write_folder(const std::filesystem::path& folder, WriteRefusal& refusal);
  friend bool out_of_others_reach(const std::filesystem::path& folder, WriteRefusal& refusal);
  WriteTarget() = default;
  // What the walk looks for, and how strictly.
  struct Walk {
    Folders folders = Folders::existing;
    bool folder_wanted = false;  // the path names a folder, made when missing with Folders::make
    bool steady = false;         // refuse any folder or link on the way that another user could replace
    unsigned new_mode = 0777;    // of a folder made, less the umask
  };
  static std::optional<WriteTarget> walk(const std::filesystem::path& path, Walk how, WriteRefusal& refusal);

  int folder_ = -1;
  std::string name_;
  std::filesystem::path path_;
  std::optional<struct stat> existing_;
};

// Whether the entry `entry` of `folder` (a link, a file, a folder) is one that another
// user may have put in a folder open to all: the folder is sticky and every user may
// write to it, and neither this user nor the folder's owner owns the entry. The search
// for the game folder passes such a Game folder over.
bool planted_by_another_user(const struct stat& folder, const struct stat& entry);

// Whether a user other than this one and root may add, rename or remove the folder's
// entries: another user owns it, or its group or every user may write to it.
bool others_may_write(const struct stat& folder);

// Whether the folder is another user's (neither this user's nor root's) and its group
// or every user may write to it as well: nothing is written in or through it.
bool open_to_others(const struct stat& folder);

// Whether no other user can put another folder, or a link, in the place of `folder` or
// of any folder on its way, as a path that is used again after this check (a socket's)
// needs: each is in a folder that only this user or root may change, or in a sticky
// one of this user's or root's where it is this user's or root's own. The walk is
// WriteTarget's; false with the reason when it refuses or one of them could be replaced.
bool out_of_others_reach(const std::filesystem::path& folder, WriteRefusal& refusal);

// The folder, walked to as WriteTarget walks a path and opened for the *at calls only
// (O_PATH); the caller closes it. -1 with the reason when it isn't there or a link on
// the way is refused.
int open_write_folder(const std::filesystem::path& folder, WriteRefusal& refusal);

// Syncs the entries of the open folder (any descriptor of it, O_PATH too) to disk where
// the file system lets it.
void sync_folder(int folder);

// Makes the folder and the missing ones on its way (new_mode less the umask), walking its
// path as WriteTarget does; false with the reason when that fails or a link is refused.
bool make_folder(const std::filesystem::path& folder, WriteRefusal& refusal, unsigned new_mode = 0777);

}  // namespace zolta
