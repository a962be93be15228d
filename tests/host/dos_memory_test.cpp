// DOS memory blocks: allocation, release, resize, merging, and damaged chains.
#include <gtest/gtest.h>

#include "tests/host/machine_rig.h"

namespace zolta::host::testing {
namespace {

struct LoadedRig : ServiceRig {
  LoadedRig() {
    std::string error;
    if (!dos.load_exe(cpu, read_bytes(fake_game_exe()), 0x1000, "C:\\ZOLTA.EXE", error)) ADD_FAILURE() << error;
    frame();
  }
  void call(uint16_t ax, uint16_t bx, uint16_t es = 0) {
    cpu.regs.bx = bx;
    cpu.regs.es = es;
    int21(ax);
  }
};

TEST(DosMemory, TheProgramOwnsEverythingUntilItShrinks) {
  LoadedRig rig;
  rig.int21(0x5100);
  EXPECT_EQ(rig.cpu.regs.bx, 0x0FF0);

  rig.call(0x4800, 0xFFFF);
  EXPECT_TRUE(rig.carry());
  EXPECT_EQ(rig.cpu.regs.ax, Dos::kInsufficientMemory);
  EXPECT_EQ(rig.cpu.regs.bx, 0);

  rig.call(0x4A00, 0x3100, 0x0FF0);
  EXPECT_FALSE(rig.carry());
  rig.call(0x4800, 0x0100);
  EXPECT_FALSE(rig.carry());
  EXPECT_EQ(rig.cpu.regs.ax, 0x0FF0 + 0x3100 + 1);

  // Largest free block reported when a request does not fit.
  rig.call(0x4800, 0xF000);
  EXPECT_TRUE(rig.carry());
  EXPECT_EQ(rig.cpu.regs.bx, 0xA000 - (0x0FF0 + 0x3100 + 1) - 0x100 - 1);
  rig.int21(0x5900);
  EXPECT_EQ(rig.cpu.regs.ax, Dos::kInsufficientMemory);
}

TEST(DosMemory, ReleasedNeighboursMergeAndResizeGrowsIntoFreeSpace) {
  LoadedRig rig;
  rig.call(0x4A00, 0x1000, 0x0FF0);
  rig.call(0x4800, 0x0100);
  const uint16_t a = rig.cpu.regs.ax;
  rig.call(0x4800, 0x0100);
  const uint16_t b = rig.cpu.regs.ax;
  rig.call(0x4800, 0x0100);
  const uint16_t c = rig.cpu.regs.ax;
  EXPECT_EQ(b, a + 0x101);
  EXPECT_EQ(c, b + 0x101);

  rig.call(0x4900, 0, a);
  EXPECT_FALSE(rig.carry());
  rig.call(0x4900, 0, b);
  rig.call(0x4800, 0x0201);  // fits only in the merged a+b
  EXPECT_FALSE(rig.carry());
  EXPECT_EQ(rig.cpu.regs.ax, a);

  // c grows into the free space above it; the program block can't grow into a.
  rig.call(0x4A00, 0x2000, c);
  EXPECT_FALSE(rig.carry());
  EXPECT_EQ(rig.dos.mcb(static_cast<uint16_t>(c - 1)).size, 0x2000);
  rig.call(0x4A00, 0x1100, 0x0FF0);
  EXPECT_TRUE(rig.carry());
  EXPECT_EQ(rig.cpu.regs.bx, 0x1000);

  rig.call(0x4900, 0, 0x1234);  // not a block
  EXPECT_TRUE(rig.carry());
  EXPECT_EQ(rig.cpu.regs.ax, Dos::kInvalidBlock);
  rig.call(0x4A00, 1, 0x1234);
  EXPECT_EQ(rig.cpu.regs.ax, Dos::kInvalidBlock);
}

TEST(DosMemory, DamagedChainsEndWithAnError) {
  {  // a block whose type is neither M nor Z
    LoadedRig rig;
    rig.call(0x4A00, 0x1000, 0x0FF0);
    rig.memory.data[(0x0FF0 + 0x1000) * 16] = 'X';
    rig.call(0x4800, 0x2000);
    EXPECT_TRUE(rig.carry());
    EXPECT_EQ(rig.cpu.regs.ax, Dos::kMcbDestroyed);
  }
  {  // free blocks whose sizes lead past the top of the address space
    LoadedRig rig;
    rig.call(0x4A00, 0x1000, 0x0FF0);
    const uint16_t free_block = 0x0FF0 + 0x1000;
    rig.dos.set_mcb(free_block, {'M', 0, 0x7000});
    rig.dos.set_mcb(static_cast<uint16_t>(free_block + 0x7001), {'M', 0, 0x7100});
    rig.call(0x4800, 0xF000);
    EXPECT_TRUE(rig.carry());
    EXPECT_EQ(rig.cpu.regs.ax, Dos::kMcbDestroyed);
    rig.call(0x4A00, 0xFFFF, 0x0FF0);
    EXPECT_TRUE(rig.carry());
  }
  {  // a size that wraps the chain back to its start
    LoadedRig rig;
    rig.dos.set_mcb(0x0FEF, {'M', 0x0FF0, 0xF010});
    rig.call(0x4800, 0x0100);
    EXPECT_TRUE(rig.carry());
    EXPECT_EQ(rig.cpu.regs.ax, Dos::kMcbDestroyed);
    rig.call(0x4A00, 0xFFFF, 0x0FF0);
    EXPECT_TRUE(rig.carry());
    EXPECT_EQ(rig.cpu.regs.ax, Dos::kMcbDestroyed);
  }
}

}  // namespace
}  // namespace zolta::host::testing
