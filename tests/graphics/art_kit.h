// Writes a complete art set for the art substitution's tests: every DOS picture of the
// screen table, the PC-98 pictures with a ZOLTA.EXE holding a palette, and a Macintosh
// "Color ZOLTA!" with every PICT the table and the two screen handlers use, laid out as
// plain folders or as a game folder (HFS image or MacBinary, PC-98 floppy as D88).
// Any file or PICT can be dropped or replaced before the set is written.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/game_dir_test_util.h"
#include "assets/mac_fixtures.h"
#include "assets/pc98_image_kit.h"
#include "assets/pict_fixtures.h"
#include "assets/picture_encoders.h"
#include "graphics/art_files.h"

namespace zolta::test_art {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The colours of the kit's PC-98 ZOLTA.EXE (4-bit levels), unlike the built-in ones.
inline std::array<uint8_t, 3> kit_pc98_level(int i) {
  return {static_cast<uint8_t>(i), static_cast<uint8_t>(15 - i), static_cast<uint8_t>((i * 7) % 16)};
}
inline uint32_t kit_pc98_rgb(int i) {
  const auto c = kit_pc98_level(i);
  return uint32_t{c[0]} * 0x11u << 16 | uint32_t{c[1]} * 0x11u << 8 | uint32_t{c[2]} * 0x11u;
}

// A picture's colour indices: bands 64 pixels wide and 4 rows high, so that they pack
// well, shifted by `seed` so that every picture differs.
inline Bytes kit_pixels(int width, int height, int seed) {
  Bytes pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(((x / 64) * 5 + (y / 4) * 3 + seed) % 16);
    }
  }
  return pixels;
}

// A DOS packed picture of the kit's pixels.
inline Bytes kit_packed(int width, int height, int seed) {
  return test::encode_rle(test::encode_planar(kit_pixels(width, height, seed), width, height));
}

// A DOS sprite file: the left three quarters of each row belong to the sprite.
inline Bytes kit_sprite(int width, int height, int seed) {
  const int w = width / 8;
  Bytes out = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(height),
               static_cast<uint8_t>(height >> 8)};
  for (int y = 0; y < height; ++y) {
    for (int k = 0; k < w; ++k) out.push_back(k < w * 3 / 4 ? 0x00 : 0xFF);
  }
  const Bytes planes = test::encode_planar(kit_pixels(width, height, seed), width, height);
  out.insert(out.end(), planes.begin(), planes.end());
  return out;
}

// Every DOS file that the screen table reads, by name.
inline std::map<std::string, Bytes> kit_dos_files() {
  std::map<std::string, Bytes> files;
  auto put_at = [](Bytes& file, size_t at, const Bytes& packed) {
    if (file.size() > at) throw std::logic_error("art kit: packed picture overlaps the next one");
    file.resize(at, 0);
    file.insert(file.end(), packed.begin(), packed.end());
  };
  files["TITLE.BIN"] = kit_packed(640, 200, 1);
  files["ORRINSW.BIN"] = kit_sprite(392, 12, 2);
  files["BIGZOL.BIN"] = kit_sprite(496, 78, 3);
  Bytes zx;
  const int zx_at[5] = {0, 819, 2248, 4856, 8937};
  const int zx_size[5][2] = {{128, 16}, {144, 26}, {176, 38}, {208, 54}, {224, 51}};
  for (int i = 0; i < 5; ++i) put_at(zx, static_cast<size_t>(zx_at[i]), kit_packed(zx_size[i][0], zx_size[i][1], 4 + i));
  files["ZX.BIN"] = zx;
  files["GARAGE.BIN"] = kit_packed(640, 200, 9);
  Bytes ega;
  put_at(ega, 2, kit_packed(320, 200, 10));
  files["EGAPIC.BIN"] = ega;
  files["HIGHSC.BIN"] = kit_packed(640, 200, 11);
  files["WINNER.BIN"] = kit_packed(640, 200, 12);
  files["MAPPIC.BIN"] = kit_packed(640, 200, 13);
  int seed = 14;
  for (const char* name : {"CRASH0.BIN", "CRASH1.BIN", "LOSER0.BIN", "LOSER1.BIN", "LOSER2.BIN", "LOSER3.BIN"}) {
    files[name] = kit_packed(176, 128, seed++);
  }
  Bytes ticket;
  put_at(ticket, 28, kit_packed(96, 121, 20));
  put_at(ticket, 3767, kit_packed(96, 120, 21));
  files["TICKET.BIN"] = ticket;
  files["PENALTY.BIN"] = kit_packed(208, 121, 22);
  return files;
}

