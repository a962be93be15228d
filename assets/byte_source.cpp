/*
 * Bounds-checked reads over three kinds of source. A file is opened and measured once when its
 * source is made, then opened again by path for each read that wants bytes. A buffer is owned and
 * copied from. A window adds its start to the offset and hands the read to its parent, which it
 * keeps alive. read_all needs only the virtual size and read, so it works alike on all three.
 */
#include "assets/byte_source.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "assets/user_file.h"

namespace zolta::assets {
namespace {

// Opens the file again for each read, so that a collection of thousands of files holds
// no descriptors between reads; each opening is checked as the first was.
class FileSource final : public ByteSource {
 public:
  FileSource(std::filesystem::path path, uint64_t size) : path_(std::move(path)), size_(size) {}

  uint64_t size() const override { return size_; }

  bool read(uint64_t offset, void* out, size_t n) const override {
    // Testing the offset first keeps the subtraction from wrapping. With size 10, offset 8 and n
    // 3, only 2 bytes remain, so the read is refused.
    if (offset > size_ || size_ - offset < n) return false;
    if (n == 0) return true;
    FileError error;
    const std::optional<ReadOnlyFile> file = ReadOnlyFile::open(path_, kDiskImageLimit, error);
    return file && file->read_at(offset, out, n);
  }

 private:
  std::filesystem::path path_;
  uint64_t size_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  uint64_t size() const override { return bytes_.size(); }

  bool read(uint64_t offset, void* out, size_t n) const override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    if (n > 0) std::memcpy(out, bytes_.data() + offset, n);
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

class SliceSource final : public ByteSource {
 public:
  SliceSource(std::shared_ptr<const ByteSource> parent, uint64_t offset, uint64_t length)
      : parent_(std::move(parent)), offset_(offset), length_(length) {}

  uint64_t size() const override { return length_; }

  bool read(uint64_t offset, void* out, size_t n) const override {
    if (offset > length_ || length_ - offset < n) return false;
    // The sum can't wrap: slice clamped the window to the parent's end, and the check above keeps
    // the range inside the window.
    return parent_->read(offset_ + offset, out, n);
  }

 private:
  std::shared_ptr<const ByteSource> parent_;
  uint64_t offset_;
  uint64_t length_;
};

}  // namespace

std::vector<uint8_t> ByteSource::read_all(uint64_t offset, uint64_t length, uint64_t limit) const {
  const uint64_t total = size();
  // The limit is tested before the vector is allocated, so an oversized length costs no memory. A
  // length of 0 also gives an empty vector, so the result alone doesn't tell it from a failure.
  if (length > limit || offset > total || total - offset < length) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (!read(offset, bytes.data(), bytes.size())) return {};
  return bytes;
}

std::shared_ptr<const ByteSource> ByteSource::from_file(const std::filesystem::path& path, std::string* reason) {
  FileError error;
  const std::optional<ReadOnlyFile> file = ReadOnlyFile::open(path, kDiskImageLimit, error);
  if (!file) {
    if (reason != nullptr) *reason = error.reason;
    return nullptr;
  }
  return std::make_shared<FileSource>(path, file->size());
}

std::shared_ptr<const ByteSource> ByteSource::from_memory(std::vector<uint8_t> bytes) {
  return std::make_shared<MemorySource>(std::move(bytes));
}

std::shared_ptr<const ByteSource> ByteSource::slice(std::shared_ptr<const ByteSource> parent, uint64_t offset,
                                                    uint64_t length) {
  // With a parent of 100 bytes, offset 90 and length 20 give start 90 and 10 bytes; offset 120
  // gives an empty window at 100.
  const uint64_t total = parent ? parent->size() : 0;
  const uint64_t start = std::min(offset, total);
  const uint64_t clamped = std::min(total - start, length);
  if (!parent) return from_memory({});
  return std::make_shared<SliceSource>(std::move(parent), start, clamped);
}

}  // namespace zolta::assets
