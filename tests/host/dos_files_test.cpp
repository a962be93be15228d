// DOS files: lookup without case, copy-on-write into the save folder, handles,
// reads, writes, seeks, names that must never leave the two folders, a full disk, a
// save folder that refuses, a kill mid-save and what isn't a regular file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "host/host_file.h"
#include "tests/host/machine_rig.h"
#include "support/file_size_limit.h"
#include "support/scratch_mount.h"

namespace zolta::host::testing {
namespace {

namespace fs = std::filesystem;

struct FileRig {
  TempDir tmp;
  fs::path game = tmp / "game";
  fs::path save = tmp / "save" / "nested";
  ServiceRig rig{Dos::Paths{game, save}};

  FileRig() {
    fs::create_directories(game);
    write_text(game / "CARS.DAT", "0123456789");
  }
  // AH=3Dh/3Ch on a name; the handle, or -1 with the error code in err.
  int open(const std::string& name, uint16_t ax, uint16_t* err = nullptr) {
    rig.frame();
    rig.name_at_ds_dx(name);
    rig.int21(ax);
    if (rig.carry()) {
      if (err) *err = rig.cpu.regs.ax;
      return -1;
    }
    return rig.cpu.regs.ax;
  }
  uint16_t call(uint16_t ax, uint16_t bx, uint16_t cx = 0, uint16_t dx = 0) {
    rig.frame();
    rig.cpu.regs.bx = bx;
    rig.cpu.regs.cx = cx;
    rig.cpu.regs.dx = dx;
    rig.cpu.regs.ds = 0x6000;
    rig.int21(ax);
    return rig.cpu.regs.ax;
  }
  std::string guest_bytes(size_t n) const {
    return std::string(reinterpret_cast<const char*>(&rig.memory.data[0x60000]), n);
  }
  void put_guest_bytes(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) rig.memory.write8(0x60000 + static_cast<uint32_t>(i), text[i]);
  }
  static std::string text_of_start(const fs::path& p, size_t n) {
    std::ifstream file(p, std::ios::binary);
    std::string text(n, '\0');
    file.read(text.data(), static_cast<std::streamsize>(n));
    return text;
  }
  static std::string text_of(const fs::path& p) {
    const auto bytes = read_bytes(p);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST(DosFiles, ReadsComeFromTheGameFolderWritesGoToACopy) {
  FileRig f;
  int h = f.open("c:\\data\\cars.dat", 0x3D00);
  ASSERT_EQ(h, 5);
  EXPECT_EQ(f.call(0x3F00, h, 4), 4);
  EXPECT_EQ(f.guest_bytes(4), "0123");
  EXPECT_FALSE(fs::exists(f.save));
  f.call(0x3E00, h);
  EXPECT_FALSE(f.rig.carry());

  h = f.open("Cars.Dat", 0x3D02);
  ASSERT_GE(h, 5);
  f.put_guest_bytes("AB");
  EXPECT_EQ(f.call(0x4000, h, 2), 2);
  EXPECT_FALSE(fs::exists(f.save / "CARS.DAT")) << "written beside, in its place at the close";
  f.call(0x3E00, h);
  EXPECT_FALSE(f.rig.carry());
  EXPECT_EQ(FileRig::text_of(f.save / "CARS.DAT"), "AB23456789");
  EXPECT_EQ(FileRig::text_of(f.game / "CARS.DAT"), "0123456789");

  h = f.open("CARS.DAT", 0x3D00);  // later reads see the saved copy
  EXPECT_EQ(f.call(0x3F00, h, 100), 10);
  EXPECT_EQ(f.guest_bytes(3), "AB2");
  EXPECT_EQ(f.call(0x3F00, h, 100), 0);
  f.call(0x3E00, h);
  EXPECT_EQ(f.rig.logs.back(), "open CARS.DAT");
}

TEST(DosFiles, CreateTruncatesInTheSaveFolderOnly) {
  FileRig f;
  write_text(f.game / "NEW.SAV", "game copy");
  int h = f.open("new.sav", 0x3C00);
  ASSERT_GE(h, 5);
  f.put_guest_bytes("hello");
  f.call(0x4000, h, 5);
  f.call(0x3E00, h);
  EXPECT_EQ(FileRig::text_of(f.save / "NEW.SAV"), "hello");
  EXPECT_EQ(FileRig::text_of(f.game / "NEW.SAV"), "game copy");
  h = f.open("NEW.SAV", 0x3C00);
  f.call(0x3E00, h);
  EXPECT_EQ(fs::file_size(f.save / "NEW.SAV"), 0u);

  uint16_t err = 0;
  EXPECT_EQ(f.open("MISSING.DAT", 0x3D02, &err), -1);
  EXPECT_EQ(err, Dos::kFileNotFound);
  EXPECT_FALSE(fs::exists(f.save / "MISSING.DAT"));
  EXPECT_EQ(f.rig.logs.back(), "open MISSING.DAT (not found)");
}

TEST(DosFiles, HandlesSeeksAndTruncation) {
  FileRig f;
  write_text(f.game / "BIG.DAT", std::string(100, 'x'));
  std::vector<int> handles;
  for (int i = 0; i < 15; ++i) handles.push_back(f.open("BIG.DAT", 0x3D00));
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  uint16_t err = 0;
  EXPECT_EQ(f.open("BIG.DAT", 0x3D00, &err), -1);
  EXPECT_EQ(err, Dos::kTooManyOpenFiles);
  for (int h : handles) f.call(0x3E00, static_cast<uint16_t>(h));
  f.call(0x3E00, 7);
  EXPECT_TRUE(f.rig.carry());
  EXPECT_EQ(f.rig.cpu.regs.ax, Dos::kInvalidHandle);

  const int h = f.open("BIG.DAT", 0x3D02);
  EXPECT_EQ(f.call(0x4202, h, 0xFFFF, 0xFFF6), 90);  // 10 before the end
  EXPECT_EQ(f.rig.cpu.regs.dx, 0);
  EXPECT_EQ(f.call(0x4201, h, 0xFFFF, 0xFFB0), 10);  // 80 back from the current position
  f.call(0x4200, h, 0, 10);
  f.call(0x4200, h, 0xFFFF, 0xFFFF);  // before the start
  EXPECT_TRUE(f.rig.carry());
  EXPECT_EQ(f.rig.cpu.regs.ax, Dos::kInvalidFunction);
  f.call(0x4200, h, 0, 10);
  EXPECT_EQ(f.call(0x4000, h, 0), 0);  // a zero-byte write cuts the file here
  // A read after a write over bytes read before sees the new bytes.
  f.call(0x4200, h, 0, 0);
  EXPECT_EQ(f.call(0x3F00, h, 4), 4);
  f.call(0x4200, h, 0, 1);
  f.put_guest_bytes("AB");
  EXPECT_EQ(f.call(0x4000, h, 2), 2);
  f.call(0x4200, h, 0, 0);
  EXPECT_EQ(f.call(0x3F00, h, 4), 4);
  EXPECT_EQ(f.guest_bytes(4), "xABx");
  f.call(0x3E00, h);
  EXPECT_EQ(fs::file_size(f.save / "BIG.DAT"), 10u);

  EXPECT_EQ(f.call(0x3F00, 0, 10), 0);
  EXPECT_FALSE(f.rig.carry());
  f.call(0x4000, 0, 1);
  EXPECT_TRUE(f.rig.carry());
  EXPECT_EQ(f.rig.cpu.regs.ax, Dos::kInvalidHandle);
  f.put_guest_bytes("hi\n");
  EXPECT_EQ(f.call(0x4000, 1, 3), 3);
  EXPECT_EQ(f.rig.console, "hi\n");
  f.call(0x4200, 3, 0, 0);
  EXPECT_EQ(f.rig.cpu.regs.ax, Dos::kInvalidHandle);
}

TEST(DosFiles, DeleteIsRefusedAndAttributesAreFixed) {
  FileRig f;
  for (int i = 0; i < 2; ++i) {
    f.rig.frame();
    f.rig.name_at_ds_dx("CARS.DAT");
    f.rig.int21(0x4100);
    EXPECT_TRUE(f.rig.carry());
    EXPECT_EQ(f.rig.cpu.regs.ax, Dos::kAccessDenied);
  }
  EXPECT_EQ(std::count(f.rig.logs.begin(), f.rig.logs.end(), "delete refused: CARS.DAT"), 1);
  EXPECT_TRUE(fs::exists(f.game / "CARS.DAT"));

  f.rig.frame();
  f.rig.name_at_ds_dx("cars.dat");
  f.rig.int21(0x4300);
  EXPECT_FALSE(f.rig.carry());
  EXPECT_EQ(f.rig.cpu.regs.cx, 0x0020);
  f.rig.name_at_ds_dx("nothing.dat");
  f.rig.int21(0x4300);
  EXPECT_TRUE(f.rig.carry());
  EXPECT_EQ(f.rig.cpu.regs.ax, Dos::kFileNotFound);
  f.rig.frame();
  f.rig.int21(0x4301);
  EXPECT_FALSE(f.rig.carry());
}

TEST(DosFiles, NamesNeverLeaveTheTwoFolders) {
  FileRig f;
  const fs::path outside = f.tmp / "outside.txt";
  write_text(outside, "secret");
  fs::create_symlink(outside, f.game / "LINK.DAT");
  fs::create_symlink(f.game / "CARS.DAT", f.game / "ALIAS.DAT");  // stays inside: allowed
  fs::create_directories(f.save);
  fs::create_symlink(f.tmp / "planted.txt", f.save / "PLANT.SAV");  // dangling, points out
  fs::create_symlink(f.game / "CARS.DAT", f.save / "INTO.DAT");      // save folder into game folder

  struct Case {
    const char* name;
    uint16_t ax;
    uint16_t error;
  };
  const Case refused[] = {
      {"..", 0x3C00, Dos::kAccessDenied},        {".", 0x3C00, Dos::kAccessDenied},
      {"", 0x3C00, Dos::kAccessDenied},          {"C:\\", 0x3D00, Dos::kFileNotFound},
      {"C:\\GAME\\..", 0x3D02, Dos::kFileNotFound}, {"con", 0x3C00, Dos::kAccessDenied},
      {"NUL.DAT", 0x3D00, Dos::kFileNotFound},   {"COM1", 0x3C00, Dos::kAccessDenied},
      {"lpt9.txt", 0x3C00, Dos::kAccessDenied},  {"LINK.DAT", 0x3D00, Dos::kFileNotFound},
      {"LINK.DAT", 0x3D02, Dos::kFileNotFound},  {"PLANT.SAV", 0x3C00, Dos::kAccessDenied},
      {"INTO.DAT", 0x3D00, Dos::kFileNotFound},  {"\x1b]0;X\x07.SAV", 0x3C00, Dos::kAccessDenied},
      {"A\nB.DAT", 0x3D02, Dos::kFileNotFound},   {"DEL\x7f.SAV", 0x3C00, Dos::kAccessDenied},
  };
  for (const Case& c : refused) {
    uint16_t err = 0;
    EXPECT_EQ(f.open(c.name, c.ax, &err), -1) << c.name;
    EXPECT_EQ(err, c.error) << c.name;
  }
  EXPECT_FALSE(fs::exists(f.tmp / "planted.txt"));
  EXPECT_EQ(FileRig::text_of(outside), "secret");
  EXPECT_EQ(FileRig::text_of(f.game / "CARS.DAT"), "0123456789");
  EXPECT_TRUE(fs::is_directory(f.save));

  const int h = f.open("alias.dat", 0x3D00);
  EXPECT_GE(h, 5);
  EXPECT_EQ(f.call(0x3F00, h, 4), 4);
  EXPECT_EQ(f.guest_bytes(4), "0123");
  // "..\..\x.dat" is just X.DAT, looked up in the folders themselves.
  uint16_t err = 0;
  EXPECT_EQ(f.open("..\\..\\outside.txt", 0x3D00, &err), -1);
  EXPECT_EQ(err, Dos::kFileNotFound);
}

// Files may grow to 64 bytes, as on a disk that fills up: a write tells the game how
// much was stored, a save that doesn't fit leaves the old one whole and its close fails,
// an existing save rewritten within the limit takes its place, a copy that doesn't fit
// leaves nothing behind, and each file is warned about once.
TEST(DosFiles, AFullDiskTellsTheGameWhatItTook) {
  FileRig f;
  std::vector<std::string> warnings;
  f.rig.dos.warn = [&](const std::string& m) { warnings.push_back(m); };
  write_text(f.game / "BIG.DAT", std::string(100, 'g'));
  write_text(f.save / "SAVE.DAT", std::string(50, 'o'));
  write_text(f.save / "KEPT.SAV", std::string(40, 'k'));
  const int made = f.open("SAVE.DAT", 0x3C00);
  const int kept = f.open("KEPT.SAV", 0x3D02);
  ASSERT_GE(made, 5);
  ASSERT_GE(kept, 5);

  auto limit = std::make_unique<zolta::testing::FileSizeLimit>(64);
  ASSERT_TRUE(limit->set());
  f.put_guest_bytes(std::string(100, 'n'));
  const uint16_t first = f.call(0x4000, made, 100);
  const bool first_ok = !f.rig.carry();
  const uint16_t second = f.call(0x4000, made, 10);
  f.put_guest_bytes(std::string(40, 'K'));
  const uint16_t rewritten = f.call(0x4000, kept, 40);
  uint16_t err = 0;
  const int copied = f.open("BIG.DAT", 0x3D02, &err);
  const uint16_t made_closed = f.call(0x3E00, made);
  const bool made_close_failed = f.rig.carry();
  f.call(0x3E00, kept);
  const bool kept_close_failed = f.rig.carry();
  limit.reset();

  EXPECT_EQ(first, 64);
  EXPECT_TRUE(first_ok) << "a short count, as DOS gives on a full disk";
  EXPECT_EQ(second, 0);
  EXPECT_EQ(rewritten, 40);
  EXPECT_EQ(copied, -1);
  EXPECT_EQ(err, Dos::kFileNotFound);
  EXPECT_TRUE(made_close_failed);
  EXPECT_EQ(made_closed, Dos::kWriteFault);
  EXPECT_FALSE(kept_close_failed);
  EXPECT_EQ(FileRig::text_of(f.save / "SAVE.DAT"), std::string(50, 'o')) << "the old save, whole";
  EXPECT_EQ(FileRig::text_of(f.save / "KEPT.SAV"), std::string(40, 'K'));
  EXPECT_FALSE(fs::exists(f.save / "BIG.DAT"));
  EXPECT_EQ(std::distance(fs::directory_iterator(f.save), fs::directory_iterator()), 2) << "no copy left beside";
  const int read = f.open("BIG.DAT", 0x3D00);
  EXPECT_EQ(f.call(0x3F00, read, 200), 100) << "the game's own file, whole";
  EXPECT_EQ(f.call(0x4000, read, 4), 0) << "opened for reading: nothing taken, no save failed";
  const std::string reason = std::error_code(EFBIG, std::generic_category()).message();
  EXPECT_EQ(warnings, (std::vector<std::string>{"Saves: couldn't write " + (f.save / "SAVE.DAT").string() + ": " + reason,
                                                "Saves: couldn't write " + (f.save / "BIG.DAT").string() + ": " + reason}));
}

// The save folder as a disk of 3 files and 1 KB, 300 bytes of it taken by a save of
// an earlier run: a write that doesn't fit is told short (the gap before a write past
// the end counts too), a create past the count is refused as on a full DOS disk, a
// failed save gives its room back, a truncation gives room back, and the player is told
// once.
TEST(DosFiles, TheSaveFolderIsADiskThatFillsUp) {
  FileRig f;
  std::vector<std::string> warnings;
  f.rig.dos.warn = [&](const std::string& m) { warnings.push_back(m); };
  f.rig.dos.save_files_limit = 3;
  f.rig.dos.save_bytes_limit = 1024;
  write_text(f.save / "OLD.SAV", std::string(300, 'o'));
  f.put_guest_bytes(std::string(500, 'n'));

  const int a = f.open("A.SAV", 0x3C00);
  EXPECT_EQ(f.call(0x4000, a, 500), 500);
  const int b = f.open("B.SAV", 0x3C00);
  EXPECT_EQ(f.call(0x4000, b, 500), 224);
  EXPECT_FALSE(f.rig.carry()) << "a short count, as DOS gives on a full disk";
  EXPECT_EQ(f.call(0x4000, b, 10), 0);
  uint16_t err = 0;
  EXPECT_EQ(f.open("C.SAV", 0x3C00, &err), -1);
  EXPECT_EQ(err, Dos::kAccessDenied);
  EXPECT_EQ(f.open("CARS.DAT", 0x3D02, &err), -1) << "a copy into the folder needs a file too";
  EXPECT_EQ(err, Dos::kFileNotFound);
  EXPECT_EQ(f.call(0x3E00, b), Dos::kWriteFault);
  EXPECT_FALSE(fs::exists(f.save / "B.SAV"));
  f.call(0x3E00, a);
  EXPECT_FALSE(f.rig.carry());

  // B's file and bytes came back: 224 bytes of room, the gap of a write at 100 included.
  const int c = f.open("C.SAV", 0x3C00);
  ASSERT_GE(c, 5);
  f.call(0x4200, c, 0, 100);
  EXPECT_EQ(f.call(0x4000, c, 200), 124);
  f.call(0x3E00, c);
  // Rewriting the old save from nothing has its 300 bytes to write in.
  const int old = f.open("OLD.SAV", 0x3C00);
  EXPECT_EQ(f.call(0x4000, old, 500), 500);
  f.call(0x3E00, old);
  EXPECT_FALSE(f.rig.carry());

  EXPECT_EQ(FileRig::text_of(f.save / "OLD.SAV"), std::string(500, 'n'));
  EXPECT_EQ(FileRig::text_of(f.save / "A.SAV"), std::string(500, 'n'));
  EXPECT_FALSE(fs::exists(f.save / "C.SAV"));
  EXPECT_EQ(std::distance(fs::directory_iterator(f.save), fs::directory_iterator()), 2) << "no copy left beside";
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings.at(0).rfind("Saves: the game filled its save folder (3 files, 1 KB)", 0), 0u) << warnings.at(0);
}

// The bytes this process has written so far, by any write call.
uint64_t bytes_written() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  return 0;
}

// A game-folder file bigger than the save folder's room, opened for writing: refused as
// on a full disk before any of it is copied to the player's disk, and again each time.
TEST(DosFiles, AFileTheSaveFolderCantHoldIsntCopiedThere) {
  FileRig f;
  f.rig.dos.save_bytes_limit = 1024;
  constexpr size_t kBig = 1 << 20;
  write_text(f.game / "BIG.DAT", std::string(kBig, 'b'));
  const uint64_t before = bytes_written();
  for (int i = 0; i < 3; ++i) {
    uint16_t err = 0;
    EXPECT_EQ(f.open("BIG.DAT", 0x3D02, &err), -1);
    EXPECT_EQ(err, Dos::kFileNotFound);
  }
  EXPECT_LT(bytes_written() - before, kBig / 4) << "the file was copied before it was refused";
  EXPECT_TRUE(!fs::exists(f.save) || fs::is_empty(f.save)) << "no copy left beside";
  const int small = f.open("CARS.DAT", 0x3D02);
  EXPECT_GE(small, 5) << "a file that fits is still copied";
}

TEST(DosFiles, WithoutASaveFolderNothingIsWritten) {
  TempDir tmp;
  write_text(tmp / "CARS.DAT", "0123456789");
  ServiceRig rig(Dos::Paths{tmp.path(), {}});
  rig.name_at_ds_dx("NEW.SAV");
  rig.int21(0x3C00);
  EXPECT_TRUE(rig.carry());
  EXPECT_EQ(rig.cpu.regs.ax, Dos::kAccessDenied);
  rig.frame();
  rig.name_at_ds_dx("CARS.DAT");
  rig.int21(0x3D02);
  EXPECT_TRUE(rig.carry());
  rig.frame();
  rig.int21(0x3D00);
  EXPECT_FALSE(rig.carry());
  EXPECT_FALSE(fs::exists(fs::current_path() / "NEW.SAV"));
}

// Every handle on a name shares one new copy: a reader opened before the writer and one
// opened after read what was written, the file on disk stays the old one until the last
// writer closes, and unwritten bytes, a seek past the end and a cut come through.
TEST(DosFiles, HandlesOnOneNameShareTheNewCopy) {
  FileRig f;
  write_text(f.save / "TABLE.DAT", "0123456789");
  const int before = f.open("TABLE.DAT", 0x3D00);
  const int writer = f.open("table.dat", 0x3D02);
  const int second = f.open("TABLE.DAT", 0x3D01);
  f.call(0x4200, writer, 0, 1);
  f.put_guest_bytes("AB");
  EXPECT_EQ(f.call(0x4000, writer, 2), 2);
  const int after = f.open("TABLE.DAT", 0x3D00);
  for (const int h : {writer, before, after}) {
    f.call(0x4200, h, 0, 0);
    EXPECT_EQ(f.call(0x3F00, h, 20), 10) << h;
    EXPECT_EQ(f.guest_bytes(10), "0AB3456789") << h;
  }
  f.call(0x4200, second, 0, 9);
  f.put_guest_bytes("Z");
  f.call(0x4000, second, 1);
  f.call(0x3E00, writer);
  EXPECT_EQ(FileRig::text_of(f.save / "TABLE.DAT"), "0123456789") << "another handle still writes";
  f.call(0x3E00, second);
  EXPECT_FALSE(f.rig.carry());
  EXPECT_EQ(FileRig::text_of(f.save / "TABLE.DAT"), "0AB345678Z");
  f.call(0x4200, before, 0, 0);
  EXPECT_EQ(f.call(0x3F00, before, 20), 10) << "still readable after the close";

  // Past the end, then a cut at 12; later writers start from the saved file.
  const int grow = f.open("TABLE.DAT", 0x3D02);
  EXPECT_EQ(f.call(0x4200, grow, 0, 14), 14);
  f.put_guest_bytes("E");
  f.call(0x4000, grow, 1);
  EXPECT_EQ(f.call(0x4202, grow, 0, 0), 15);
  f.call(0x4200, grow, 0, 12);
  f.call(0x4000, grow, 0);
  f.call(0x3E00, grow);
  EXPECT_EQ(FileRig::text_of(f.save / "TABLE.DAT"), std::string("0AB345678Z\0\0", 12));
  // A create through a second handle empties the shared copy.
  const int kept = f.open("TABLE.DAT", 0x3D02);
  const int made = f.open("TABLE.DAT", 0x3C00);
  f.put_guest_bytes("new");
  f.call(0x4000, made, 3);
  f.call(0x3E00, made);
  f.call(0x3E00, kept);
  EXPECT_EQ(FileRig::text_of(f.save / "TABLE.DAT"), "new");

  // Opened to write and only read: the game folder's file isn't copied.
  const int untouched = f.open("CARS.DAT", 0x3D02);
  EXPECT_EQ(f.call(0x3F00, untouched, 4), 4);
  f.call(0x3E00, untouched);
  EXPECT_FALSE(fs::exists(f.save / "CARS.DAT"));
  for (const int h : {before, after}) f.call(0x3E00, h);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(f.save)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"TABLE.DAT"}) << "no copy left beside";
}

