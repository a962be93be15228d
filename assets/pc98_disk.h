// PC-98 disk images as the PC-98 reader sees them: random-access byte sources, the
// recognised disk with its geometry, and the recognition of the image containers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/user_file.h"

namespace zolta::assets::pc98 {

// Read-only random-access bytes of an image.
class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t size() const = 0;
  // Fills all of `out` from `offset` on; false when the range leaves the source or the read fails.
  virtual bool read(uint64_t offset, std::span<uint8_t> out) const = 0;
};

// Bytes in memory, not owned.
class MemorySource final : public Source {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read(uint64_t offset, std::span<uint8_t> out) const override;

 private:
  std::span<const uint8_t> bytes_;
};

// An open image file, whose size was taken when it was opened.
class FileSource final : public Source {
 public:
  explicit FileSource(ReadOnlyFile file) : file_(std::move(file)) {}
  uint64_t size() const override { return file_.size(); }
  bool read(uint64_t offset, std::span<uint8_t> out) const override;

 private:
  ReadOnlyFile file_;
};

// One sector found in a sector-by-sector floppy image.
struct SectorRecord {
  uint32_t cylinder = 0;
  uint32_t head = 0;
  uint32_t sector = 0;  // counted from 1
  uint64_t offset = 0;  // where its data lies in the source
  uint32_t size = 0;
};

// One recognised image: a flat run of disk bytes at `base` in `source`.
struct Disk {
  const Source* source = nullptr;  // points at assembled_source for an assembled floppy
  uint64_t base = 0;
  uint64_t size = 0;
  uint32_t sector_size = 0;  // 0: unknown
  uint32_t heads = 0;
  uint32_t sectors = 0;
  bool floppy = false;
  std::string kind;
  std::unique_ptr<MemorySource> assembled_source;
  std::vector<uint8_t> assembled;

  // Disk bytes [offset, offset + out.size()); false past the disk's end.
  bool read(uint64_t offset, std::span<uint8_t> out) const;
};

// The 17 disk-image extensions in rank order.
inline constexpr std::string_view kImageExtensions[17] = {
    "hdi", "nhd", "thd", "fdi", "d88", "88d", "d98", "98d", "nfd",
    "hdm", "tfd", "xdf", "dup", "img", "ima", "raw", "hdd"};

// The text after the last dot of `name`, A-Z folded to a-z; empty when there is
// none or a slash or backslash follows the last dot.
std::string extension(std::string_view name);

// The rank of a lower-case extension in kImageExtensions; -1 for anything else.
int image_rank(std::string_view ext);

// Builds the flat image of a sector-by-sector floppy into disk.assembled.
bool assemble_floppy(const Source& source, const std::vector<SectorRecord>& sectors, Disk& disk,
                     std::string& error);

// Recognises the image's container and fills `disk`; false with a reason (possibly
// empty) when a claimed format is damaged. Unclaimed images become raw disks.
bool recognise_disk(const Source& source, std::string_view name, Disk& disk, std::string& error);

// Little-endian fields of on-disk structures.
inline uint32_t le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace zolta::assets::pc98