// The PC-98 version's files: its pictures (raw planes) and ZOLTA.EXE.
inline std::map<std::string, Bytes> kit_pc98_files(bool with_palette = true) {
  std::map<std::string, Bytes> files;
  const std::pair<const char*, std::array<int, 2>> pictures[] = {
      {"TITLE.PIC", {640, 200}},  {"GARAGE.PIC", {640, 200}}, {"EGAPIC.PIC", {640, 200}}, {"HIGHSC.PIC", {640, 200}},
      {"WINNER.PIC", {640, 200}}, {"DASH.PIC", {640, 80}},    {"MAPPIC.PIC", {640, 200}}, {"CRASH0.PIC", {352, 128}},
      {"CRASH1.PIC", {352, 128}}, {"LOSER0.PIC", {352, 128}}, {"LOSER1.PIC", {352, 128}}, {"LOSER2.PIC", {352, 128}},
      {"LOSER3.PIC", {352, 128}}, {"PENALTY.PIC", {208, 121}},
  };
  int seed = 30;
  for (const auto& [name, size] : pictures) {
    files[name] = test::encode_planar(kit_pixels(size[0], size[1], seed++), size[0], size[1]);
  }
  Bytes ticket(56, 0);
  for (const auto& [w, h] : {std::pair{192, 121}, std::pair{192, 120}}) {
    const Bytes planes = test::encode_planar(kit_pixels(w, h, seed++), w, h);
    ticket.insert(ticket.end(), planes.begin(), planes.end());
  }
  files["TICKET.PIC"] = ticket;
  Bytes exe = {'M', 'Z', 0x90, 0x00};
  exe.resize(512, 0);
  if (with_palette) {
    const uint8_t routine[] = {0x8A, 0xC4, 0xE6, 0xA8, 0xAC, 0xE6, 0xAC, 0xAC, 0xE6,
                               0xAA, 0xAC, 0xE6, 0xAE, 0xFE, 0xC4, 0xE2, 0xEF, 0xC3};
    exe.insert(exe.end(), std::begin(routine), std::end(routine));
    for (int i = 0; i < 16; ++i) {
      const auto c = kit_pc98_level(i);
      exe.insert(exe.end(), c.begin(), c.end());
    }
  }
  exe.resize(exe.size() + 256, 0x90);
  files["ZOLTA.EXE"] = exe;
  return files;
}

// One Macintosh picture of the kit: its id, size and whether it is a mask (black
// inside, white around) rather than a picture.
struct KitPict {
  int id;
  int width;
  int height;
  bool mask = false;
};

inline const std::vector<KitPict>& kit_pict_list() {
  static const std::vector<KitPict> list = [] {
    std::vector<KitPict> l = {
        // The table's art.
        {24592, 512, 342}, {31166, 98, 8}, {20793, 124, 40}, {31198, 124, 40, true}, {198, 64, 20},
        {25396, 64, 20, true}, {3499, 88, 30}, {439, 88, 30, true}, {7083, 112, 30}, {22525, 112, 30, true},
        {17313, 512, 342}, {12670, 512, 342}, {134, 512, 342}, {141, 512, 342}, {24055, 512, 146},
        {1091, 256, 64}, {28120, 256, 64}, {26478, 512, 342}, {147, 220, 160}, {140, 220, 160}, {135, 220, 160},
        {136, 220, 160}, {137, 220, 160}, {138, 220, 160}, {145, 144, 198}, {146, 12, 13}, {144, 144, 198},
        {142, 56, 100}, {139, 64, 24}, {143, 64, 24},
        // The dashboard handler's pictures.
        {16972, 56, 61}, {4612, 72, 61}, {18439, 80, 13}, {9582, 40, 20}, {7166, 40, 20}, {5080, 40, 20},
        {23259, 40, 20}, {10353, 24, 24}, {21439, 24, 24}, {9999, 122, 65}, {16269, 100, 60}, {3738, 100, 60},
        {16018, 100, 60}, {27381, 100, 60}, {30004, 100, 60},
        // The course-map handler's highlights.
        {4208, 289, 92}, {4358, 337, 91}, {19759, 512, 76}, {30266, 499, 143},
    };
    for (int id = 10000; id <= 10020; ++id) l.push_back({id, 40, 40});
    return l;
  }();
  return list;
}