// Two running copies saving the same file at once: each save is whole, the last one closed wins.
TEST(DosFiles, TwoCopiesSavingAtOnceLeaveOneWholeSave) {
  FileRig a;
  FileRig b;
  b.rig.dos.paths = a.rig.dos.paths;
  const int from_a = a.open("SAVE.DAT", 0x3C00);
  const int from_b = b.open("SAVE.DAT", 0x3C00);
  a.put_guest_bytes("AAAAAAAA");
  a.call(0x4000, from_a, 8);
  b.put_guest_bytes("BB");
  b.call(0x4000, from_b, 2);
  a.call(0x3E00, from_a);
  EXPECT_EQ(FileRig::text_of(a.save / "SAVE.DAT"), "AAAAAAAA");
  b.call(0x3E00, from_b);
  EXPECT_EQ(FileRig::text_of(a.save / "SAVE.DAT"), "BB");
}

// Files the game leaves open take their places when it ends, and when the DOS goes.
TEST(DosFiles, FilesLeftOpenArePutInPlace) {
  FileRig f;
  const int ended = f.open("END.SAV", 0x3C00);
  f.put_guest_bytes("ended");
  f.call(0x4000, ended, 5);
  f.rig.frame();
  f.rig.int21(0x4C00);
  EXPECT_TRUE(f.rig.dos.exited);
  EXPECT_EQ(FileRig::text_of(f.save / "END.SAV"), "ended");
  {
    ServiceRig rig{Dos::Paths{f.game, f.save}};
    rig.name_at_ds_dx("GONE.SAV");
    rig.int21(0x3C00);
    const uint16_t handle = rig.cpu.regs.ax;
    for (uint32_t i = 0; i < 4; ++i) rig.memory.write8(0x60000 + i, static_cast<uint8_t>("gone"[i]));
    rig.cpu.regs.bx = handle;
    rig.cpu.regs.cx = 4;
    rig.cpu.regs.ds = 0x6000;
    rig.cpu.regs.dx = 0;
    rig.int21(0x4000);
    EXPECT_FALSE(fs::exists(f.save / "GONE.SAV"));
  }
  EXPECT_EQ(FileRig::text_of(f.save / "GONE.SAV"), "gone");
}

