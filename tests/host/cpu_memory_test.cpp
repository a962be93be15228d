// Guest memory and the port bus: address wrap, the read-only top, the video
// window, the undo journal and 16-bit port accesses.
#include <gtest/gtest.h>

#include <vector>

#include "host/io_bus.h"
#include "host/memory.h"

namespace zolta::host {
namespace {

// Checks guest memory and the port bus through their public calls, comparing the results with the
// raw data array and with what small recording devices saw. This video device logs writes by
// window offset, so a test can tell a write sent to the device from one stored in memory. Journals
// and devices are locals that a test attaches by pointer.
class RecordingVideo : public VideoMemory {
 public:
  // Answers with the low byte of the offset, so a read shows which offset arrived: A0042h gives
  // 42h.
  uint8_t vram_read(uint32_t offset) override { return static_cast<uint8_t>(offset); }
  void vram_write(uint32_t offset, uint8_t value) override { writes.emplace_back(offset, value); }
  std::vector<std::pair<uint32_t, uint8_t>> writes;
};

TEST(MemoryTest, StartsZeroAndWritable) {
  Memory m;
  EXPECT_EQ(m.data.size(), 0x100000u);
  EXPECT_EQ(m.write_limit, 0x100000u);
  EXPECT_EQ(m.journal, nullptr);
  EXPECT_EQ(m.video, nullptr);
  m.write8(0xFFFFF, 1);
  EXPECT_EQ(m.data[0xFFFFF], 1);
}

TEST(MemoryTest, AddressesWrapAt20Bits) {
  Memory m;
  // 10000Fh keeps only its low 20 bits, which leaves 0000Fh.
  m.write8(0x10000F, 0x5A);
  EXPECT_EQ(m.data[0x0000F], 0x5A);
  EXPECT_EQ(m.read8(0x10000F), 0x5A);
}

TEST(MemoryTest, WritesAtOrAboveTheLimitAreDroppedUnjournalled) {
  Memory m;
  std::vector<Memory::JournalEntry> journal;
  m.journal = &journal;
  m.write_limit = 0xF0000;
  m.write8(0xF0000, 1);
  m.write8(0xFFFFF, 1);
  EXPECT_EQ(m.data[0xF0000], 0);
  EXPECT_EQ(m.data[0xFFFFF], 0);
  EXPECT_TRUE(journal.empty());
  // The last address below the limit is still stored and journalled.
  m.write8(0xEFFFF, 1);
  EXPECT_EQ(m.data[0xEFFFF], 1);
  EXPECT_EQ(journal.size(), 1u);
}

TEST(MemoryTest, VideoWindowBelongsToTheDevice) {
  Memory m;
  RecordingVideo video;
  m.write8(0xA1234, 7);  // no device: plain memory
  EXPECT_EQ(m.data[0xA1234], 7);
  m.video = &video;
  std::vector<Memory::JournalEntry> journal;
  m.journal = &journal;
  m.write_limit = 0;  // the window ignores the limit
  m.write8(0xA1234, 9);
  m.write8(0xAFFFF, 3);
  EXPECT_EQ(m.data[0xA1234], 7);
  EXPECT_EQ(video.writes, (std::vector<std::pair<uint32_t, uint8_t>>{{0x1234, 9}, {0xFFFF, 3}}));
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(m.read8(0xA0042), 0x42);
  EXPECT_EQ(m.read8(0xB0000), 0);
}

TEST(MemoryTest, JournalUndoRestoresInReverseOrder) {
  Memory m;
  // Set directly in the array, so the journal holds only the three writes below.
  m.data[0x500] = 0x11;
  std::vector<Memory::JournalEntry> journal;
  m.journal = &journal;
  m.write8(0x500, 0x22);
  m.write8(0x500, 0x33);
  m.write8(0x501, 0x44);
  EXPECT_EQ(journal.size(), 3u);
  // Going backwards, 500h returns from 33h to 22h and then 11h; undoing oldest first would leave
  // 22h.
  m.undo_journal();
  EXPECT_EQ(m.data[0x500], 0x11);
  EXPECT_EQ(m.data[0x501], 0);
  EXPECT_EQ(m.journal, nullptr);
}

TEST(IoBusTest, WordAccessesAreTwoByteAccessesLowFirst) {
  class Bus : public IoBus {
   public:
    uint8_t in8(uint16_t port) override {
      log.push_back(port);
      return static_cast<uint8_t>(port + 1);
    }
    void out8(uint16_t port, uint8_t value) override { writes.emplace_back(port, value); }
    std::vector<uint16_t> log;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
  } bus;
  // The second port wraps from FFFFh to 0. The low byte is FFFFh + 1 cut to 00h and the high byte
  // is 0 + 1, giving 0100h.
  EXPECT_EQ(bus.in16(0xFFFF), 0x0100);
  EXPECT_EQ(bus.log, (std::vector<uint16_t>{0xFFFF, 0x0000}));
  bus.out16(0x3D4, 0x120E);
  EXPECT_EQ(bus.writes, (std::vector<std::pair<uint16_t, uint8_t>>{{0x3D4, 0x0E}, {0x3D5, 0x12}}));
}

}  // namespace
}  // namespace zolta::host
