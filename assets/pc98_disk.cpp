/*
 * Turns a disk image of one of several container formats into a Disk, a flat run of bytes with a
 * geometry. recognise_disk tries the formats in a fixed order, and each reader checks its header
 * before it fills in the base, size and geometry. Hard disk and FDI images are read in place from
 * the caller's source. NFD and D88 images store sectors one by one, so their readers collect
 * SectorRecords and assemble_floppy copies the data into a new image that the Disk owns.
 * Disk::read then serves both kinds through the same source pointer.
 */
#include "assets/pc98_disk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>

namespace zolta::assets::pc98 {

namespace {

constexpr uint64_t kMaxFloppyImage = 16777216;  // NFD, D88 and assembled floppies
// The 0x120 bytes before the sector table plus kNfdEntries entries of 16 bytes: 288 + 4238 * 16 =
// 68096. read_nfd relies on this to index the table without further bounds checks.
constexpr uint64_t kNfdHeader = 68096;
constexpr int kNfdEntries = 163 * 26;
constexpr uint64_t kNhdHeader = 288;
// The track table starts at 0x20 and has 164 offsets of 4 bytes: 32 + 656 = 688.
constexpr uint64_t kD88Header = 688;
constexpr uint64_t kThdTrackBytes = 33 * 8 * 256;

// a x b, or the largest u64 when that overflows.
uint64_t mul_sat(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<uint64_t>::max() : r;
}

bool read_nfd(const Source& source, Disk& disk, std::string& error) {
  std::vector<uint8_t> header(kNfdHeader);
  if (!source.read(0, header)) {
    error = "NFD header truncated";
    return false;
  }
  const uint64_t header_size = le32(&header[0x110]);
  if (header_size < kNfdHeader || source.size() > kMaxFloppyImage || source.size() < header_size) {
    error = "NFD header size out of range";
    return false;
  }
  std::vector<SectorRecord> records;
  // The entries hold no data offsets. Sector data lies back to back in table order, so the
  // position must advance by each used entry's size.
  uint64_t position = header_size;
  for (int i = 0; i < kNfdEntries; ++i) {
    const uint8_t* e = &header[0x120 + 16 * static_cast<size_t>(i)];
    // An entry marked 0xFF is unused and has no data, so it must not move the position.
    if (e[0] == 0xFF) continue;
    if (e[3] > 7) {
      error = "NFD sector size code out of range";
      return false;
    }
    // The code is a power of two above 128: code 3 gives 1024 bytes. The check above limits it to
    // 16384.
    const uint32_t size = 128u << e[3];
    if (position + size > source.size()) {
      error = "NFD sector data past the end";
      return false;
    }
    records.push_back({e[0], e[1], e[2], position, size});
    position += size;
  }
  disk.kind = "NFD floppy";
  return assemble_floppy(source, records, disk, error);
}

bool read_nhd(const Source& source, Disk& disk, std::string& error) {
  std::array<uint8_t, kNhdHeader> header{};
  if (!source.read(0, header)) {
    error = "NHD header truncated";
    return false;
  }
  const uint64_t header_size = le32(&header[0x110]);
  const uint64_t cylinders = le32(&header[0x114]);
  const uint32_t heads = le16(&header[0x118]);
  const uint32_t sectors = le16(&header[0x11A]);
  const uint32_t sector_size = le16(&header[0x11C]);
  if (header_size < kNhdHeader || source.size() < header_size || sector_size < 1 ||
      sector_size > 4096 || heads == 0 || sectors == 0) {
    error = "NHD header out of range";
    return false;
  }
  disk.base = header_size;
  // The four header fields can multiply past 64 bits, so the products saturate instead of wrapping
  // to a small size. The minimum then cuts the disk to what the file really holds, so a shortened
  // image still opens.
  disk.size = std::min(mul_sat(mul_sat(cylinders, heads), mul_sat(sectors, sector_size)),
                       source.size() - header_size);
  disk.sector_size = sector_size;
  disk.heads = heads;
  disk.sectors = sectors;
  disk.floppy = false;
  disk.kind = "NHD hard disk";
  return true;
}

// D88: false with an empty `error` when the file is not a D88 image at all.
bool read_d88(const Source& source, Disk& disk, std::string& error, bool& claimed) {
  claimed = false;
  std::vector<uint8_t> header(kD88Header);
  // The format has no signature, so the stored file size serves as one. A mismatch leaves
  // `claimed` false and lets recognise_disk go on to other formats.
  if (!source.read(0, header) || source.size() > kMaxFloppyImage ||
      le32(&header[0x1C]) != source.size()) {
    return false;
  }
  // The track table may be shorter than 164 entries, and then track data begins where later
  // entries would be. The lowest nonzero offset marks the table's end: with 672, only (672 - 32) /
  // 4 = 160 entries are read below.
  uint64_t first_track = kD88Header;
  for (size_t i = 0; i < 164; ++i) {
    const uint64_t offset = le32(&header[0x20 + 4 * i]);
    if (offset != 0) first_track = std::min(first_track, offset);
  }
  // Under 36 there is no room for even one table entry after the 0x20 bytes.
  if (first_track < 36) return false;
  claimed = true;

  std::vector<SectorRecord> records;
  for (size_t i = 0; i < 164 && 0x20 + 4 * i + 4 <= first_track; ++i) {
    const uint64_t track = le32(&header[0x20 + 4 * i]);
    if (track == 0) continue;
    std::array<uint8_t, 16> sh{};
    if (!source.read(track, sh)) {
      error = "D88 track offset past the end";
      return false;
    }
    // The track's first sector header gives the sector count for the whole track. The loop reads
    // that header again as sector 0.
    const uint32_t count = std::min<uint32_t>(le16(&sh[4]), 64);
    uint64_t position = track;
    for (uint32_t s = 0; s < count; ++s) {
      if (!source.read(position, sh)) {
        error = "D88 sector header past the end";
        return false;
      }
      const uint32_t data_size = le16(&sh[14]);
      if (position + 16 + data_size > source.size()) {
        error = "D88 sector data past the end";
        return false;
      }
      records.push_back({sh[0], sh[1], sh[2], position + 16, data_size});
      position += 16 + data_size;
    }
  }
  disk.kind = "D88 floppy";
  return assemble_floppy(source, records, disk, error);
}

// Sets no error, because false only means that the image isn't of this kind and recognise_disk
// should try the next one.
bool read_fdi_hdi(const Source& source, std::string_view ext, Disk& disk) {
  std::array<uint8_t, 32> h{};
  if (!source.read(0, h)) return false;
  const uint64_t header_size = le32(&h[0x08]);
  const uint64_t data_size = le32(&h[0x0C]);
  const uint32_t sector_size = le32(&h[0x10]);
  const uint32_t sectors = le32(&h[0x14]);
  const uint32_t heads = le32(&h[0x18]);
  const uint32_t cylinders = le32(&h[0x1C]);
  const bool sector_ok = sector_size == 128 || sector_size == 256 || sector_size == 512 ||
                         sector_size == 1024 || sector_size == 2048;
  // The order counts here: header_size is compared with the file size before the last test
  // subtracts it, which would otherwise wrap around.
  if (le32(&h[0]) != 0 || header_size < 32 || header_size > source.size() || !sector_ok ||
      sectors < 1 || sectors > 255 || heads < 1 || heads > 255 || cylinders < 1 ||
      cylinders > 65535 || data_size == 0 || data_size > source.size() - header_size) {
    return false;
  }
  const uint64_t geometry_bytes = uint64_t{cylinders} * heads * sectors * sector_size;
  // Without a matching extension the header alone is weak evidence, so the data size must equal
  // the geometry exactly.
  if (ext != "fdi" && ext != "hdi" && data_size != geometry_bytes) return false;
  disk.base = header_size;
  disk.size = data_size;
  disk.sector_size = sector_size;
  disk.heads = heads;
  disk.sectors = sectors;
  if (ext == "fdi") {
    disk.floppy = true;
  } else if (ext == "hdi") {
    disk.floppy = false;
  } else {
    disk.floppy = heads <= 2 && data_size <= 4194304;
  }
  disk.kind = disk.floppy ? "FDI floppy" : "HDI hard disk";
  return true;
}

bool read_thd(const Source& source, Disk& disk, std::string& error) {
  std::array<uint8_t, 2> h{};
  if (source.size() < 256 || !source.read(0, h)) {
    error = "THD header truncated";
    return false;
  }
  disk.base = 256;
  // The header's 16-bit count is in units of 33 sectors on 8 heads of 256 bytes, 67584 bytes each.
  // A count of 615 gives 41564160 bytes, cut to what follows the 256-byte header.
  disk.size = std::min<uint64_t>(uint64_t{le16(h.data())} * kThdTrackBytes, source.size() - 256);
  disk.sector_size = 256;
  disk.heads = 8;
  disk.sectors = 33;
  disk.floppy = false;
  disk.kind = "THD hard disk";
  return true;
}

}  // namespace

bool MemorySource::read(uint64_t offset, std::span<uint8_t> out) const {
  // Comparing against the remaining bytes avoids offset + out.size(), which could overflow and
  // pass.
  if (offset > bytes_.size() || bytes_.size() - offset < out.size()) return false;
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return true;
}

bool FileSource::read(uint64_t offset, std::span<uint8_t> out) const {
  if (offset > size() || size() - offset < out.size()) return false;
  return out.empty() || file_.read_at(offset, out.data(), out.size());
}

bool Disk::read(uint64_t offset, std::span<uint8_t> out) const {
  // Bounds are relative to the disk, so header bytes before `base` and trailing bytes after the
  // disk stay out of reach.
  if (offset > size || size - offset < out.size()) return false;
  return source->read(base + offset, out);
}

std::string extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    // The dot belonged to a folder name: in "disks.old/image" the last dot is followed by a slash.
    if (c == '/' || c == '\\') return {};
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

int image_rank(std::string_view ext) {
  for (int i = 0; i < 17; ++i) {
    if (kImageExtensions[i] == ext) return i;
  }
  return -1;
}

bool assemble_floppy(const Source& source, const std::vector<SectorRecord>& sectors, Disk& disk,
                     std::string& error) {
  std::map<uint32_t, size_t> counts;
  for (const SectorRecord& r : sectors) {
    // Odd sizes get no vote. The sector size found most often is taken for the whole disk, and
    // sectors of other sizes are left out.
    if (r.size >= 128 && r.size <= 16384 && (r.size & (r.size - 1)) == 0) ++counts[r.size];
  }
  if (counts.empty()) {
    error = "no sectors of a usable size";
    return false;
  }
  uint32_t size = 0;
  size_t best = 0;
  for (const auto& [s, n] : counts) {  // ascending sizes: the smaller wins a tie
    if (n > best) {
      best = n;
      size = s;
    }
  }
  uint32_t heads = 0, cylinders = 0, per_track = 0;
  for (const SectorRecord& r : sectors) {
    // Records with unusual numbers are ignored here so that a single stray one can't inflate the
    // geometry.
    if (r.size != size || r.sector < 1 || r.sector > 64 || r.head > 1 || r.cylinder > 99) continue;
    heads = std::max(heads, r.head + 1);
    cylinders = std::max(cylinders, r.cylinder + 1);
    per_track = std::max(per_track, r.sector);
  }
  // Zero when no record passed the filter above, which the next check rejects together with sizes
  // beyond kMaxFloppyImage.
  const uint64_t total = uint64_t{heads} * per_track * cylinders * size;
  if (total < 1 || total > kMaxFloppyImage) {
    error = "implausible floppy geometry";
    return false;
  }
  // Sectors that no record supplies stay zero, so later data keeps its place.
  std::vector<uint8_t> image(total, 0);
  for (const SectorRecord& r : sectors) {
    if (r.size != size || r.sector < 1 || r.sector > per_track || r.head >= heads ||
        r.cylinder >= cylinders) {
      continue;
    }
    // Cylinder, then head, then sector, with sectors counted from 1. With 2 heads and 8 sectors of
    // 1024 bytes, cylinder 1, head 0, sector 1 lands at (2 * 8 + 0) * 1024 = 16384. If two records
    // name the same sector, the later one wins.
    const uint64_t at = ((uint64_t{r.cylinder} * heads + r.head) * per_track + r.sector - 1) * size;
    if (!source.read(r.offset, std::span<uint8_t>(image.data() + at, size))) {
      error = "sector data past the end of the image";
      return false;
    }
  }
  // The vector must be in its final place before MemorySource takes a view of its bytes. Resizing
  // or replacing `assembled` afterwards would leave that view dangling.
  disk.assembled = std::move(image);
  disk.assembled_source = std::make_unique<MemorySource>(disk.assembled);
  disk.source = disk.assembled_source.get();
  disk.base = 0;
  disk.size = total;
  disk.sector_size = size;
  disk.heads = heads;
  disk.sectors = per_track;
  disk.floppy = true;
  return true;
}

bool recognise_disk(const Source& source, std::string_view name, Disk& disk, std::string& error) {
  // Only a pointer is kept, so the caller's source must outlive the disk unless a floppy gets
  // assembled.
  disk.source = &source;
  disk.base = 0;
  disk.size = source.size();
  disk.sector_size = disk.heads = disk.sectors = 0;
  disk.floppy = false;
  disk.kind.clear();
  const std::string ext = extension(name);

  std::array<uint8_t, 16> magic{};
  if (source.read(0, magic)) {
    const std::string_view m(reinterpret_cast<const char*>(magic.data()), 14);
    if (m == "T98FDDIMAGE.R0") return read_nfd(source, disk, error);
    if (m == "T98FDDIMAGE.R1") {
      error = "NFD r1 images aren't supported (convert to D88 or NFD r0)";
      return false;
    }
    if (m == "T98HDDIMAGE.R0") return read_nhd(source, disk, error);
  }
  bool claimed = false;
  const bool d88 = read_d88(source, disk, error, claimed);
  // Once claimed, a damaged D88 image fails here and isn't passed on as a raw disk.
  if (claimed) return d88;
  if (read_fdi_hdi(source, ext, disk)) return true;
  // THD is tried by extension alone, since read_thd checks little beyond the length and would
  // accept almost anything.
  if (ext == "thd") return read_thd(source, disk, error);
  // A raw image has no header to describe it, so the size decides and the geometry stays 0.
  // find_volumes may fill it in later.
  disk.floppy = source.size() <= 2097152;
  disk.kind = disk.floppy ? "raw floppy image" : "raw hard disk image";
  return true;
}

}  // namespace zolta::assets::pc98