// The course-map handler's inset maps: PICTs with text items, as the Macintosh draws labels.
inline const std::array<int, 4> kKitMapPicts = {6398, 5383, 27402, 15714};

inline Bytes kit_map_pict(int course) {
  return test_mac::PictBuilder(2, 0, 0, 25, 48)
      .op(0x0031).rect(2, 2, 23, 46)  // paintRect
      .op(0x0003).u16(course == 1 ? 0 : 3)
      .op(0x000D).u16(9)
      .op(0x0028).point(12, 4).u8(5).bytes(test_mac::bytes_of("MAP " + std::to_string(course)))
      .end();
}

// The colour of a kit picture's outer part (0xRRGGBB).
inline uint32_t kit_pict_colour(int id) {
  uint32_t x = static_cast<uint32_t>(id) * 2654435761u;
  return (x >> 8) & 0xFFFFFF;
}

// Every PICT by id, as resource data (ImageMagick's pictures without their 512-byte
// file header). ImageMagick's direct-colour pictures 63 to 83 pixels wide count
// their packed rows in bytes where QuickDraw reads words, so those are indexed.
// Made once per process.
inline const std::map<int, Bytes>& kit_picts() {
  static const std::map<int, Bytes> picts = [] {
    test_mac::TempDir dir;
    const std::vector<KitPict>& list = kit_pict_list();
    // Two runs of convert: direct colour, and indexed for the widths it miscounts.
    std::vector<std::string> direct = {"convert"}, indexed = {"convert"};
    for (size_t n = 0; n < list.size(); ++n) {
      const KitPict& p = list[n];
      std::string ppm = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
      Bytes bytes(ppm.begin(), ppm.end());
      const uint32_t outer = kit_pict_colour(p.id);
      for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
          const bool inner = x >= p.width / 8 && x < p.width - p.width / 8 && y >= p.height / 8 &&
                             y < p.height - p.height / 8;
          const uint32_t c = p.mask ? (inner ? 0x000000u : 0xFFFFFFu) : (inner ? outer ^ 0x804020u : outer);
          bytes.insert(bytes.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
        }
      }
      const fs::path file = dir / ("p" + std::to_string(n) + ".ppm");
      test_mac::write_file(file, bytes);
      (p.width >= 63 && p.width <= 83 ? indexed : direct).push_back(file.string());
    }
    direct.insert(direct.end(), {"+adjoin", "PICT:" + (dir / "direct-%d.pict").string()});
    indexed.insert(indexed.end(), {"-type", "Palette", "+adjoin", "PICT:" + (dir / "indexed-%d.pict").string()});
    for (const auto& argv : {direct, indexed}) {
      if (argv.size() > 3 && test_mac::run(argv, dir.path()) != 0) throw std::runtime_error("art kit: convert failed");
    }
    std::map<int, Bytes> out;
    int next_direct = 0, next_indexed = 0;
    for (const KitPict& p : list) {
      const bool narrow = p.width >= 63 && p.width <= 83;
      const std::string name = narrow ? "indexed-" + std::to_string(next_indexed++) : "direct-" + std::to_string(next_direct++);
      const Bytes file = test_mac::read_file(dir / (name + ".pict"));
      if (file.size() <= 512) throw std::runtime_error("art kit: convert wrote no picture");
      out[p.id] = Bytes(file.begin() + 512, file.end());
    }
    for (int c = 0; c < 4; ++c) out[kKitMapPicts[static_cast<size_t>(c)]] = kit_map_pict(c + 1);
    return out;
  }();
  return picts;
}

