// DOS files: lookup without case, copy-on-write into the save folder, handles,
// reads, writes, seeks, names that must never leave the two folders, and a full disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/host/machine_rig.h"
#include "support/file_size_limit.h"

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
  EXPECT_TRUE(fs::exists(f.save / "CARS.DAT"));
  f.put_guest_bytes("AB");
  EXPECT_EQ(f.call(0x4000, h, 2), 2);
  f.call(0x3E00, h);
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
      {"INTO.DAT", 0x3D00, Dos::kFileNotFound},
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
// much was stored, an existing save rewritten in place keeps what it had, a copy that
// doesn't fit leaves nothing behind, and each file is warned about once.
TEST(DosFiles, AFullDiskTellsTheGameWhatItTook) {
  FileRig f;
  std::vector<std::string> warnings;
  f.rig.dos.warn = [&](const std::string& m) { warnings.push_back(m); };
  write_text(f.game / "BIG.DAT", std::string(100, 'g'));
  fs::create_directories(f.save);
  write_text(f.save / "KEPT.SAV", std::string(40, 'k'));
  const int made = f.open("NEW.SAV", 0x3C00);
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
  limit.reset();

  EXPECT_EQ(first, 64);
  EXPECT_TRUE(first_ok) << "a short count, as DOS gives on a full disk";
  EXPECT_EQ(second, 0);
  EXPECT_EQ(rewritten, 40);
  EXPECT_EQ(copied, -1);
  EXPECT_EQ(err, Dos::kFileNotFound);
  f.call(0x3E00, made);
  f.call(0x3E00, kept);
  EXPECT_EQ(FileRig::text_of(f.save / "NEW.SAV"), std::string(64, 'n'));
  EXPECT_EQ(FileRig::text_of(f.save / "KEPT.SAV"), std::string(40, 'K'));
  EXPECT_FALSE(fs::exists(f.save / "BIG.DAT"));
  const int read = f.open("BIG.DAT", 0x3D00);
  EXPECT_EQ(f.call(0x3F00, read, 200), 100) << "the game's own file, whole";
  EXPECT_EQ(f.call(0x4000, read, 4), 0) << "opened for reading: nothing taken, no save failed";
  const std::string reason = std::error_code(EFBIG, std::generic_category()).message();
  EXPECT_EQ(warnings, (std::vector<std::string>{"Saves: couldn't write " + (f.save / "NEW.SAV").string() + ": " + reason,
                                                "Saves: couldn't write " + (f.save / "BIG.DAT").string() + ": " + reason}));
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

}  // namespace
}  // namespace zolta::host::testing
