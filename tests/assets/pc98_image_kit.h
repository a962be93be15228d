// Test kit for PC-98 disk images: a tiny hand-made FAT12 volume and writers that
// wrap a flat disk in each container format (NFD r0, D88, FDI, HDI, NHD, THD).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zolta::test {

inline void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// A FAT directory entry: 8.3 name padded with spaces.
inline void put_dir_entry(std::vector<uint8_t>& b, size_t at, const std::string& name, const std::string& ext,
                          uint8_t attr, uint32_t cluster, uint32_t size) {
  std::memset(&b[at], ' ', 11);
  std::memcpy(&b[at], name.data(), std::min<size_t>(name.size(), 8));
  std::memcpy(&b[at + 8], ext.data(), std::min<size_t>(ext.size(), 3));
  b[at + 11] = attr;
  put16(b, at + 26, cluster);
  put32(b, at + 28, size);
}

// Sets FAT12 entry `cluster` to `value` in a FAT that starts at `fat`.
inline void put_fat12(std::vector<uint8_t>& b, size_t fat, uint32_t cluster, uint32_t value) {
  const size_t at = fat + cluster * 3 / 2;
  uint32_t pair = b[at] | (b[at + 1] << 8);
  pair = (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | (value & 0xFFF);
  put16(b, at, pair);
}

// Byte k of the tiny volume's ZOLTA.EXE and TITLE.PIC.
inline uint8_t tiny_exe_byte(size_t k) { return static_cast<uint8_t>(k * 7 + 3); }
inline uint8_t tiny_pic_byte(size_t k) { return static_cast<uint8_t>(k * 13 + 1); }
inline constexpr uint32_t kTinyExeSize = 700;
inline constexpr uint32_t kTinyPicSize = 300;

// A 32 KiB FAT12 volume (512-byte sectors, 2 heads, 8 sectors per track, 4
// cylinders): README.TXT in the root; ZOLTA98\ZOLTA.EXE (two clusters),
// ZOLTA98\TITLE.PIC and an empty folder ZOLTA98\SUB.
// Layout: boot sector 0, FATs at 1 and 2, root folder at 3, cluster 2 at sector 4.
inline std::vector<uint8_t> tiny_fat12_volume(uint32_t hidden_sectors = 0) {
  constexpr size_t kSector = 512;
  std::vector<uint8_t> v(64 * kSector, 0);
  v[0] = 0xEB; v[1] = 0x3C; v[2] = 0x90;
  std::memcpy(&v[3], "ZOLTA   ", 8);
  put16(v, 0x0B, 512);  // bytes per sector
  v[0x0D] = 1;          // sectors per cluster
  put16(v, 0x0E, 1);    // reserved
  v[0x10] = 2;          // FATs
  put16(v, 0x11, 16);   // root entries
  put16(v, 0x13, 64);   // total sectors
  v[0x15] = 0xF8;       // media
  put16(v, 0x16, 1);    // sectors per FAT
  put16(v, 0x18, 8);    // sectors per track
  put16(v, 0x1A, 2);    // heads
  put32(v, 0x1C, hidden_sectors);
  for (size_t fat : {kSector, 2 * kSector}) {
    v[fat] = 0xF8; v[fat + 1] = 0xFF; v[fat + 2] = 0xFF;
    put_fat12(v, fat, 2, 0xFFF);  // ZOLTA98 folder
    put_fat12(v, fat, 3, 0xFFF);  // README.TXT
    put_fat12(v, fat, 4, 5);      // ZOLTA.EXE
    put_fat12(v, fat, 5, 0xFFF);
    put_fat12(v, fat, 6, 0xFFF);  // TITLE.PIC
    put_fat12(v, fat, 7, 0xFFF);  // SUB
  }
  const size_t root = 3 * kSector;
  auto cluster_at = [](uint32_t c) { return (4 + c - 2) * kSector; };
  put_dir_entry(v, root, "ZOLTA", "", 0x08, 0, 0);  // volume label
  put_dir_entry(v, root + 32, "ZOLTA98", "", 0x10, 2, 0);
  put_dir_entry(v, root + 64, "README", "TXT", 0x20, 3, 5);
  std::memcpy(&v[cluster_at(3)], "hello", 5);
  const size_t dir = cluster_at(2);
  put_dir_entry(v, dir, ".", "", 0x10, 2, 0);
  put_dir_entry(v, dir + 32, "..", "", 0x10, 0, 0);
  put_dir_entry(v, dir + 64, "ZOLTA", "EXE", 0x20, 4, kTinyExeSize);
  put_dir_entry(v, dir + 96, "TITLE", "PIC", 0x20, 6, kTinyPicSize);
  put_dir_entry(v, dir + 128, "SUB", "", 0x10, 7, 0);
  for (size_t k = 0; k < kTinyExeSize; ++k) v[cluster_at(4) + k] = tiny_exe_byte(k);
  for (size_t k = 0; k < kTinyPicSize; ++k) v[cluster_at(6) + k] = tiny_pic_byte(k);
  put_dir_entry(v, cluster_at(7), ".", "", 0x10, 7, 0);
  put_dir_entry(v, cluster_at(7) + 32, "..", "", 0x10, 2, 0);
  return v;
}

// Where a sector of a flat floppy lies.
struct FloppyGeometry {
  uint32_t sector_size;
  uint32_t heads;
  uint32_t sectors;  // per track
  uint32_t cylinders(size_t bytes) const {
    return static_cast<uint32_t>(bytes / (sector_size * heads * sectors));
  }
};

// Appends `bytes` to `out`.
inline void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  const size_t at = out.size();
  out.resize(at + bytes.size());
  if (!bytes.empty()) std::memcpy(out.data() + at, bytes.data(), bytes.size());
}

