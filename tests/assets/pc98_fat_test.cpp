// FAT volumes: the volume search, cluster chains and the folder walk, on hand-made volumes.
#include <gtest/gtest.h>

#include "assets/pc98_fat.h"
#include "assets/pc98_files.h"
#include "pc98_image_kit.h"

namespace zolta::assets::pc98 {
namespace {

using test::put16;
using test::put32;
using test::put_dir_entry;
using test::put_fat12;

// Checks the FAT reader on volumes made by hand, mostly the tiny FAT12 volume of the image kit
// with a few bytes changed. The low-level tests call find_volumes and read_chain on a disk in
// memory; the others open the bytes as a raw image and look at the resulting file set. There,
// names and read() cover the folder that holds ZOLTA.EXE, while images lists what the walk met on
// the whole volume. Edits go into free directory slots and clusters, so the offsets depend on the
// kit's layout.
constexpr size_t kSector = 512;
constexpr size_t kRoot = 3 * kSector;
// Cluster numbers start at 2 and cluster 2 lies at sector 4, so cluster 7 is at sector 9, byte
// 4608.
size_t cluster_at(uint32_t c) { return (4 + c - 2) * kSector; }
constexpr size_t kGameDir = (4 + 2 - 2) * kSector;  // ZOLTA98

// Both FAT copies change together, so the result doesn't depend on which one is read.
void set_fat(std::vector<uint8_t>& v, uint32_t cluster, uint32_t value) {
  put_fat12(v, kSector, cluster, value);
  put_fat12(v, 2 * kSector, cluster, value);
}

// The caller owns disk and source, which keeps them alive for later read_chain calls on the
// volumes.
std::vector<FatVolume> volumes_of(const std::vector<uint8_t>& bytes, Disk& disk, MemorySource& source) {
  disk.source = &source;
  disk.size = bytes.size();
  return find_volumes(disk);
}

// A disk whose only content is a BPB at 0 and the first FAT bytes, for `clusters` clusters.
std::vector<uint8_t> bpb_disk(uint32_t clusters, uint32_t fat_sectors) {
  // Room for the boot sector, one FAT and one root sector (16 entries of 32 bytes). The clusters
  // exist only in the BPB's total, so the search must accept a volume that runs past the disk's
  // end.
  std::vector<uint8_t> b((2 + fat_sectors) * kSector, 0);
  put16(b, 0x0B, 512);
  b[0x0D] = 1;
  put16(b, 0x0E, 1);
  b[0x10] = 1;
  put16(b, 0x11, 16);
  const uint32_t total = 1 + fat_sectors + 1 + clusters;
  // The 16-bit total holds up to 65535; 65524 clusters make 65782 sectors and need the 32-bit
  // field.
  if (total < 65536) {
    put16(b, 0x13, total);
  } else {
    put32(b, 0x20, total);
  }
  b[0x15] = 0xF8;
  put16(b, 0x16, fat_sectors);
  // The FAT starts with the media byte from 0x15, followed by 0xFF.
  b[kSector] = 0xF8;
  b[kSector + 1] = 0xFF;
  return b;
}

TEST(Pc98Fat, ClusterCountDecidesTheFatType) {
  struct Case {
    uint32_t clusters, fat_sectors;
    bool found, fat16;
  };
  // FAT12 ends at 4084 clusters and FAT16 at 65524. The FAT must hold clusters + 2 entries: 4086 x
  // 1.5 = 6129 bytes need 12 sectors, so 11 are refused. For 65525 clusters 256 sectors would do,
  // so the count itself is the reason.
  for (const Case& c : {Case{4084, 12, true, false}, Case{4085, 16, true, true}, Case{65524, 256, true, true},
                        Case{65525, 256, false, true}, Case{4084, 11, false, false}}) {
    const std::vector<uint8_t> bytes = bpb_disk(c.clusters, c.fat_sectors);
    MemorySource source(bytes);
    Disk disk;
    const auto volumes = volumes_of(bytes, disk, source);
    ASSERT_EQ(volumes.size(), c.found ? 1u : 0u) << c.clusters;
    if (!c.found) continue;
    EXPECT_EQ(volumes[0].clusters, c.clusters);
    EXPECT_EQ(volumes[0].fat16, c.fat16);
    EXPECT_EQ(volumes[0].data_offset, (1 + c.fat_sectors + 1) * kSector);
  }
}

TEST(Pc98Fat, BootSectorCopiesInsideAVolumeAreIgnored) {
  std::vector<uint8_t> bytes = test::tiny_fat12_volume();
  const std::vector<uint8_t> volume = bytes;
  bytes.resize(3 * volume.size(), 0);
  // Sector 42 of the first volume's 64: the search has to jump over a volume it has found instead
  // of testing its inside.
  std::memcpy(&bytes[cluster_at(40)], volume.data(), kSector);          // a copy in the data area
  std::memcpy(&bytes[2 * volume.size()], volume.data(), volume.size());  // a second volume
  MemorySource source(bytes);
  Disk disk;
  const auto volumes = volumes_of(bytes, disk, source);
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(volumes[0].offset, 0u);
  EXPECT_EQ(volumes[1].offset, 2 * volume.size());
}

TEST(Pc98Fat, ChainsStopAtLoopsAndBadClusters) {
  std::vector<uint8_t> bytes = test::tiny_fat12_volume();
  set_fat(bytes, 5, 4);  // ZOLTA.EXE: 4 -> 5 -> 4
  MemorySource source(bytes);
  Disk disk;
  const auto volumes = volumes_of(bytes, disk, source);
  ASSERT_EQ(volumes.size(), 1u);
  std::vector<uint8_t> out;
  // 2000 bytes need four clusters, so the chain comes back to cluster 4 and fails.
  EXPECT_FALSE(volumes[0].read_chain(4, 2000, out));
  EXPECT_TRUE(volumes[0].read_chain(4, 1024, out));  // the limit comes before the loop
  EXPECT_EQ(out.size(), 1024u);
  EXPECT_TRUE(volumes[0].read_chain(6, 2000, out));  // ends early: the caller compares sizes
  EXPECT_EQ(out.size(), 512u);
  EXPECT_FALSE(volumes[0].read_chain(1, 10, out));
  // 64 sectors less the 4 before the data leave 60 clusters, numbered 2 to 61.
  EXPECT_FALSE(volumes[0].read_chain(62, 10, out));
  // The FAT entry of 61 is 0, but 10 bytes fit in the first cluster and the link isn't followed.
  EXPECT_TRUE(volumes[0].read_chain(61, 10, out));
}

std::string refusal(const std::vector<uint8_t>& bytes) {
  std::string error;
  EXPECT_FALSE(Pc98Files::open_image(bytes, "t.hdm", error));
  return error;
}

// A failure is recorded but an empty optional still comes back, so callers assert before using it.
std::optional<Pc98Files> open(const std::vector<uint8_t>& bytes) {
  std::string error;
  auto files = Pc98Files::open_image(bytes, "t.hdm", error);
  EXPECT_TRUE(files) << error;
  return files;
}

bool listed(const Pc98Files& files, const std::string& path) {
  return std::any_of(files.images.begin(), files.images.end(),
                     [&](const Pc98Files::ImageEntry& e) { return e.path == path; });
}

TEST(Pc98Fat, TheTinyVolumeReadsBack) {
  const auto files = open(test::tiny_fat12_volume());
  ASSERT_TRUE(files);
  EXPECT_EQ(files->source, "t.hdm: raw floppy image, FAT12 volume at 0x0, \\ZOLTA98");
  // The names are sorted (in the folder ZOLTA.EXE comes first) and leave out the subfolder SUB.
  EXPECT_EQ(files->names, (std::vector<std::string>{"TITLE.PIC", "ZOLTA.EXE"}));
  const auto exe = files->read("zolta.exe");
  ASSERT_TRUE(exe);
  // 700 bytes span two clusters; the rest of the second is cut off by the size in the entry.
  ASSERT_EQ(exe->size(), test::kTinyExeSize);
  for (size_t k = 0; k < exe->size(); ++k) ASSERT_EQ((*exe)[k], test::tiny_exe_byte(k));
  EXPECT_EQ(files->index("TITLE.PIC"), 0);
  EXPECT_EQ(files->index("DASH.PIC"), -1);
  EXPECT_FALSE(files->read("DASH.PIC"));
  ASSERT_EQ(files->images.size(), 5u);  // ZOLTA98, README.TXT and the three entries of ZOLTA98
  EXPECT_TRUE(listed(*files, "ZOLTA98\\SUB"));
  // Both root entries come before the contents of ZOLTA98: the walk goes level by level.
  EXPECT_EQ(files->images[0].path, "ZOLTA98");
  EXPECT_TRUE(files->images[0].directory);
  EXPECT_EQ(files->images[1].path, "README.TXT");
  EXPECT_EQ(files->images[1].size, 5u);
}

TEST(Pc98Fat, DamagedFoldersAndFiles) {
  std::vector<uint8_t> bytes = test::tiny_fat12_volume();
  set_fat(bytes, 2, 2);  // the game's folder loops on itself: skipped
  EXPECT_EQ(refusal(bytes), "t.hdm: no ZOLTA.EXE on the disk");

  bytes = test::tiny_fat12_volume();
  // Only 512 of the 700 bytes can be reached. For ZOLTA.EXE this refuses the image, while other
  // damaged files are skipped and counted.
  set_fat(bytes, 4, 0);  // ZOLTA.EXE's chain points at a free cluster
  EXPECT_EQ(refusal(bytes), "t.hdm: ZOLTA.EXE is damaged on the disk");

  bytes = test::tiny_fat12_volume();
  put32(bytes, kGameDir + 96 + 28, 1000);  // TITLE.PIC longer than its one cluster
  put_dir_entry(bytes, kGameDir + 160, "HUGE", "DAT", 0x20, 3, 20000000);
  // Size 0 with cluster 0 is a valid empty file, so it isn't among the two skipped.
  put_dir_entry(bytes, kGameDir + 192, "EMPTY", "", 0x20, 0, 0);
  auto files = open(bytes);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->source, "t.hdm: raw floppy image, FAT12 volume at 0x0, \\ZOLTA98 (2 unreadable file(s) skipped)");
  EXPECT_EQ(files->names, (std::vector<std::string>{"EMPTY", "ZOLTA.EXE"}));
  EXPECT_EQ(files->read("EMPTY"), std::vector<uint8_t>{});
}

TEST(Pc98Fat, EntriesThatAreSkipped) {
  std::vector<uint8_t> bytes = test::tiny_fat12_volume();
  uint8_t* e = &bytes[kGameDir + 160];
  put_dir_entry(bytes, kGameDir + 160, "GONE", "PIC", 0x20, 3, 5);
  // Set after put_dir_entry, which writes the first name byte itself.
  e[0] = 0xE5;                                                       // deleted
  put_dir_entry(bytes, kGameDir + 192, "LONG", "PIC", 0x0F, 3, 5);  // long-name piece
  put_dir_entry(bytes, kGameDir + 224, "A/B", "PIC", 0x20, 3, 5);   // a slash in the name
  // The literal is split because "\x01C" would be read as the single character 0x1C.
  put_dir_entry(bytes, kGameDir + 256, "X", "P\x01" "C", 0x20, 3, 5);
  put_dir_entry(bytes, kGameDir + 288, "\x05SC", "PIC", 0x20, 3, 5);  // 0x05 stands for 0xE5
  put_dir_entry(bytes, kGameDir + 320, "Title", "pic", 0x20, 3, 5);   // same name but for case
  // The slot at 352 is still zero, and a zero first byte ends the folder.
  put_dir_entry(bytes, kGameDir + 384, "AFTER", "END", 0x20, 3, 5);   // behind the end marker
  auto files = open(bytes);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->names, (std::vector<std::string>{"TITLE.PIC", "ZOLTA.EXE", "\xE5SC.PIC"}));
  // 300 bytes and not 5: the first of two names that differ in case is kept.
  EXPECT_EQ(files->read("title.PIC")->size(), test::kTinyPicSize);
  EXPECT_FALSE(listed(*files, "ZOLTA98\\AFTER.END"));
}

