// The version scan's Macintosh pass: a collection that holds the game's data file.
#include <gtest/gtest.h>

#include "assets/game_versions.h"
#include "assets/mac_files.h"
#include "game_dir_test_util.h"
#include "support/process.h"

namespace zolta {
namespace {

namespace fs = std::filesystem;

void be16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  be16(b, at, v >> 16);
  be16(b, at + 2, v & 0xFFFF);
}

// A resource fork with one resource of the given type, id 128 and no name.
std::vector<uint8_t> resource_fork(const char (&type)[5], const std::vector<uint8_t>& data) {
  const uint32_t data_at = 256;
  const uint32_t data_length = 4 + static_cast<uint32_t>(data.size());
  const uint32_t map_at = data_at + data_length;
  const uint32_t map_length = 28 + 2 + 8 + 12;
  std::vector<uint8_t> b(map_at + map_length, 0);
  be32(b, 0, data_at);
  be32(b, 4, map_at);
  be32(b, 8, data_length);
  be32(b, 12, map_length);
  be32(b, data_at, static_cast<uint32_t>(data.size()));
  std::copy(data.begin(), data.end(), b.begin() + data_at + 4);
  const size_t map = map_at;
  be16(b, map + 24, 28);          // type list
  be16(b, map + 26, map_length);  // name list (empty)
  be16(b, map + 28, 0);           // one type
  for (size_t i = 0; i < 4; ++i) b[map + 30 + i] = static_cast<uint8_t>(type[i]);
  be16(b, map + 34, 0);       // one resource
  be16(b, map + 36, 2 + 8);   // its reference, from the type list
  be16(b, map + 38, 128);     // id
  be16(b, map + 40, 0xFFFF);  // no name
  return b;
}

std::vector<uint8_t> instrument() {
  std::vector<uint8_t> inst(8 + 64, 0x80);
  std::fill(inst.begin(), inst.begin() + 8, 0);
  return inst;
}

TEST(GameVersionsMac, DataFileFoundByName) {
  test::TempDir tmp;
  test::write_text(tmp / "Mac/ZOLTA!.Data", "data fork");
  test::write_file(tmp / "Mac/ZOLTA!.Data.rsrc", resource_fork("INST", instrument()));
  const GameVersions v = scan_game_folder(tmp.path());
  ASSERT_EQ(v.mac, tmp / "Mac");
  const assets::MacFiles files = open_mac(v);
  const assets::MacFile* data = files.find("ZOLTA!.Data");
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(v.mac_brief.empty());
  EXPECT_EQ(v.mac_brief, data->origin);
  EXPECT_FALSE(v.pc98);
}

TEST(GameVersionsMac, DataRecognisedWithoutItsName) {
  test::TempDir tmp;
  test::write_file(tmp / "Sounds.rsrc", resource_fork("INST", instrument()));
  test::write_file(tmp / "sub/Other.rsrc", resource_fork("snd ", {0, 1}));
  const GameVersions v = scan_game_folder(tmp.path());
  EXPECT_EQ(v.mac, tmp.path());  // the subfolder alone has no instrument
  EXPECT_EQ(v.mac_brief, "Macintosh files");
}

TEST(GameVersionsMac, NotLookedForWhereThePc98VersionWasJustFound) {
  test::TempDir tmp;
  test::write_text(tmp / "both/ZOLTA.EXE", "MZ pc98");
  test::write_text(tmp / "both/TITLE.PIC", "pixels");
  test::write_file(tmp / "both/Sounds.rsrc", resource_fork("INST", instrument()));
  const GameVersions v = scan_game_folder(tmp.path());
  EXPECT_EQ(v.pc98, tmp / "both");
  EXPECT_EQ(v.mac, tmp.path());  // found again from the candidate, which comes last
}


// Large resource forks that hold no instruments (sparse here) are passed over from their
// header and type list; the one with instruments is still found after them.
TEST(GameVersionsMac, LargeForksWithoutInstrumentsAreNotReadWhole) {
  test::TempDir tmp;
  for (int i = 0; i < 4; ++i) {
    const fs::path fork = tmp / ("Big" + std::to_string(i) + ".rsrc");
    test::write_file(fork, resource_fork("snd ", {0, 1}));
    fs::resize_file(fork, 100 << 20);
  }
  test::write_file(tmp / "Sounds.rsrc", resource_fork("INST", instrument()));
  const uint64_t before = testing::own_io_count("rchar:");
  const GameVersions v = scan_game_folder(tmp.path());
  EXPECT_LT(testing::own_io_count("rchar:") - before, uint64_t{8} << 20);
  EXPECT_EQ(v.mac, tmp.path());
}


// A large tree picked as the game folder (a home folder, say) is gone through about once:
// the scans of the listed folders share one limit, instead of each going again through
// everything below it. Here 63 listed folders each lead to the same 2,000 files.
TEST(GameVersionsMac, ALargeTreeIsGoneThroughAboutOnce) {
  test::TempDir tmp;
  const fs::path pool = tmp / "pool";
  fs::create_directories(pool);
  for (int i = 0; i < 2000; ++i) test::write_text(pool / ("f" + std::to_string(i)), "x");
  const fs::path picked = tmp / "picked";
  for (int i = 0; i < 63; ++i) {
    const fs::path folder = picked / ("a" + std::to_string(100 + i));
    fs::create_directories(folder);
    fs::create_directory_symlink(pool, folder / "p");
  }
  uint64_t at = testing::own_io_count("syscr:");
  const assets::MacFiles once = assets::MacFiles::open(pool);
  const uint64_t one_pass = testing::own_io_count("syscr:") - at;
  ASSERT_EQ(once.files.size(), 2000u);

  at = testing::own_io_count("syscr:");
  const GameVersions v = scan_game_folder(picked);
  const uint64_t search = testing::own_io_count("syscr:") - at;
  EXPECT_FALSE(v.mac);
  // 50,000 entries at most in all, 25 passes over the pool; each folder alone would be 88.
  EXPECT_LT(search, 40 * one_pass) << "one pass " << one_pass;
}

}  // namespace
}  // namespace zolta