// A program killed right after its first write to a 32-byte high-score table leaves the
// old table whole.
TEST(DosFiles, AKillMidSaveLeavesTheOldFile) {
  FileRig f;
  const std::string table = "HISCORES-0123456789abcdefghijklm";
  write_text(f.save / "HISCORE.DAT", table);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int h = f.open("HISCORE.DAT", 0x3C00);
    f.put_guest_bytes("FIRST");
    const bool wrote = h >= 5 && f.call(0x4000, static_cast<uint16_t>(h), 5) == 5;
    (void)!write(ready[1], wrote ? "w" : "x", 1);
    for (;;) pause();
  }
  ::close(ready[1]);
  char said = 0;
  EXPECT_EQ(read(ready[0], &said, 1), 1);
  ::close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(said, 'w');
  EXPECT_EQ(FileRig::text_of(f.save / "HISCORE.DAT"), table);
  const int h = f.open("HISCORE.DAT", 0x3D00);
  EXPECT_EQ(f.call(0x3F00, h, 64), 32) << "the game reads the old table";
}

// A FIFO, a device or a file too big for DOS, wherever the game looks, is refused at
// once: never waited on, never copied.
TEST(DosFiles, WhatIsntARegularFileIsRefused) {
  FileRig f;
  fs::create_directories(f.save);
  ASSERT_EQ(mkfifo((f.save / "SAVE.DAT").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((f.game / "PIPE.DAT").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", f.game / "ZERO.DAT");
  fs::create_symlink(f.save / "SAVE.DAT", f.save / "ALIAS.DAT");
  {
    std::ofstream huge(f.game / "HUGE.DAT", std::ios::binary);
  }
  fs::resize_file(f.game / "HUGE.DAT", HostFile::kMaxBytes + 1);  // sparse

  struct Case {
    const char* name;
    uint16_t ax;
    uint16_t error;
  };
  const Case refused[] = {
      {"SAVE.DAT", 0x3D00, Dos::kFileNotFound}, {"SAVE.DAT", 0x3D02, Dos::kFileNotFound},
      {"SAVE.DAT", 0x3C00, Dos::kAccessDenied}, {"PIPE.DAT", 0x3D00, Dos::kFileNotFound},
      {"PIPE.DAT", 0x3D02, Dos::kFileNotFound}, {"ZERO.DAT", 0x3D00, Dos::kFileNotFound},
      {"ZERO.DAT", 0x3D02, Dos::kFileNotFound}, {"ALIAS.DAT", 0x3D00, Dos::kFileNotFound},
      {"HUGE.DAT", 0x3D02, Dos::kFileNotFound},
  };
  for (const Case& c : refused) {
    uint16_t err = 0;
    EXPECT_EQ(f.open(c.name, c.ax, &err), -1) << c.name << " " << c.ax;
    EXPECT_EQ(err, c.error) << c.name << " " << c.ax;
  }
  EXPECT_FALSE(fs::exists(f.save / "HUGE.DAT"));
  EXPECT_EQ(f.rig.logs.back(), "open HUGE.DAT (refused)");
  const int huge = f.open("HUGE.DAT", 0x3D00);
  EXPECT_EQ(f.call(0x3F00, huge, 4096), 4096) << "read a piece at a time, as any file";

  // The host file itself refuses one that turned into a FIFO after the folder was read.
  std::error_code ec;
  EXPECT_EQ(HostFile::open(f.game / "PIPE.DAT", ec), nullptr);
  EXPECT_EQ(ec, std::errc::permission_denied);
  EXPECT_EQ(HostFile::draft(f.save / "NEW.DAT", f.game / "PIPE.DAT", ec), nullptr);
  EXPECT_EQ(HostFile::open(f.game / "ZERO.DAT", ec), nullptr);
  EXPECT_FALSE(fs::exists(f.save / "NEW.DAT"));
}

// A sparse save of 256 MB that holds a few bytes: the new copy holds the same few bytes
// and the holes stay holes, so writing into it costs no more disk than it did.
TEST(DosFiles, ASparseSaveStaysSparse) {
  FileRig f;
  constexpr uint64_t kSize = uint64_t{256} << 20;
  constexpr uint64_t kMiddle = kSize / 2;
  fs::create_directories(f.save);
  const fs::path save = f.save / "WORLD.SAV";
  {
    std::ofstream file(save, std::ios::binary);
    file << "head";
  }
  fs::resize_file(save, kSize);
  {
    std::fstream file(save, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(kSize - 4));
    file << "tail";
  }
  const auto allocated = [](const fs::path& p) {
    struct stat info {};
    return ::stat(p.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_blocks) * 512 : UINT64_MAX;
  };
  ASSERT_LT(allocated(save), uint64_t{1} << 20) << "this folder's file system keeps no holes";

  const int h = f.open("WORLD.SAV", 0x3D02);
  ASSERT_GE(h, 0);
  f.call(0x4200, h, static_cast<uint16_t>(kMiddle >> 16), static_cast<uint16_t>(kMiddle & 0xFFFF));
  f.put_guest_bytes("mid");
  EXPECT_EQ(f.call(0x4000, h, 3), 3);
  f.call(0x3E00, h);

  EXPECT_EQ(fs::file_size(save), kSize);
  EXPECT_LT(allocated(save), uint64_t{1} << 20);
  std::ifstream file(save, std::ios::binary);
  const auto text_at = [&file](uint64_t at) {
    std::string text(4, '\0');
    file.seekg(static_cast<std::streamoff>(at));
    file.read(text.data(), 4);
    return text;
  };
  EXPECT_EQ(text_at(0), "head");
  EXPECT_EQ(text_at(kMiddle - 1), std::string("\0mid", 4));
  EXPECT_EQ(text_at(kSize - 4), "tail");
  EXPECT_EQ(text_at(kSize / 4), std::string(4, '\0'));
}

// A save at the largest size DOS holds, written or cut past it: the game is told what
// was taken, as on a full disk, and the old save stays whole and opens for writing
// again, instead of growing into a file that no longer does.
TEST(DosFiles, NoSaveGrowsPastTheLargestFile) {
  constexpr uint64_t kSize = HostFile::kMaxBytes - 15;  // 15 bytes of room
  struct Case {
    const char* what;
    uint16_t beyond_end;  // where the write starts, past the file's end
    uint16_t bytes;       // 0: cut the file there, the DOS way
    uint16_t taken;
  };
  const Case cases[] = {
      {"a write across the limit", 0, 32, 15},
      {"a write starting past it", 20, 4, 0},
      {"a cut past it", 20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileRig f;
    std::vector<std::string> warnings;
    f.rig.dos.warn = [&](const std::string& m) { warnings.push_back(m); };
    f.rig.dos.save_bytes_limit = uint64_t{1} << 40;  // the file's own limit here, not the folder's
    fs::create_directories(f.save);
    const fs::path save = f.save / "WORLD.SAV";
    write_text(save, "head");
    fs::resize_file(save, kSize);
    struct stat info {};
    ASSERT_EQ(::stat(save.c_str(), &info), 0);
    ASSERT_LT(static_cast<uint64_t>(info.st_blocks) * 512, uint64_t{1} << 20)
        << "this folder's file system keeps no holes";
    const int h = f.open("WORLD.SAV", 0x3D02);
    ASSERT_GE(h, 0);
    f.call(0x4202, h, 0, c.beyond_end);
    f.put_guest_bytes(std::string(c.bytes, 'w'));
    EXPECT_EQ(f.call(0x4000, h, c.bytes), c.taken);
    f.call(0x3E00, h);
    EXPECT_TRUE(f.rig.carry()) << "the close says the save failed";
    EXPECT_EQ(fs::file_size(save), kSize);
    EXPECT_EQ(FileRig::text_of_start(save, 4), "head");
    const int again = f.open("WORLD.SAV", 0x3D02);
    EXPECT_GE(again, 0) << "the save opens for writing again";
    if (again >= 0) f.call(0x3E00, again);
    const std::string reason = std::make_error_code(std::errc::file_too_large).message();
    EXPECT_EQ(warnings, std::vector<std::string>{"Saves: couldn't write " + save.string() + ": " + reason});
    EXPECT_EQ(std::distance(fs::directory_iterator(f.save), fs::directory_iterator()), 1) << "no copy left beside";
  }
}

// A save folder that refuses a new file (read-only, out of inodes) or has no room: the
// game is refused or told, the player is warned once per file with the reason, and the
// saves already there stay whole.
TEST(DosFiles, ASaveFolderThatRefusesIsToldToThePlayer) {
  struct Case {
    const char* name;
    const char* options;
    void (*spoil)(const zolta::testing::ScratchMount&);
    int reason;
    bool create_refused;
  };
  const Case cases[] = {
      {"read-only", "size=64k", [](const zolta::testing::ScratchMount& m) { ASSERT_TRUE(m.read_only()); }, EROFS, true},
      {"no inodes left", "size=64k,nr_inodes=8", [](const zolta::testing::ScratchMount& m) { m.fill_inodes(); },
       ENOSPC, true},
      {"no space left", "size=64k", [](const zolta::testing::ScratchMount& m) { m.fill_space(); }, ENOSPC, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileRig f;
    const zolta::testing::ScratchMount mount(f.save, c.options);
    if (!mount.set()) GTEST_SKIP() << "can't mount a tmpfs here (needs root)";
    std::vector<std::string> warnings;
    f.rig.dos.warn = [&](const std::string& m) { warnings.push_back(m); };
    write_text(f.save / "SAVE.DAT", std::string(100, 'o'));
    c.spoil(mount);

    uint16_t err = 0;
    const int made = f.open("SAVE.DAT", 0x3C00, &err);
    if (c.create_refused) {
      EXPECT_EQ(made, -1);
      EXPECT_EQ(err, Dos::kAccessDenied);
      EXPECT_EQ(f.rig.logs.back(), "create SAVE.DAT (refused)");
    } else {
      ASSERT_GE(made, 5);
      f.put_guest_bytes(std::string(200, 'n'));
      EXPECT_LT(f.call(0x4000, made, 200), 200);
      f.call(0x3E00, made);
      EXPECT_TRUE(f.rig.carry());
    }
    EXPECT_EQ(f.open("CARS.DAT", 0x3D02, &err), -1);
    EXPECT_EQ(err, Dos::kFileNotFound);
    EXPECT_EQ(FileRig::text_of(f.save / "SAVE.DAT"), std::string(100, 'o'));
    const std::string reason = std::error_code(c.reason, std::generic_category()).message();
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"Saves: couldn't write " + (f.save / "SAVE.DAT").string() + ": " + reason,
                                        "Saves: couldn't write " + (f.save / "CARS.DAT").string() + ": " + reason}));
  }
}

}  // namespace
}  // namespace zolta::host::testing