TEST(Pc98Fat, FirstZoltaExeWinsAndFolderLoopsEnd) {
  std::vector<uint8_t> bytes = test::tiny_fat12_volume();
  // SUB holds another ZOLTA.EXE and a folder entry pointing back at ZOLTA98.
  put_dir_entry(bytes, cluster_at(7) + 64, "ZOLTA", "EXE", 0x20, 3, 5);
  // Cluster 2 is ZOLTA98 itself. The entry is listed, but the folder isn't entered a second time.
  put_dir_entry(bytes, cluster_at(7) + 96, "LOOP", "", 0x10, 2, 0);
  auto files = open(bytes);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->read("ZOLTA.EXE")->size(), test::kTinyExeSize);
  EXPECT_TRUE(listed(*files, "ZOLTA98\\SUB\\LOOP"));
  EXPECT_FALSE(listed(*files, "ZOLTA98\\SUB\\LOOP\\ZOLTA.EXE"));

  // One in the root is found before the deeper one.
  put_dir_entry(bytes, kRoot + 96, "ZOLTA", "EXE", 0x20, 3, 5);
  // The first free root slot, after the label, ZOLTA98 and README.TXT; cluster 3 holds "hello".
  files = open(bytes);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->source, "t.hdm: raw floppy image, FAT12 volume at 0x0, \\");
  EXPECT_EQ(files->names, (std::vector<std::string>{"README.TXT", "ZOLTA.EXE"}));
  EXPECT_EQ(files->read("ZOLTA.EXE"), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
}