// What to drop or damage before the set is written.
struct KitChanges {
  std::set<std::string> drop;            // DOS or PC-98 file names
  std::map<std::string, Bytes> replace;  // DOS or PC-98 file names
  std::set<int> drop_picts;
  std::map<int, Bytes> replace_picts;
  bool pc98_palette = true;  // the PC-98 ZOLTA.EXE holds its palette table
};

inline std::map<std::string, Bytes> changed(std::map<std::string, Bytes> files, const KitChanges& changes) {
  for (auto it = files.begin(); it != files.end();) {
    if (changes.drop.count(it->first)) {
      it = files.erase(it);
      continue;
    }
    if (auto r = changes.replace.find(it->first); r != changes.replace.end()) it->second = r->second;
    ++it;
  }
  return files;
}

// The "Color ZOLTA!" resource fork.
inline Bytes kit_application_fork(const KitChanges& changes = {}) {
  std::vector<test_mac::ResourceSpec> resources;
  for (const auto& [id, data] : kit_picts()) {
    if (changes.drop_picts.count(id)) continue;
    auto r = changes.replace_picts.find(id);
    resources.push_back({test_mac::code("PICT"), static_cast<int16_t>(id), std::nullopt,
                         r != changes.replace_picts.end() ? r->second : data});
  }
  return test_mac::make_resource_fork(resources);
}

// The "ZOLTA!.Data" resource fork: one instrument, so the folder scan knows the version.
inline Bytes kit_data_fork() {
  return test_mac::make_resource_fork(
      {{test_mac::code("INST"), 128, std::nullopt, test_mac::make_inst(Bytes(64, 0x80), 0, 0, 60, 64)}});
}

// How the game folder holds the Macintosh version.
enum class MacForm { hfs_image, macbinary };

class ArtKit {
 public:
  explicit ArtKit(KitChanges changes = {}) : changes_(std::move(changes)) {}

  const fs::path& root() const { return dir_.path(); }
  std::map<std::string, Bytes> dos_files() const { return changed(kit_dos_files(), changes_); }
  std::map<std::string, Bytes> pc98_files() const { return changed(kit_pc98_files(changes_.pc98_palette), changes_); }

  // root/dos, root/pc98 and root/Color ZOLTA!.rsrc, read through ArtFiles::from_folders.
  graphics::ArtFiles folders() {
    write_all(root() / "dos", dos_files());
    write_all(root() / "pc98", pc98_files());
    test_mac::write_file(root() / "Color ZOLTA!.rsrc", kit_application_fork(changes_));
    return graphics::ArtFiles::from_folders(root() / "dos", root() / "pc98", root() / "Color ZOLTA!.rsrc");
  }

  // A game folder: the DOS files at its top, the PC-98 version as a D88 floppy in
  // PC98/ (made by mkfs.fat and mcopy), the Macintosh version in MAC/.
  fs::path game(MacForm form) {
    const fs::path game = root() / "game";
    write_all(game, dos_files());
    test_mac::write_file(game / "PC98" / "ZOLTA98.D88", pc98_floppy());
    const Bytes app = kit_application_fork(changes_);
    const Bytes data = kit_data_fork();
    const uint64_t need = app.size() + data.size() + 400 * 1024;
    const fs::path image = root() / "work" / "Zolta.hfs";
    {
      HfsDisk hfs(image, need);
      hfs.put_macbinary("Color ZOLTA!", "APPL", "ZOLT", app);
      hfs.put_macbinary("ZOLTA!.Data", "DATA", "ZOLT", data);
      if (form == MacForm::macbinary) {
        test_mac::write_file(game / "MAC" / "Color ZOLTA!.bin", hfs.get(":Color ZOLTA!"));
        test_mac::write_file(game / "MAC" / "ZOLTA!.Data.bin", hfs.get(":ZOLTA!.Data"));
      }
    }
    if (form == MacForm::hfs_image) {
      fs::create_directories(game / "MAC");
      fs::copy_file(image, game / "MAC" / "Zolta.hfs");
    }
    return game;
  }

