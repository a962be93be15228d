// Reading a file that the player can put anything in the place of (a folder, a FIFO, a
// device, a link to one, a file of any size): refused at once with a reason, never waited on.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zolta {

// Why a file wasn't read: the error number and a short reason for a message that names
// the file. ENOENT or ENOTDIR: there is no such file; EISDIR: a folder ("Is a directory");
// ENODEV: something else that isn't a regular file ("not a regular file"); EFBIG: more
// bytes than the file's kind ever has ("larger than 1 MB"); anything else: the
// system's reason ("Permission denied").
struct FileError {
  int number = 0;
  std::string reason;

  bool missing() const { return number == ENOENT || number == ENOTDIR; }
};

// A descriptor, read-only and blocking once open, of the regular file of at most `limit`
// bytes at `path` (links followed), or -1 with the reason; judged before opening and again
// once open, as ReadOnlyFile::open does. The caller closes it; `size` gets its length.
int open_regular_file(const std::filesystem::path& path, uint64_t limit, FileError& error, uint64_t* size = nullptr);

// A regular file open for reading, closed with the object.
class ReadOnlyFile {
 public:
  // Takes `path` (links followed) only when it is a regular file of at most `limit` bytes.
  // It is opened without waiting and is checked again once open, so a FIFO or a device
  // put in its place meanwhile is refused too.
  static std::optional<ReadOnlyFile> open(const std::filesystem::path& path, uint64_t limit, FileError& error);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  uint64_t size() const { return size_; }  // when it was opened
  // Exactly n bytes at offset; false on a read error or when the file ends first (a
  // file cut short since it was opened).
  bool read_at(uint64_t offset, void* out, size_t n) const;
  // Up to n bytes at offset, fewer where the file ends; -1 on a read error.
  int64_t read_up_to(uint64_t offset, void* out, size_t n) const;

 private:
  ReadOnlyFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The whole of a regular file of at most `limit` bytes (a file that grows past it while
// being read is refused as well); false with the reason otherwise.
bool read_user_file(const std::filesystem::path& path, uint64_t limit, std::string& bytes, FileError& error);
bool read_user_file(const std::filesystem::path& path, uint64_t limit, std::vector<uint8_t>& bytes,
                    FileError& error);

// A size as a message gives it: "512 bytes", "64 KB", "1 MB", "4 GB".
std::string size_text(uint64_t bytes);

}  // namespace zolta