TEST(Pc98Fat, FoldersAreWalkedSixteenLevelsDeep) {
  // SUB (depth 2) starts a chain of nested folders "D" in clusters 8 to 30.
  std::vector<uint8_t> bytes = test::tiny_fat12_volume();
  put_dir_entry(bytes, cluster_at(7) + 64, "D", "", 0x10, 8, 0);
  for (uint32_t c = 8; c <= 30; ++c) {
    // Marks a one-cluster folder; a 0 left here would mean a free cluster and a damaged folder.
    set_fat(bytes, c, 0xFFF);
    put_dir_entry(bytes, cluster_at(c), "D", "", 0x10, c + 1, 0);
  }
  const auto files = open(bytes);
  ASSERT_TRUE(files);
  size_t deepest = 0;
  for (const auto& entry : files->images) {
    deepest = std::max<size_t>(deepest, 1 + std::count(entry.path.begin(), entry.path.end(), '\\'));
  }
  // The folder in cluster c has depth c - 5, so cluster 20 is the last one read and its entry has
  // depth 16. The chain goes on to cluster 30, so it is the limit that stops the walk.
  EXPECT_EQ(deepest, 16u);  // folders of depth 15 are listed, their subfolders are not
}

}  // namespace
}  // namespace zolta::assets::pc98