 private:
  // An HFS volume made by hformat and filled by hcopy, in its own HOME.
  class HfsDisk {
   public:
    HfsDisk(const fs::path& image, uint64_t bytes) : image_(image) {
      test_mac::write_file(image_, Bytes(std::max<uint64_t>(bytes, 800 * 1024) / 512 * 512, 0));
      check(test_mac::run({"hformat", "-l", "Zolta", image_.string()}, home_.path()), "hformat");
    }
    ~HfsDisk() { test_mac::run({"humount", image_.string()}, home_.path()); }
    // Imported from MacBinary with hcopy -m, which keeps both forks and the type.
    void put_macbinary(const std::string& name, const char* type, const char* creator, const Bytes& rsrc) {
      const fs::path host = home_ / "put.bin";
      uint32_t t = 0, c = 0;
      for (int i = 0; i < 4; ++i) {
        t = t << 8 | static_cast<uint8_t>(type[i]);
        c = c << 8 | static_cast<uint8_t>(creator[i]);
      }
      test_mac::write_file(host, test_mac::make_macbinary2(name, t, c, {}, rsrc));
      check(test_mac::run({"hcopy", "-m", host.string(), ":" + name}, home_.path()), "hcopy -m in");
    }
    // Exported as MacBinary with hcopy -m.
    Bytes get(const std::string& hfs_path) {
      const fs::path host = home_ / "get.bin";
      check(test_mac::run({"hcopy", "-m", hfs_path, "-"}, home_.path(), {}, host), "hcopy -m out");
      return test_mac::read_file(host);
    }

   private:
    static void check(int status, const char* what) {
      if (status != 0) throw std::runtime_error(std::string("art kit: ") + what + " failed");
    }
    test_mac::TempDir home_;
    fs::path image_;
  };

  static void write_all(const fs::path& folder, const std::map<std::string, Bytes>& files) {
    fs::create_directories(folder);
    for (const auto& [name, bytes] : files) test_mac::write_file(folder / name, bytes);
  }

  // A PC-98 2HD floppy (77 cylinders, 2 heads, 8 sectors of 1024 bytes) with the
  // files in \ZOLTA98, wrapped as D88.
  Bytes pc98_floppy() {
    const fs::path work = root() / "work";
    const fs::path volume = work / "floppy.img";
    const fs::path src = work / "pc98";
    write_all(src, pc98_files());
    test_mac::write_file(work / "mtoolsrc", Bytes{});
    const std::vector<std::string> env = {"MTOOLS_SKIP_CHECK=1", "MTOOLSRC=" + (work / "mtoolsrc").string()};
    if (test::run_tool({"mkfs.fat", "-S", "1024", "-s", "1", "-f", "2", "-r", "192", "-R", "1", "-M", "0xFE", "-g",
                        "2/8", "-F", "12", "-C", volume.string(), "1232", "--invariant"}) != 0 ||
        test::run_tool({"mmd", "-i", volume.string(), "::/ZOLTA98"}, env) != 0) {
      throw std::runtime_error("art kit: mkfs.fat or mmd failed");
    }
    for (const auto& entry : fs::directory_iterator(src)) {
      const std::string name = entry.path().filename().string();
      if (test::run_tool({"mcopy", "-i", volume.string(), entry.path().string(), "::/ZOLTA98/" + name}, env) != 0) {
        throw std::runtime_error("art kit: mcopy failed");
      }
    }
    return test::wrap_d88(test_mac::read_file(volume), {1024, 2, 8});
  }

  KitChanges changes_;
  test_mac::TempDir dir_;
};

}  // namespace zolta::test_art
