// Replaces a file all at once: the bytes go into a temporary file beside it, which takes
// its place only when it is complete and synced, so a failure or a crash leaves the old file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "assets/write_target.h"

namespace zolta {

// One replacement under way. The path is followed as WriteTarget follows it: a link is
// followed to the file it names, which is replaced while the link stays, but never
// another user's link in a shared sticky folder; anything there that is neither a file
// nor a link to one is left alone (the write fails). A replaced file keeps its
// permissions, a new one gets new_mode less the umask. Each step says false when it
// fails, and reason() then holds the words for it ("No space left on device", or
// which link wasn't followed); a later step may still be tried.
class AtomicFile {
 public:
  AtomicFile(const std::filesystem::path& path, unsigned new_mode,
             WriteTarget::Folders folders = WriteTarget::Folders::existing);
  // Removes the temporary file unless commit() put it in place.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // False when the temporary file couldn't be made.
  bool opened() const { return fd_ >= 0; }
  // Adds the bytes at the end; after a failure size() counts what did reach the file.
  bool append(std::string_view bytes);
  // Writes over bytes already in the file.
  bool write_at(uint64_t offset, std::string_view bytes);
  // Cuts the file to `bytes`.
  bool truncate(uint64_t bytes);
  uint64_t size() const { return size_; }
  // Syncs the temporary file and renames it over the file.
  bool commit();
  // As commit(), but only where there is no file yet: false ("File exists") when there is one.
  bool commit_new();

  // The file's path as followed (the path given, when it couldn't be).
  const std::filesystem::path& target() const { return shown_; }
  const std::string& reason() const { return reason_; }
  // The system's error number of the first failure; 0 when its reason isn't one of the system's.
  int error_number() const { return error_number_; }

 private:
  bool fail(int error_number, const std::string& reason = {});

  std::optional<WriteTarget> target_;
  std::filesystem::path shown_;
  std::string temp_;  // the temporary file's name in the target's folder
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string reason_;
  int error_number_ = 0;
};

// The whole file through an AtomicFile. False with the reason in `error` ("No space left
// on device"; and the system's error number in `error_number`, when given and there is
// one) when it fails, and then the old file is untouched.
bool replace_file(const std::filesystem::path& path, std::string_view text, unsigned new_mode,
                  std::string& error, int* error_number = nullptr,
                  WriteTarget::Folders folders = WriteTarget::Folders::existing);

// Writes the bytes as a new file at the first of path_of(1), path_of(2) ... path_of(tries)
// where there is none yet, never over a file: the path written, or empty with the
// reason of the last try.
std::filesystem::path write_new_file(const std::function<std::filesystem::path(int)>& path_of, int tries,
                                     std::string_view bytes, unsigned new_mode, std::string& reason);

// The two halves of replace_file for a writer that writes the new copy itself, in a
// folder of its own (the game's saves): the path's folder is walked to as WriteTarget
// walks (a link another user planted in a shared folder on the way refuses it with
// EACCES), and a link at the path itself is replaced, never followed.
// create_beside makes an empty temporary file in path's folder, open for reading and
// writing, with path's permissions (new_mode less the umask when path doesn't exist);
// its descriptor and its name in `temp`, or -1 with errno set.
int create_beside(const std::filesystem::path& path, unsigned new_mode, std::filesystem::path& temp);
// Puts the temporary file written through fd in path's place: syncs it, renames it over
// path and syncs the folder, so that a crash at any moment leaves the old file or the
// new one whole. 0, or the system's error number of the step that failed (then path is
// as it was and temp is still there). fd stays open.
int put_in_place(int fd, const std::filesystem::path& temp, const std::filesystem::path& path);

}  // namespace zolta
