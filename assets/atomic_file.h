// Replaces a file all at once: the bytes go into a temporary file beside it, which takes
// its place only when it is complete and synced, so a failure or a crash leaves the old file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zolta {

// One replacement under way. A link at the path is followed to the file it names, which
// is replaced while the link stays; anything there that is neither a file nor a link to
// one is left alone (the write fails). A replaced file keeps its permissions, a new one
// gets new_mode. Each step says false when it fails, and reason() then holds the system's
// words for it ("No space left on device"); a later step may still be tried.
class AtomicFile {
 public:
  AtomicFile(const std::filesystem::path& path, unsigned new_mode);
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

  const std::filesystem::path& target() const { return target_; }
  const std::string& reason() const { return reason_; }

 private:
  bool fail(int error_number);
  bool sync_and_close();

  std::filesystem::path target_;
  std::string temp_;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string reason_;
};

// The whole file in one step; false with the reason when it fails, and then the old
// file is untouched.
bool replace_file(const std::filesystem::path& path, std::string_view bytes, unsigned new_mode,
                  std::string& reason);

}  // namespace zolta
