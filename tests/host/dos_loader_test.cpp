// Loading MZ executables: refused images, the fake game's blocks, environment,
// program segment prefix, relocations and first registers.
#include <gtest/gtest.h>

#include "tests/host/machine_rig.h"

namespace zolta::host::testing {
namespace {

using hle::peek16;
using hle::peek8;

// A minimal MZ: header of 2 paragraphs, module of module_bytes, given fields.
std::vector<uint8_t> mz(size_t module_bytes, uint16_t min_alloc = 0, uint16_t relocations = 0,
                        uint16_t table = 0x1C) {
  // Zero-filled, so every header field not put below, such as checksum, maximum allocation and the
  // start registers, stays 0.
  std::vector<uint8_t> image(32 + module_bytes, 0);
  auto put = [&](size_t at, uint16_t v) {
    image[at] = static_cast<uint8_t>(v);
    image[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  image[0] = 'M';
  image[1] = 'Z';
  // The size is split in two: bytes in the last 512-byte page, then pages rounded up. 1000 bytes
  // give 488 and 2, read back as (2 - 1) * 512 + 488.
  put(0x02, static_cast<uint16_t>(image.size() % 512));
  put(0x04, static_cast<uint16_t>((image.size() + 511) / 512));
  put(0x06, relocations);
  put(0x08, 2);
  put(0x0A, min_alloc);
  put(0x18, table);
  return image;
}

TEST(DosLoader, RefusesDamagedImages) {
  ServiceRig rig;
  std::string error;
  // 27 bytes are one short of the fixed header, which ends at 0x1C.
  EXPECT_FALSE(rig.dos.load_exe(rig.cpu, std::vector<uint8_t>(27, 'M'), 0x1000, "C:\\X.EXE", error));
  EXPECT_EQ(error, "not an MZ executable");

  std::vector<uint8_t> bad = mz(1000 - 32);
  bad[0] = 'Z';
  bad[1] = 'M';
  EXPECT_FALSE(rig.dos.load_exe(rig.cpu, bad, 0x1000, "C:\\X.EXE", error));
  EXPECT_EQ(error, "not an MZ executable");

  std::vector<uint8_t> short_file = mz(1000 - 32);
  // The last page still counts 488 bytes, so the header now claims 2 * 512 + 488 = 1512.
  short_file[4] = 3;  // says 3 pages, holds 1000 bytes
  EXPECT_FALSE(rig.dos.load_exe(rig.cpu, short_file, 0x1000, "C:\\X.EXE", error));
  EXPECT_EQ(error, "truncated executable");

  std::vector<uint8_t> no_pages = mz(64);
  // (0 - 1) * 512 + 96 = -416, which must not pass as a huge unsigned size.
  no_pages[4] = 0;  // a last-page count without pages gives a negative size
  EXPECT_FALSE(rig.dos.load_exe(rig.cpu, no_pages, 0x1000, "C:\\X.EXE", error));
  EXPECT_EQ(error, "truncated executable");

  // The module takes 4 paragraphs and 0xA000 - 0x1000 leaves 0x9000. 4 + 0x8FFD is one too many,
  // while 4 + 0x8FFC below fits exactly.
  EXPECT_FALSE(rig.dos.load_exe(rig.cpu, mz(64, 0x8FFD), 0x1000, "C:\\X.EXE", error));
  EXPECT_EQ(error, "not enough conventional memory");
  EXPECT_TRUE(rig.dos.load_exe(rig.cpu, mz(64, 0x8FFC), 0x1000, "C:\\X.EXE", error)) << error;

  // 20 entries of 4 bytes from 0x20 end at byte 112, past the 96-byte image.
  EXPECT_FALSE(rig.dos.load_exe(rig.cpu, mz(64, 0, 20, 0x20), 0x1000, "C:\\X.EXE", error));
  EXPECT_EQ(error, "bad relocation table");
}

TEST(DosLoader, LoadsTheFakeGameAtSegment1000h) {
  ServiceRig rig;
  const std::vector<uint8_t> image = read_bytes(fake_game_exe());
  ASSERT_GT(image.size(), 0x30000u);
  std::string error;
  ASSERT_TRUE(rig.dos.load_exe(rig.cpu, image, 0x1000, "C:\\ZOLTA.EXE", error)) << error;
  const Memory& m = rig.memory;

  // Blocks: environment block, then the program owning everything up to 640 KiB.
  EXPECT_EQ(rig.dos.first_mcb, 0x0FDE);
  // Each block follows its one-paragraph header, so the next header is at 0x0FDE + 1 + 0x10 =
  // 0x0FEF. The program's block starts at 0x0FF0 and its 0x9010 paragraphs end at 0xA000.
  const Dos::Mcb env_block = rig.dos.mcb(0x0FDE);
  EXPECT_EQ(env_block.type, 'M');
  EXPECT_EQ(env_block.owner, 0x0FF0);
  EXPECT_EQ(env_block.size, 0x0010);
  const Dos::Mcb program = rig.dos.mcb(0x0FEF);
  EXPECT_EQ(program.type, 'Z');
  EXPECT_EQ(program.owner, 0x0FF0);
  EXPECT_EQ(program.size, 0x9010);

  // The environment starts at segment 0x0FDF. The explicit length of 48 keeps the embedded zeros,
  // at which a plain literal would stop.
  const std::string env(reinterpret_cast<const char*>(&m.data[0xFDF0]), 48);
  EXPECT_EQ(env, std::string("PATH=C:\\\0COMSPEC=C:\\COMMAND.COM\0\0\x01\0C:\\ZOLTA.EXE\0", 48));

  const uint32_t psp = 0xFF00;
  EXPECT_EQ(peek16(m, psp), 0x20CD);
  EXPECT_EQ(peek16(m, psp + 0x02), 0xA000);
  EXPECT_EQ(peek16(m, psp + 0x12), peek16(m, 0x24 * 4));
  EXPECT_EQ(peek16(m, psp + 0x16), 0x0FF0);
  // Handles 0 to 4 are open and handle 5, at 0x1D, is the first free one.
  EXPECT_EQ(peek8(m, psp + 0x18), 0x01);
  EXPECT_EQ(peek8(m, psp + 0x1C), 0x02);
  EXPECT_EQ(peek8(m, psp + 0x1D), 0xFF);
  EXPECT_EQ(peek16(m, psp + 0x2C), 0x0FDF);
  EXPECT_EQ(peek16(m, psp + 0x36), 0x0FF0);
  EXPECT_EQ(peek8(m, psp + 0x52), 0xCB);
  EXPECT_EQ(peek8(m, psp + 0x5D), ' ');
  EXPECT_EQ(peek8(m, psp + 0x81), 0x0D);

  // The data segment's paragraph in the relocated `mov ax, seg_data` at the entry.
  EXPECT_EQ(peek8(m, 0x40090 + 0xF000), 0xB8);
  // The load segment 0x1000 was added to the 0x124A stored in the file. The text check below
  // proves that the sum points at the data.
  EXPECT_EQ(peek16(m, 0x40090 + 0xF001), 0x224A);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m.data[0x224A0]), 8), "FAKEGAME");

  const Registers& r = rig.cpu.regs;
  // CS and SS are also relative to the load segment: 0x1000 + 0x3009 and 0x1000 + 0x0100. DS and
  // ES point at the prefix instead.
  EXPECT_EQ(r.cs, 0x4009);
  EXPECT_EQ(r.ip, 0xF000);
  EXPECT_EQ(r.ss, 0x1100);
  EXPECT_EQ(r.sp, 0x1000);
  EXPECT_EQ(r.ds, 0x0FF0);
  EXPECT_EQ(r.es, 0x0FF0);
  EXPECT_EQ(r.dx, 0x0FF0);
  EXPECT_EQ(r.cx, 0x00FF);
  EXPECT_EQ(r.flags, 0x0202);
  EXPECT_EQ(rig.dos.dta_segment, 0x0FF0);
  EXPECT_EQ(rig.dos.dta_offset, 0x80);
}

}  // namespace
}  // namespace zolta::host::testing
