#include "assets/byte_source.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

namespace zolta::assets {
namespace {

class FileSource final : public ByteSource {
 public:
  FileSource(std::filesystem::path path, uint64_t size) : path_(std::move(path)), size_(size) {}

  uint64_t size() const override { return size_; }

  bool read(uint64_t offset, void* out, size_t n) const override {
    if (offset > size_ || size_ - offset < n) return false;
    if (n == 0) return true;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return false;
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) return false;
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<size_t>(in.gcount()) == n;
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
  if (length > limit || offset > total || total - offset < length) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (!read(offset, bytes.data(), bytes.size())) return {};
  return bytes;
}

std::shared_ptr<const ByteSource> ByteSource::from_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return nullptr;
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return nullptr;
  {
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return nullptr;
  }
  return std::make_shared<FileSource>(path, size);
}

std::shared_ptr<const ByteSource> ByteSource::from_memory(std::vector<uint8_t> bytes) {
  return std::make_shared<MemorySource>(std::move(bytes));
}

std::shared_ptr<const ByteSource> ByteSource::slice(std::shared_ptr<const ByteSource> parent, uint64_t offset,
                                                    uint64_t length) {
  const uint64_t total = parent ? parent->size() : 0;
  const uint64_t start = std::min(offset, total);
  const uint64_t clamped = std::min(total - start, length);
  if (!parent) return from_memory({});
  return std::make_shared<SliceSource>(std::move(parent), start, clamped);
}

}  // namespace zolta::assets
