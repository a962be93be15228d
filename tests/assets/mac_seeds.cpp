// Writes the seed files of the Macintosh and PICT fuzz targets into the folder
// given on the command line: small HFS images and containers made by hfsutils,
// resource forks, sounds, and PICT streams from ImageMagick, netpbm and by hand.
#include <cstdio>

#include "mac_fixtures.h"
#include "pict_fixtures.h"

using namespace zolta::test_mac;

namespace {

// Builds seeds from the fixture helpers and from external tools, and writes them into one output
// folder. main creates that folder, then runs the HFS, container and picture steps in turn; an
// exception ends the program with status 1 and leaves the files already written. The waveform
// below and resource_fork() serve both the HFS and the container seeds, so changing either alters
// several files.
const Bytes kSound = [] {
  Bytes b(64);
  // A ramp of sixteen steps, repeated four times. Its top is 128 + 15 * 8 = 248, which still fits
  // a byte.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(128 + (i % 16) * 8);
  return b;
}();

// Mixes both 'snd ' formats, an INST and a PICT, so one fork leads to each sound decoder and also
// holds a type that is no sound.
Bytes resource_fork() {
  return make_resource_fork({
      {code("INST"), 1, "engine", make_inst(kSound, 4, 40, 49, 0)},
      {code("snd "), 128, "skid", make_snd_standard(kSound, 0x2B7745D1, 2, 30)},
      {code("snd "), 129, std::nullopt, make_snd_extended(Bytes(32, 0x40), 2, 8, 22050u << 16)},
      {code("PICT"), 24592, "title", Bytes(20, 0)},
  });
}

void make_hfs_seeds(const fs::path& out) {
  TempDir dir;
  const fs::path image = dir / "v.img";
  Bytes full;
  {
    HfsImage hfs(image, "Seed");
    hfs.mkdir(":Game");
    // With -m the file goes in as MacBinary, so the volume receives both forks; -b below takes the
    // same file out as BinHex.
    hfs.put_bytes(make_macbinary2("ZOLTA!.Data", code("DATA"), code("ZOLT"), bytes_of("data"), resource_fork()),
                  ":Game:ZOLTA!.Data", "-m");
    hfs.put_bytes(bytes_of("read me"), ":Read Me");
    write_file(out / "macbinary.bin", hfs.get(":Read Me", "-m"));
    write_file(out / "binhex.hqx", hfs.get(":Game:ZOLTA!.Data", "-b"));
  }
  // Read only after the inner scope has ended the life of hfs. The image must hold at least 24
  // KiB, because the copy below takes that many bytes without checking.
  full = read_file(image);
  // Everything hfsutils wrote lies in the first blocks; the rest is free space.
  Bytes head(full.begin(), full.begin() + 24 * 1024);
  write_file(out / "hfs.img", head);
  write_file(out / "hfs_dc42.img", wrap_diskcopy(head));
  write_file(out / "hfs_pm.img", make_partitioned({{"Apple_Free"}, {"Apple_HFS", &head}}, 2048));
}

void make_container_seeds(const fs::path& out) {
  write_file(out / "apple_single.bin",
             make_apple_file(0x00051600, {{3, bytes_of("Name")}, {9, finder_info(code("DATA"), code("ZOLT"))},
                                          {1, bytes_of("data")}, {2, resource_fork()}}));
  write_file(out / "apple_double.bin", make_apple_double(code("DATA"), code("ZOLT"), resource_fork()));
  write_file(out / "rsrc.bin", resource_fork());
  write_file(out / "snd1.bin", make_snd_standard(kSound, 0x2B7745D1, 2, 30));
  // 32 bytes are exactly 8 frames of two 16-bit channels, matching the stated count.
  write_file(out / "snd2.bin", make_snd_extended(Bytes(32, 0x40), 2, 8, 22050u << 16));
  write_file(out / "inst.bin", make_inst(kSound, 4, 40, 49, 0));
}

Bytes hand_built_pict(int version) {
  PictBuilder p(version, 0, 0, 24, 32);
  p.op(0x0001).region(0, 0, 24, 32, {{2, {1, 30}}, {20, {1, 30}}});
  p.op(0x0009).pattern(0xAA).op(0x0008).u16(9).op(0x0007).point(2, 3);
  p.op(0x0030).rect(1, 1, 10, 12).op(0x0041).rect(2, 2, 12, 20).op(0x0052).rect(4, 4, 20, 28);
  p.op(0x000B).point(4, 6).op(0x0044).rect(10, 10, 22, 30);
  p.op(0x0020).point(0, 0).point(23, 31).op(0x0022).point(5, 5).u8(10).u8(0xF0).op(0x0023).u8(3).u8(4);
  // The polygon's size counts itself: 2 bytes, 8 for the bounds and 3 points of 4 bytes make 22.
  // Adding a point means raising it by 4.
  p.op(0x0071).u16(22).rect(0, 0, 20, 20).point(0, 0).point(0, 20).point(20, 10);
  // Each row lists the columns where coverage flips: row 4 opens a gap from 4 to 8, row 8 closes
  // it and row 12 ends the shape, leaving a square ring.
  p.op(0x0081).region(0, 0, 12, 12, {{0, {0, 12}}, {4, {4, 8}}, {8, {4, 8}}, {12, {0, 12}}});
  p.op(0x001A).u16(0xFFFF).u16(0).u16(0).op(0x000E).u32(205).op(0x000C).u16(2).u16(1);
  p.op(0x0028).point(10, 4).u8(5).bytes(bytes_of("ZOLTA")).op(0x0029).u8(30).u8(1).bytes(bytes_of("!"));
  // Two rows of 2 bytes each need the 4 data bytes at the end.
  p.op(0x0090).u16(2).rect(0, 0, 2, 16).rect(0, 0, 2, 16).rect(4, 4, 8, 36).u16(1).bytes({0xF0, 0x0F, 0x3C, 0xC3});
  p.op(0x0098).u16(0x8008).rect(0, 0, 1, 8);
  p.u16(0).u16(0).u32(0).u32(0x480000).u32(0x480000).u16(0).u16(8).u16(1).u16(8).u32(0).u32(0).u32(0);
  p.u32(0).u16(0x8000).u16(1).u16(0).u16(0xFFFF).u16(0).u16(0).u16(1).u16(0).u16(0).u16(0xFFFF);
  // In PackBits 0xF9 is -7, which repeats the next byte 8 times: one full row of eight pixels in 2
  // packed bytes.
  p.rect(0, 0, 1, 8).rect(20, 0, 22, 32).u16(36).u8(2).bytes({0xF9, 0x01});
  p.op(0x00A1).u16(100).u16(2).u16(0);
  return p.end();
}

void make_pict_seeds(const fs::path& out) {
  TempDir dir;
  std::string ppm = "P6\n16 6\n255\n";
  for (int i = 0; i < 16 * 6; ++i) {
    // 37 is odd, so the 96 pixels get 96 different reds; the indexed picture therefore needs the
    // reduction to 6 colours below.
    ppm += static_cast<char>((i * 37) % 256);
    ppm += static_cast<char>((i % 3) * 100);
    ppm += static_cast<char>(i % 16 < 8 ? 255 : 0);
  }
  write_file(dir / "in.ppm", ppm);
  run({"convert", (dir / "in.ppm").string(), "PICT:" + (out / "pict_direct.pict").string()}, dir.path());
  run({"convert", (dir / "in.ppm").string(), "-colors", "6", "PICT:" + (out / "pict_indexed.pict").string()},
      dir.path());
  // ppmtopict writes to standard output, so the last argument names the file that receives it.
  run({"ppmtopict", (dir / "in.ppm").string()}, dir.path(), {}, out / "pict_netpbm.pict");
  write_file(out / "pict_v1.pict", hand_built_pict(1));
  write_file(out / "pict_v2.pict", hand_built_pict(2));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mac_seeds <folder>\n");
    return 2;
  }
  try {
    const fs::path out = argv[1];
    fs::create_directories(out);
    make_hfs_seeds(out);
    make_container_seeds(out);
    make_pict_seeds(out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mac_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
