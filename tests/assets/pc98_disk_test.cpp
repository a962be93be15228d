// Recognition of the PC-98 image containers and their refusals.
#include <gtest/gtest.h>

#include "assets/pc98_disk.h"
#include "assets/pc98_files.h"
#include "pc98_image_kit.h"

namespace zolta::assets::pc98 {
namespace {

using test::put16;
using test::put32;

// Builds container images byte by byte in memory and checks what the PC-98 reader makes of them:
// kind, base offset, size and assembled sectors for accepted images, the exact text for refused
// ones. Accepted images go straight to recognise_disk through recognise(), while refusal() takes
// the longer way through Pc98Files::open_image, so its texts start with the file name and can also
// come from the FAT step after recognition. The tests damage one buffer step by step, so a check
// depends on the edits above it. assemble_floppy is also driven alone, with hand-written sector
// records.
TEST(Pc98Disk, ExtensionsAndRanks) {
  EXPECT_EQ(extension("GAME.HDI"), "hdi");
  // A dot counts only behind the last slash or backslash, so the one in "dir.d88" gives no
  // extension.
  EXPECT_EQ(extension("dir.d88/IMAGE"), "");
  EXPECT_EQ(extension("a.b\\c"), "");
  EXPECT_EQ(extension("NOEXT"), "");
  EXPECT_EQ(extension("TRAILING."), "");
  EXPECT_EQ(extension("x.tar.Gz"), "gz");
  EXPECT_EQ(image_rank("hdi"), 0);
  EXPECT_EQ(image_rank("d88"), 4);
  EXPECT_EQ(image_rank("hdd"), 16);
  // Ranks are looked up in lower case, the form extension() returns; -1 marks a name that is no
  // known image type.
  EXPECT_EQ(image_rank("HDI"), -1);
  EXPECT_EQ(image_rank("dim"), -1);
  EXPECT_EQ(image_rank("hdix"), -1);
  EXPECT_EQ(image_rank(""), -1);
}

struct Recognised {
  bool ok;
  Disk disk;
  std::string error;
};

// The MemorySource dies on return, so callers look at plain fields and the assembled bytes and
// must not read through disk.source.
Recognised recognise(const std::vector<uint8_t>& bytes, std::string_view name) {
  Recognised r;
  MemorySource source(bytes);
  r.ok = recognise_disk(source, name, r.disk, r.error);
  return r;
}

// EXPECT_FALSE does not end the test, so the text is returned and compared even when an image was
// wrongly accepted.
std::string refusal(const std::vector<uint8_t>& bytes, std::string_view name) {
  std::string error;
  EXPECT_FALSE(Pc98Files::open_image(bytes, name, error));
  return error;
}

// The header is the whole file: 288 bytes, then 4238 entries of 16 bytes filled with 0xFF, which
// the reader takes as unused. A sector added by a test therefore has no data behind it.
std::vector<uint8_t> nfd_header() {
  std::vector<uint8_t> b(68096, 0);
  std::memcpy(b.data(), "T98FDDIMAGE.R0", 14);
  put32(b, 0x110, 68096);
  std::fill(b.begin() + 0x120, b.end(), 0xFF);
  return b;
}

TEST(Pc98Disk, NfdAndNhdRefusals) {
  std::vector<uint8_t> r1(100, 0);
  // The signature decides before the name or the length does: 100 bytes called .hdi still get the
  // NFD r1 refusal.
  std::memcpy(r1.data(), "T98FDDIMAGE.R1", 14);
  EXPECT_EQ(refusal(r1, "any.hdi"), "any.hdi: NFD r1 images aren't supported (convert to D88 or NFD r0)");

  std::vector<uint8_t> nfd = nfd_header();
  EXPECT_EQ(refusal({nfd.begin(), nfd.begin() + 1000}, "a.nfd"), "a.nfd: NFD header truncated");
  // One byte less than the fixed r0 header is already too small.
  put32(nfd, 0x110, 68095);
  EXPECT_EQ(refusal(nfd, "a.nfd"), "a.nfd: NFD header size out of range");
  put32(nfd, 0x110, 70000);  // beyond the file
  EXPECT_EQ(refusal(nfd, "a.nfd"), "a.nfd: NFD header size out of range");
  put32(nfd, 0x110, 68096);
  // First entry: C 0, H 0, R 1 and size code 8, which would mean 128 << 8 = 32768 bytes.
  nfd[0x120] = 0; nfd[0x121] = 0; nfd[0x122] = 1; nfd[0x123] = 8;
  EXPECT_EQ(refusal(nfd, "a.nfd"), "a.nfd: NFD sector size code out of range");
  nfd[0x123] = 2;  // 512 bytes that the file lacks
  EXPECT_EQ(refusal(nfd, "a.nfd"), "a.nfd: NFD sector data past the end");
  EXPECT_EQ(refusal(nfd_header(), "a.nfd"), "a.nfd: no sectors of a usable size");

  std::vector<uint8_t> nhd(200, 0);
  std::memcpy(nhd.data(), "T98HDDIMAGE.R0", 14);
  EXPECT_EQ(refusal(nhd, "a.nhd"), "a.nhd: NHD header truncated");
  nhd.resize(512);
  put32(nhd, 0x110, 512);
  put16(nhd, 0x118, 8);
  put16(nhd, 0x11A, 17);
  // From here each step mends the field broken before it and breaks another: sector size 8192,
  // then 0 heads, then a header size of 100. The three share one refusal text.
  put16(nhd, 0x11C, 8192);
  EXPECT_EQ(refusal(nhd, "a.nhd"), "a.nhd: NHD header out of range");
  put16(nhd, 0x11C, 512);
  put16(nhd, 0x118, 0);
  EXPECT_EQ(refusal(nhd, "a.nhd"), "a.nhd: NHD header out of range");
  put16(nhd, 0x118, 8);
  put32(nhd, 0x110, 100);
  EXPECT_EQ(refusal(nhd, "a.nhd"), "a.nhd: NHD header out of range");
  // Cylinders are not checked: the disk ends with the file.
  put32(nhd, 0x110, 288);
  put32(nhd, 0x114, 0xFFFFFFFF);
  const Recognised r = recognise(nhd, "a.nhd");
  ASSERT_TRUE(r.ok);
  // Data starts where the header says, at 288, and the 224 bytes left are the size, although they
  // hold less than one 512-byte sector.
  EXPECT_EQ(r.disk.base, 288u);
  EXPECT_EQ(r.disk.size, 512u - 288u);
  EXPECT_EQ(r.disk.kind, "NHD hard disk");
}

// A D88 image whose tracks are given as lists of (C, H, R, data size).
struct D88Sector {
  uint8_t c, h, r;
  uint16_t size;
  uint16_t count;  // the sector count in this header
};
// Tracks that aren't listed keep offset 0 in the table at 0x20. The size code at byte 3 of a
// sector header stays 0, so the length comes from the 16-bit field at byte 14. Data bytes repeat
// R, which lets a test see where a sector landed.
std::vector<uint8_t> d88(const std::vector<std::vector<D88Sector>>& tracks) {
  std::vector<uint8_t> b(688, 0);
  for (size_t t = 0; t < tracks.size(); ++t) {
    put32(b, 0x20 + 4 * t, static_cast<uint32_t>(b.size()));
    for (const D88Sector& s : tracks[t]) {
      const size_t at = b.size();
      b.resize(at + 16 + s.size, 0);
      b[at] = s.c; b[at + 1] = s.h; b[at + 2] = s.r;
      put16(b, at + 4, s.count);
      put16(b, at + 14, s.size);
      std::fill(b.begin() + static_cast<long>(at + 16), b.end(), s.r);
    }
  }
  // Written last, when the final length is known; a D88 is recognised by this field matching the
  // file.
  put32(b, 0x1C, static_cast<uint32_t>(b.size()));
  return b;
}

TEST(Pc98Disk, D88RecognitionAndRefusals) {
  EXPECT_EQ(refusal(d88({}), "a.d88"), "a.d88: no sectors of a usable size");

  std::vector<uint8_t> other_size = d88({{{0, 0, 1, 512, 1}}});
  put32(other_size, 0x1C, 5);  // not a D88 any more: a raw floppy without FAT
  EXPECT_EQ(refusal(other_size, "a.d88"), "a.d88: raw floppy image without a FAT file system");

  std::vector<uint8_t> past = d88({{{0, 0, 1, 512, 1}}});
  // 0x24 is the table slot of the second track, so the first track stays valid.
  put32(past, 0x24, 100000);
  EXPECT_EQ(refusal(past, "a.d88"), "a.d88: D88 track offset past the end");
  // The header claims two sectors but one exists: the second would start at 688 + 16 + 512 = 1216,
  // exactly the end of the file.
  EXPECT_EQ(refusal(d88({{{0, 0, 1, 512, 2}}}), "a.d88"), "a.d88: D88 sector header past the end");
  std::vector<uint8_t> short_data = d88({{{0, 0, 1, 512, 1}}});
  put16(short_data, 688 + 14, 600);
  EXPECT_EQ(refusal(short_data, "a.d88"), "a.d88: D88 sector data past the end");
  // R counts from 1, so R 0 is out of bounds and leaves no geometry to build.
  EXPECT_EQ(refusal(d88({{{0, 0, 0, 512, 1}}}), "a.d88"), "a.d88: implausible floppy geometry");

  // A first header that claims 100 sectors yields 64 records: sectors 100 down to 37.
  std::vector<D88Sector> track;
  for (int r = 100; r >= 1; --r) track.push_back({0, 0, static_cast<uint8_t>(r), 128, 100});
  const Recognised r = recognise(d88({track}), "big.d88");
  ASSERT_TRUE(r.ok) << r.error;
  // R is limited to 64, so of the records 100 to 37 just 64 to 37 are placed, and the highest
  // gives 64 sectors per track.
  EXPECT_EQ(r.disk.sectors, 64u);
  EXPECT_EQ(r.disk.size, 64u * 128u);
  EXPECT_EQ(r.disk.assembled[63 * 128], 64);
  EXPECT_EQ(r.disk.assembled[36 * 128], 37);
  EXPECT_EQ(r.disk.assembled[35 * 128], 0);  // sector 36 was never read
}

TEST(Pc98Disk, AssembleChoosesTheCommonestSize) {
  std::vector<uint8_t> data(100000, 0);
  // Each byte holds the number of its 512-byte block, so a copied sector shows where it came from.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i / 512);
  MemorySource source(data);
  std::vector<SectorRecord> records;
  for (uint32_t i = 0; i < 40; ++i) records.push_back({i / 8, 0, i % 8 + 1, i * 512, 512});
  // Also 40 records, so 512 and 1024 tie; the 1024 ones sit on head 1 alone.
  for (uint32_t i = 0; i < 40; ++i) records.push_back({i / 8, 1, i % 8 + 1, 40000 + i, 1024});
  // Out of bounds IDs: not counted, not copied.
  records.push_back({100, 0, 1, 0, 512});
  // With the record above, these break one bound each: C 100, H 2, R 0 and R 65.
  records.push_back({0, 2, 1, 0, 512});
  records.push_back({0, 0, 0, 0, 512});
  records.push_back({0, 0, 65, 0, 512});
  records.push_back({0, 0, 1, 99 * 512, 700});  // not a usable size
  Disk disk;
  std::string error;
  ASSERT_TRUE(assemble_floppy(source, records, disk, error)) << error;
  EXPECT_EQ(disk.sector_size, 512u);
  // Head 1 had sectors of the losing size alone, so it doesn't count towards the geometry.
  EXPECT_EQ(disk.heads, 1u);
  EXPECT_EQ(disk.sectors, 8u);
  EXPECT_EQ(disk.size, 5u * 8u * 512u);
  EXPECT_TRUE(disk.floppy);
  // The disk reads from the copy it owns, not from the image it was assembled from.
  EXPECT_EQ(disk.source, disk.assembled_source.get());
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(disk.assembled[i * 512 + 5], i) << i;

  // A later record with the same ID replaces an earlier one; 1024 and 512 tie: 512 wins.
  records = {{0, 0, 1, 0, 512}, {0, 0, 1, 512, 512}, {0, 0, 1, 0, 1024}, {0, 0, 2, 0, 1024}};
  ASSERT_TRUE(assemble_floppy(source, records, disk, error));
  EXPECT_EQ(disk.sector_size, 512u);
  // Source offset 512 lies in block 1; the earlier record would have left 0 here.
  EXPECT_EQ(disk.assembled[0], 1);

  // 99990 + 512 = 100502, past the 100000 bytes of the source.
  records = {{0, 0, 1, 99990, 512}};
  EXPECT_FALSE(assemble_floppy(source, records, disk, error));
  EXPECT_EQ(error, "sector data past the end of the image");
  records = {{99, 1, 64, 0, 16384}};  // 2 x 64 x 100 x 16 KiB: too big
  EXPECT_FALSE(assemble_floppy(source, records, disk, error));
  EXPECT_EQ(error, "implausible floppy geometry");
}

// data_size is what the header claims and file_data what really follows it, so the two can be made
// to differ.
std::vector<uint8_t> fdi(uint32_t data_size, uint32_t bps, uint32_t spt, uint32_t heads, uint32_t cyls,
                         size_t file_data) {
  std::vector<uint8_t> b(4096 + file_data, 0);
  put32(b, 0x08, 4096);
  put32(b, 0x0C, data_size);
  put32(b, 0x10, bps);
  put32(b, 0x14, spt);
  put32(b, 0x18, heads);
  put32(b, 0x1C, cyls);
  return b;
}

TEST(Pc98Disk, FdiHdiThdAndRaw) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* name;
    const char* kind;
    uint64_t base, size;
  };
  // 1024 x 8 x 2 x 77 = 1261568, so header and geometry agree and the image is recognised under a
  // neutral .img name.
  const std::vector<uint8_t> floppy = fdi(1261568, 1024, 8, 2, 77, 1261568);
  const std::vector<uint8_t> hard = fdi(2523136, 1024, 8, 4, 77, 2523136);
  const std::vector<uint8_t> odd = fdi(8192, 512, 17, 8, 600, 8192);  // size disagrees with geometry
  std::vector<uint8_t> thd(256 + 67584 + 1000, 0);
  put16(thd, 0, 5);  // promises 5 cylinders
  // The odd header is believed only under an .fdi or .hdi name. The two .hdd cases mark the raw
  // limit: 2097152 bytes is still a floppy, one more is a hard disk.
  const Case cases[] = {
      {floppy, "a.img", "FDI floppy", 4096, 1261568},
      {hard, "a.img", "HDI hard disk", 4096, 2523136},
      {odd, "a.FDI", "FDI floppy", 4096, 8192},
      {odd, "a.Hdi", "HDI hard disk", 4096, 8192},
      {odd, "a.img", "raw floppy image", 0, 4096 + 8192},
      {thd, "a.thd", "THD hard disk", 256, 67584 + 1000},
      {std::vector<uint8_t>(2097152, 0), "a.hdd", "raw floppy image", 0, 2097152},
      {std::vector<uint8_t>(2097153, 0), "a.hdd", "raw hard disk image", 0, 2097153},
  };
  for (const Case& c : cases) {
    const Recognised r = recognise(c.bytes, c.name);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_EQ(r.disk.kind, c.kind) << c.name;
    EXPECT_EQ(r.disk.base, c.base) << c.name;
    EXPECT_EQ(r.disk.size, c.size) << c.name;
  }
  // The odd header under a .thd name is a THD image; too short for one, it is refused.
  EXPECT_EQ(recognise(odd, "a.thd").disk.kind, "THD hard disk");
  EXPECT_EQ(refusal(std::vector<uint8_t>(100, 0), "a.thd"), "a.thd: THD header truncated");
  // Any short file passes as a raw floppy; it is the search for a FAT volume that refuses it.
  EXPECT_EQ(refusal(std::vector<uint8_t>(10, 0), "tiny.bin"), "tiny.bin: raw floppy image without a FAT file system");
}

}  // namespace
}  // namespace zolta::assets::pc98
