// FAT volumes made by dosfstools and filled by mtools for the PC-98 tests: a 1.2 MB
// 2HD floppy and two FAT16 partitions, with the files that were copied onto them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game_dir_test_util.h"
#include "pc98_image_kit.h"

namespace zolta::test {

// Byte content of a copied file, different for every name.
inline std::vector<uint8_t> file_content(const std::string& name, size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 2166136261u;
  for (char c : name) x = (x ^ static_cast<uint8_t>(c)) * 16777619u;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

class ToolVolumes {
 public:
  // The files of the PC-98 game folder on every volume: name and size.
  static const std::map<std::string, size_t>& game_files() {
    static const std::map<std::string, size_t> files = {
        {"ZOLTA.EXE", 41234}, {"TITLE.PIC", 64000}, {"DASH.PIC", 25600}, {"MUSIC.DAT", 0}, {"README.DOC", 1}};
    return files;
  }

  explicit ToolVolumes(const TempDir& tmp) : tmp_(tmp) {
    write_text(tmp_ / "mtoolsrc", "");
    for (const auto& [name, size] : game_files()) write_file(tmp_ / "src" / name, file_content(name, size));
    write_file(tmp_ / "src/OTHER.TXT", file_content("OTHER.TXT", 3000));
  }

  // mkfs.fat with the given arguments on a new file of `kib` KiB.
  std::vector<uint8_t> format(const std::string& name, unsigned kib, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"mkfs.fat", "-C", (tmp_ / name).string(), std::to_string(kib), "--invariant"};
    argv.insert(argv.begin() + 1, options.begin(), options.end());
    EXPECT_EQ(run_tool(argv), 0) << "mkfs.fat " << name;
    return read_file(tmp_ / name);
  }

  // mmd and mcopy onto a volume file; fsck.fat -n afterwards.
  void make_folder(const std::string& volume, const std::string& folder) {
    EXPECT_EQ(mtools({"mmd", "-i", (tmp_ / volume).string(), "::" + folder}), 0) << folder;
  }
  void copy(const std::string& volume, const std::string& file, const std::string& target) {
    EXPECT_EQ(mtools({"mcopy", "-i", (tmp_ / volume).string(), (tmp_ / "src" / file).string(), "::" + target}), 0)
        << file;
  }
  void copy_game(const std::string& volume, const std::string& folder) {
    for (const auto& [name, size] : game_files()) copy(volume, name, folder + "/" + name);
  }
  void check(const std::string& volume) {
    EXPECT_EQ(run_tool({"fsck.fat", "-n", (tmp_ / volume).string()}), 0) << "fsck.fat " << volume;
  }
  std::vector<uint8_t> bytes(const std::string& volume) { return read_file(tmp_ / volume); }

  // A PC-98 2HD floppy (77 cylinders, 2 heads, 8 sectors of 1024 bytes) with the
  // game in \ZOLTA98 and another file in the root.
  std::vector<uint8_t> floppy() {
    format("floppy.img", 1232, {"-S", "1024", "-s", "1", "-f", "2", "-r", "192", "-R", "1", "-M", "0xFE",
                                "-g", "2/8", "-F", "12"});
    copy("floppy.img", "OTHER.TXT", "/other.txt");
    make_folder("floppy.img", "/ZOLTA98");
    copy_game("floppy.img", "/ZOLTA98");
    check("floppy.img");
    return bytes("floppy.img");
  }

  // A FAT16 partition without the game (hidden sectors 68, 8 heads, 17 sectors).
  std::vector<uint8_t> decoy_partition() {
    format("decoy.img", 3000, {"-S", "512", "-s", "1", "-F", "16", "-g", "8/17", "-h", "68"});
    make_folder("decoy.img", "/DOCS");
    copy("decoy.img", "OTHER.TXT", "/DOCS/OTHER.TXT");
    check("decoy.img");
    return bytes("decoy.img");
  }

  // A FAT16 partition with the game in \GAME\ZOLTA98.
  std::vector<uint8_t> game_partition() {
    format("game.img", 2600, {"-S", "512", "-s", "1", "-F", "16", "-g", "8/17", "-h", "9520"});
    make_folder("game.img", "/GAME");
    make_folder("game.img", "/GAME/ZOLTA98");
    copy_game("game.img", "/GAME/ZOLTA98");
    check("game.img");
    return bytes("game.img");
  }

 private:
  int mtools(const std::vector<std::string>& argv) {
    return run_tool(argv, {"MTOOLS_SKIP_CHECK=1", "MTOOLSRC=" + (tmp_ / "mtoolsrc").string()});
  }

  const TempDir& tmp_;
};

// Byte offsets of the two partitions of the hard disk.
inline constexpr uint64_t kDecoyAt = 0x8800;    // sector 68 of 512 bytes
inline constexpr uint64_t kGameAt = 0x4A6000;   // beyond the first 4 MiB

// A hard disk holding both partitions and a PC-98 partition table that gives their
// starts in the geometry g (the one the container states, or the BPB's for a raw disk).
inline std::vector<uint8_t> hard_disk(const std::vector<uint8_t>& decoy, const std::vector<uint8_t>& game,
                                      FloppyGeometry g) {
  std::vector<uint8_t> disk(kGameAt + game.size(), 0);
  std::memcpy(&disk[kDecoyAt], decoy.data(), decoy.size());
  std::memcpy(&disk[kGameAt], game.data(), game.size());
  const size_t table = std::max<size_t>(512, g.sector_size);
  size_t slot = 0;
  for (uint64_t at : {kDecoyAt, kGameAt}) {
    const uint64_t sector = at / g.sector_size;
    const uint64_t track = sector / g.sectors;
    uint8_t* e = &disk[table + 32 * slot++];
    e[0] = 0xA0;  // bootable, DOS
    e[1] = 0x91;
    e[8] = static_cast<uint8_t>(sector % g.sectors);
    e[9] = static_cast<uint8_t>(track % g.heads);
    e[10] = static_cast<uint8_t>(track / g.heads);
    e[11] = static_cast<uint8_t>((track / g.heads) >> 8);
  }
  return disk;
}

}  // namespace zolta::test
