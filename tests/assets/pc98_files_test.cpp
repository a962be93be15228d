// The PC-98 file set from folders: plain files, disk images in rank order, subfolders.
#include <gtest/gtest.h>

#include "assets/paths.h"
#include "assets/byte_source.h"
#include "assets/pc98_files.h"
#include "game_dir_test_util.h"
#include "pc98_image_kit.h"
#include "support/hostile_files.h"

namespace zolta::assets {
namespace {

namespace fs = std::filesystem;

// Opens file sets from real temporary folders and checks where the files come from: the folder
// itself, a disk image in it, or a subfolder one level down. A ZOLTA.EXE in the folder wins over
// images, and images are tried by rank until one opens, with the refusals joined into one error.
// This helper supplies an image that opens: the tiny volume behind an FDI header with matching
// geometry. The last tests cover paths that can't be read as ordinary files.
std::vector<uint8_t> tiny_image() { return test::wrap_fdi(test::tiny_fat12_volume(), {512, 2, 8}); }

TEST(Pc98Files, PlainFolder) {
  test::TempDir tmp;
  test::write_text(tmp / "zolta.exe", "MZ!");
  test::write_text(tmp / "TITLE.PIC", "pic");
  test::write_file(tmp / "GAME.HDI", tiny_image());  // not opened: the folder has ZOLTA.EXE
  fs::create_directories(tmp / "SUB");
  std::string error;
  const auto files = Pc98Files::open(tmp.path(), error);
  ASSERT_TRUE(files) << error;
  EXPECT_EQ(files->source, path_to_utf8(tmp.path()) + ": files");
  EXPECT_EQ(files->names, (std::vector<std::string>{"GAME.HDI", "TITLE.PIC", "zolta.exe"}));
  // A folder set keeps one path per name and loads no contents; read() goes to the file when
  // called.
  EXPECT_EQ(files->paths.size(), 3u);
  EXPECT_TRUE(files->data.empty());
  EXPECT_TRUE(files->images.empty());
  EXPECT_EQ(files->read("ZOLTA.EXE"), (std::vector<uint8_t>{'M', 'Z', '!'}));
  EXPECT_EQ(files->index("Zolta.Exe"), 2);
  EXPECT_EQ(files->index("ZOLTA.EX"), -1);

  fs::remove(tmp / "TITLE.PIC");  // gone since the set was made
  // The 1 is a marker: a failed read must leave the caller's buffer as it was.
  std::vector<uint8_t> out{1};
  EXPECT_FALSE(files->read("TITLE.PIC", out));
  EXPECT_EQ(out, std::vector<uint8_t>{1});
}

TEST(Pc98Files, ImagesAreTriedInRankOrder) {
  test::TempDir tmp;
  // By name GAME.D88 would come first, but hdi has rank 0 and d88 rank 4, so the errors below
  // start with the HDI.
  test::write_file(tmp / "GAME.D88", std::vector<uint8_t>(10, 0));
  test::write_file(tmp / "GAME.HDI", std::vector<uint8_t>(20, 0));
  test::write_text(tmp / "notes.txt", "x");
  std::string error;
  EXPECT_FALSE(Pc98Files::open(tmp.path(), error));
  EXPECT_EQ(error,
            "GAME.HDI: raw floppy image without a FAT file system; "
            "GAME.D88: raw floppy image without a FAT file system");

  // The HDI still fails, so the next image gets its turn. Its bytes are an FDI, and they decide
  // the kind despite the .d88 name.
  test::write_file(tmp / "GAME.D88", tiny_image());
  const auto files = Pc98Files::open(tmp.path(), error);
  ASSERT_TRUE(files) << error;
  EXPECT_EQ(files->source.substr(0, files->source.find(',')), "GAME.D88: FDI floppy");
}

TEST(Pc98Files, SubfoldersOneLevelDown) {
  test::TempDir tmp;
  test::write_text(tmp / "a/b/ZOLTA.EXE", "deep");
  fs::create_directories(tmp / "empty");
  std::string error;
  // ZOLTA.EXE lies two levels below tmp, one too many; opened from "a" it is one level down.
  EXPECT_FALSE(Pc98Files::open(tmp.path(), error));
  EXPECT_EQ(error, "no ZOLTA.EXE or disk image in " + path_to_utf8(tmp.path()));
  const auto files = Pc98Files::open(tmp / "a", error);
  ASSERT_TRUE(files) << error;
  EXPECT_EQ(files->source, path_to_utf8(tmp / "a/b") + ": files");

  EXPECT_FALSE(Pc98Files::open(tmp / "missing", error));
  EXPECT_EQ(error, "no PC-98 folder at " + path_to_utf8(tmp / "missing"));
}

TEST(Pc98Files, ImageFileRefusals) {
  test::TempDir tmp;
  test::write_file(tmp / "EMPTY.HDI", {});
  std::string error;
  EXPECT_FALSE(Pc98Files::open_image(tmp / "EMPTY.HDI", error));
  EXPECT_EQ(error, "EMPTY.HDI: not a disk image (size)");
  EXPECT_FALSE(Pc98Files::open_image(tmp / "NONE.HDI", error));
  EXPECT_EQ(error, "NONE.HDI: can't read the file");
  fs::create_directories(tmp / "DIR.HDI");
  EXPECT_FALSE(Pc98Files::open_image(tmp / "DIR.HDI", error));
  // Only the prefix is compared, as the reason for a folder can differ between systems.
  EXPECT_EQ(error.rfind("DIR.HDI: ", 0), 0u) << error;
}

// A FIFO, a device, a folder or an image far too large: refused at once with the reason; a
// file of a folder set replaced by one since reads as nothing.
TEST(Pc98Files, WhatIsNoImageOrFileIsRefusedAtOnce) {
  test::TempDir tmp;
  test::write_text(tmp / "set" / "ZOLTA.EXE", "MZ!");
  test::write_text(tmp / "set" / "TITLE.PIC", "pic");
  std::string error;
  // Opened while both files are ordinary, so the set holds a path to TITLE.PIC that the loop then
  // replaces.
  const std::optional<Pc98Files> set = Pc98Files::open(tmp / "set", error);
  ASSERT_TRUE(set) << error;
  for (const testing::Hostile kind : testing::kHostileKinds) {
    SCOPED_TRACE(testing::hostile_name(kind));
    testing::make_hostile(tmp / "GAME.HDI", kind, kDiskImageLimit + 1);
    // One byte over 16 MiB, for the oversized kind; the image above gets one byte over its own
    // limit.
    testing::make_hostile(tmp / "set" / "TITLE.PIC", kind, (16 << 20) + 1);
    // Runs in a child because opening a FIFO can block for good; an empty result then fails the
    // test instead of hanging it.
    const std::optional<std::string> said = testing::in_child([&] {
      std::string why;
      const bool image = Pc98Files::open_image(tmp / "GAME.HDI", why).has_value();
      std::vector<uint8_t> out{1};
      const bool file = set->read("TITLE.PIC", out);
      return (image ? std::string("an image") : why) + "; " + (file ? "read" : "unread " + std::to_string(out.size()));
    });
    ASSERT_TRUE(said) << "blocked, or read without end";
    const std::string image_error = kind == testing::Hostile::oversized
                                        ? "GAME.HDI: not a disk image (size)"
                                        : "GAME.HDI: can't read the file (" + testing::hostile_reason(kind, "") + ")";
    // "unread 1" means the read failed and the buffer still holds its one marker byte.
    EXPECT_EQ(*said, image_error + "; unread 1");
  }
}

}  // namespace
}  // namespace zolta::assets
