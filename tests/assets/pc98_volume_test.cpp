// FAT volumes made by dosfstools and mtools, read back through every container.
#include <gtest/gtest.h>

#include "assets/pc98_files.h"
#include "pc98_tool_images.h"

namespace zolta::assets {
namespace {

using test::FloppyGeometry;

void expect_game_files(const Pc98Files& files) {
  std::vector<std::string> names;
  for (const auto& [name, size] : test::ToolVolumes::game_files()) {
    names.push_back(name);
    const auto bytes = files.read(name);
    ASSERT_TRUE(bytes) << name;
    EXPECT_EQ(*bytes, test::file_content(name, size)) << name;
  }
  EXPECT_EQ(files.names, names);  // sorted by name, folders left out
  EXPECT_TRUE(files.paths.empty());
  EXPECT_FALSE(files.images.empty());
}

struct Wrapped {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string source;
};

// Opens the wrapped image and checks its description and the game's files.
std::optional<Pc98Files> open_wrapped(const Wrapped& image) {
  std::string error;
  auto files = Pc98Files::open_image(image.bytes, image.name, error);
  EXPECT_TRUE(files) << error;
  if (!files) return files;
  EXPECT_EQ(files->source, image.source);
  expect_game_files(*files);
  return files;
}

TEST(Pc98Volumes, FloppyInEveryContainer) {
  test::TempDir tmp;
  test::ToolVolumes tools(tmp);
  const std::vector<uint8_t> flat = tools.floppy();
  ASSERT_EQ(flat.size(), 1261568u);
  const FloppyGeometry g{1024, 2, 8};
  const std::string tail = ", FAT12 volume at 0x0, \\ZOLTA98";
  const std::vector<Wrapped> images = {
      {"GAME.NFD", test::wrap_nfd(flat, g), "GAME.NFD: NFD floppy" + tail},
      {"game.d88", test::wrap_d88(flat, g), "game.d88: D88 floppy" + tail},
      {"GAME.FDI", test::wrap_fdi(flat, g), "GAME.FDI: FDI floppy" + tail},
      {"game.img", test::wrap_fdi(flat, g), "game.img: FDI floppy" + tail},  // sizes agree
      {"GAME.HDM", flat, "GAME.HDM: raw floppy image" + tail},
  };
  for (const Wrapped& image : images) {
    SCOPED_TRACE(image.name);
    const auto files = open_wrapped(image);
    ASSERT_TRUE(files);
    // The listing names every file and folder with its path inside the volume.
    auto listed = [&](const std::string& path) {
      return std::any_of(files->images.begin(), files->images.end(),
                         [&](const Pc98Files::ImageEntry& e) { return e.path == path; });
    };
    EXPECT_TRUE(listed("OTHER.TXT"));
    EXPECT_TRUE(listed("ZOLTA98"));
    EXPECT_TRUE(listed("ZOLTA98\\TITLE.PIC"));
  }

  // The same image from a file on disk.
  test::write_file(tmp / "disk/GAME.D88", images[1].bytes);
  std::string error;
  const auto files = Pc98Files::open_image(tmp / "disk/GAME.D88", error);
  ASSERT_TRUE(files) << error;
  expect_game_files(*files);
}

TEST(Pc98Volumes, TwoHdFloppyWithoutABootSector) {
  test::TempDir tmp;
  test::ToolVolumes tools(tmp);
  std::vector<uint8_t> flat = tools.floppy();
  std::fill(flat.begin(), flat.begin() + 64, 0);
  std::string error;
  const auto files = Pc98Files::open_image(test::wrap_d88(flat, {1024, 2, 8}), "nobpb.d88", error);
  ASSERT_TRUE(files) << error;
  expect_game_files(*files);

  flat[1024] = 0xF9;  // the FAT no longer starts with the 2HD media byte
  EXPECT_FALSE(Pc98Files::open_image(test::wrap_d88(flat, {1024, 2, 8}), "nobpb.d88", error));
  EXPECT_EQ(error, "nobpb.d88: D88 floppy without a FAT file system");
}

TEST(Pc98Volumes, PartitionedHardDiskInEveryContainer) {
  test::TempDir tmp;
  test::ToolVolumes tools(tmp);
  const std::vector<uint8_t> decoy = tools.decoy_partition();
  const std::vector<uint8_t> game = tools.game_partition();
  const FloppyGeometry at512{512, 8, 17};
  const std::vector<uint8_t> disk = test::hard_disk(decoy, game, at512);
  const std::string tail = ", FAT16 volume at 0x4A6000, \\GAME\\ZOLTA98";
  const std::vector<Wrapped> images = {
      {"GAME.NHD", test::wrap_nhd(disk, at512), "GAME.NHD: NHD hard disk" + tail},
      {"GAME.HDI", test::wrap_fdi(disk, at512), "GAME.HDI: HDI hard disk" + tail},
      {"GAME.THD", test::wrap_thd(test::hard_disk(decoy, game, {256, 8, 33})), "GAME.THD: THD hard disk" + tail},
      // A raw dump: the sector size comes from the first partition (0x8800 / 68 hidden sectors).
      {"GAME.HDD", disk, "GAME.HDD: raw hard disk image" + tail},
  };
  for (const Wrapped& image : images) {
    SCOPED_TRACE(image.name);
    const auto files = open_wrapped(image);
    ASSERT_TRUE(files);
    // Both volumes are listed, the decoy (lower offset) first.
    ASSERT_FALSE(files->images.empty());
    EXPECT_EQ(files->images.front().volume, 0);
    EXPECT_EQ(files->images.back().volume, 1);
  }
}

}  // namespace
}  // namespace zolta::assets