inline uint8_t size_code(uint32_t sector_size) {
  uint8_t n = 0;
  while ((128u << n) < sector_size) ++n;
  return n;
}

// NFD r0: a 68,096-byte header of sector entries, then the sectors in entry order.
inline std::vector<uint8_t> wrap_nfd(const std::vector<uint8_t>& flat, FloppyGeometry g) {
  constexpr size_t kHeader = 68096;
  std::vector<uint8_t> out(kHeader, 0);
  std::memcpy(out.data(), "T98FDDIMAGE.R0", 14);
  put32(out, 0x110, kHeader);
  std::fill(out.begin() + 0x120, out.end(), 0xFF);
  size_t entry = 0;
  const uint32_t cyls = g.cylinders(flat.size());
  for (uint32_t c = 0; c < cyls; ++c) {
    for (uint32_t h = 0; h < g.heads; ++h) {
      for (uint32_t s = 1; s <= g.sectors; ++s) {
        uint8_t* e = &out[0x120 + 16 * entry++];
        std::memset(e, 0, 16);
        e[0] = static_cast<uint8_t>(c); e[1] = static_cast<uint8_t>(h);
        e[2] = static_cast<uint8_t>(s); e[3] = size_code(g.sector_size);
      }
    }
  }
  append(out, flat);
  return out;
}

// D88: a 688-byte header with track offsets, then tracks of 16-byte sector headers and data.
inline std::vector<uint8_t> wrap_d88(const std::vector<uint8_t>& flat, FloppyGeometry g) {
  std::vector<uint8_t> out(688, 0);
  std::memcpy(out.data(), "ZOLTA", 5);
  out[0x1B] = 0x20;  // 2HD
  const uint32_t cyls = g.cylinders(flat.size());
  size_t at = 0;
  for (uint32_t c = 0; c < cyls; ++c) {
    for (uint32_t h = 0; h < g.heads; ++h) {
      put32(out, 0x20 + 4 * (c * g.heads + h), static_cast<uint32_t>(out.size()));
      for (uint32_t s = 1; s <= g.sectors; ++s) {
        const size_t head_at = out.size();
        out.resize(head_at + 16, 0);
        out[head_at] = static_cast<uint8_t>(c); out[head_at + 1] = static_cast<uint8_t>(h);
        out[head_at + 2] = static_cast<uint8_t>(s); out[head_at + 3] = size_code(g.sector_size);
        put16(out, head_at + 4, g.sectors);
        put16(out, head_at + 14, g.sector_size);
        out.insert(out.end(), flat.begin() + static_cast<long>(at), flat.begin() + static_cast<long>(at + g.sector_size));
        at += g.sector_size;
      }
    }
  }
  put32(out, 0x1C, static_cast<uint32_t>(out.size()));
  return out;
}

// FDI and HDI: a header of eight u32 fields (here 4096 bytes long), then the disk.
inline std::vector<uint8_t> wrap_fdi(const std::vector<uint8_t>& flat, FloppyGeometry g) {
  std::vector<uint8_t> out(4096, 0);
  put32(out, 0x08, 4096);
  put32(out, 0x0C, static_cast<uint32_t>(flat.size()));
  put32(out, 0x10, g.sector_size);
  put32(out, 0x14, g.sectors);
  put32(out, 0x18, g.heads);
  put32(out, 0x1C, g.cylinders(flat.size()));
  append(out, flat);
  return out;
}

// NHD: a 512-byte header with the geometry, then the disk.
inline std::vector<uint8_t> wrap_nhd(const std::vector<uint8_t>& flat, FloppyGeometry g) {
  std::vector<uint8_t> out(512, 0);
  std::memcpy(out.data(), "T98HDDIMAGE.R0", 14);
  put32(out, 0x110, 512);
  put32(out, 0x114, g.cylinders(flat.size()));
  put16(out, 0x118, g.heads);
  put16(out, 0x11A, g.sectors);
  put16(out, 0x11C, g.sector_size);
  append(out, flat);
  return out;
}

// THD: a 256-byte header holding the cylinder count; 8 heads of 33 sectors of 256 bytes.
inline std::vector<uint8_t> wrap_thd(const std::vector<uint8_t>& flat) {
  constexpr size_t kCylinder = 33 * 8 * 256;
  const size_t cyls = (flat.size() + kCylinder - 1) / kCylinder;
  std::vector<uint8_t> out(256, 0);
  put16(out, 0, static_cast<uint32_t>(cyls));
  append(out, flat);
  out.resize(256 + cyls * kCylinder, 0);
  return out;
}

}  // namespace zolta::test
