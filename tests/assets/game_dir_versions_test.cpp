#include <gtest/gtest.h>

#include <cstdio>

#include "assets/game_versions.h"
#include "assets/paths.h"
#include "game_dir_test_util.h"
#include "pc98_image_kit.h"

namespace zolta {
namespace {

namespace fs = std::filesystem;

// The tiny PC-98 floppy in an FDI container; without pictures when `pictures` is false.
std::vector<uint8_t> pc98_floppy(bool pictures = true) {
  std::vector<uint8_t> volume = test::tiny_fat12_volume();
  if (!pictures) std::memcpy(&volume[(4 + 2 - 2) * 512 + 96 + 8], "PCX", 3);
  return test::wrap_fdi(volume, {512, 2, 8});
}

TEST(GameVersionsScan, DosFilesInASubfolder) {
  test::TempDir tmp;
  test::make_dos_folder(tmp / "dos/ZOLTA");
  const GameVersions v = scan_game_folder(tmp.path());
  EXPECT_EQ(v.folder, tmp.path());
  EXPECT_EQ(v.dos, tmp / "dos/ZOLTA");
  EXPECT_TRUE(v.missing.empty());
  EXPECT_FALSE(v.pc98);  // the DOS folder has ZOLTA.EXE but no pictures
  EXPECT_FALSE(v.mac);
  EXPECT_TRUE(v.pc98_brief.empty());
  EXPECT_TRUE(v.mac_brief.empty());
}

TEST(GameVersionsScan, MostCompleteSubfolderGivesTheMissingList) {
  test::TempDir tmp;
  test::make_dos_folder(tmp / "a", {"CRASH0.BIN", "LOSER1.BIN", "ZX.BIN"});
  test::make_dos_folder(tmp / "b", {"WINNER.BIN"});
  test::make_dos_folder(tmp / "c", {"TITLE.BIN"});  // as complete as b, but later
  const GameVersions v = scan_game_folder(tmp.path());
  EXPECT_FALSE(v.dos);
  EXPECT_EQ(v.missing, (std::vector<std::string_view>{"WINNER.BIN"}));
}

TEST(GameVersionsScan, DepthAndFolderBounds) {
  test::TempDir tmp;
  test::make_dos_folder(tmp / "deep/a/b/c/d");  // four levels below: never scanned
  EXPECT_FALSE(scan_game_folder(tmp / "deep").dos);
  EXPECT_EQ(scan_game_folder(tmp / "deep/a").dos, tmp / "deep/a/b/c/d");

  test::make_dos_folder(tmp / "dots/.hidden");  // dot folders are not entered
  EXPECT_FALSE(scan_game_folder(tmp / "dots").dos);

  // 100 subfolders: the candidate and the first 63 in sorted order are scanned.
  for (int i = 0; i < 100; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "d%03d", i);
    fs::create_directories(tmp / "many" / name);
  }
  test::make_dos_folder(tmp / "many/d063");
  EXPECT_FALSE(scan_game_folder(tmp / "many").dos);
  test::make_dos_folder(tmp / "many/d062", {"ZX.BIN"});
  EXPECT_EQ(scan_game_folder(tmp / "many").missing, (std::vector<std::string_view>{"ZX.BIN"}));
  test::make_dos_folder(tmp / "many/d062");
  EXPECT_EQ(scan_game_folder(tmp / "many").dos, tmp / "many/d062");
}

TEST(GameVersionsScan, Pc98ImageWithCapitalExtensionInASubfolder) {
  test::TempDir tmp;
  test::make_dos_folder(tmp.path());
  // The PC-98 reader opens a folder's ranked images itself: the folder is the version.
  test::write_file(tmp / "pc98/nopics.fdi", pc98_floppy(false));
  test::write_file(tmp / "pc98/ZOLTA98.FDI", pc98_floppy());
  GameVersions v = scan_game_folder(tmp.path());
  EXPECT_EQ(v.dos, tmp.path());
  EXPECT_EQ(v.pc98, tmp / "pc98");
  EXPECT_EQ(v.pc98_brief, "ZOLTA98.FDI: FDI floppy");
  std::string error;
  auto files = open_pc98(v, error);
  ASSERT_TRUE(files) << error;
  EXPECT_TRUE(files->contains("TITLE.PIC"));

  // An extension that only the scan knows: the image itself is the version.
  fs::remove_all(tmp / "pc98");
  test::write_file(tmp / "sub/deeper/ZOLTA98.DIM", pc98_floppy());
  v = scan_game_folder(tmp.path());
  EXPECT_EQ(v.pc98, tmp / "sub/deeper/ZOLTA98.DIM");
  EXPECT_EQ(v.pc98_brief, "ZOLTA98.DIM: FDI floppy");
  files = open_pc98(v, error);
  ASSERT_TRUE(files) << error;
  EXPECT_EQ(files->read("zolta.exe")->size(), test::kTinyExeSize);
}

TEST(GameVersionsScan, Pc98ImageWithoutPicturesIsNotTaken) {
  test::TempDir tmp;
  test::write_file(tmp / "sub/ZOLTA98.FDI", pc98_floppy(false));
  const GameVersions v = scan_game_folder(tmp.path());
  EXPECT_FALSE(v.pc98);
  std::string error;
  EXPECT_FALSE(open_pc98(v, error));
  EXPECT_EQ(error, "the PC-98 version wasn't found");
}

TEST(GameVersionsScan, Pc98FilesInAFolder) {
  test::TempDir tmp;
  test::write_text(tmp / "PC98/ZOLTA.EXE", "MZ pc98");
  test::write_text(tmp / "PC98/title.pic", "pixels");
  const GameVersions v = scan_game_folder(tmp.path());
  EXPECT_EQ(v.pc98, tmp / "PC98");
  EXPECT_EQ(v.pc98_brief, "files");
  std::string error;
  const auto files = open_pc98(v, error);
  ASSERT_TRUE(files) << error;
  EXPECT_EQ(files->read("TITLE.PIC"), (std::vector<uint8_t>{'p', 'i', 'x', 'e', 'l', 's'}));

  fs::remove_all(tmp / "PC98");  // vanished since the scan: the folder opener's reason
  EXPECT_FALSE(open_pc98(v, error));
  EXPECT_EQ(error, "no PC-98 folder at " + path_to_utf8(tmp / "PC98"));
}

TEST(GameVersionsScan, UnlistableFolderHoldsNothing) {
  test::TempDir tmp;
  const GameVersions v = scan_game_folder(tmp / "missing");
  EXPECT_FALSE(v.dos);
  EXPECT_EQ(v.missing.size(), kRequiredGameFiles.size());
  EXPECT_FALSE(v.pc98);
  EXPECT_FALSE(v.mac);
  EXPECT_TRUE(open_mac(v).files.empty());
}

}  // namespace
}  // namespace zolta
