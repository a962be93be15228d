// The emulated PC's flat 1 MiB of guest memory, with the EGA window at A0000h,
// a read-only top above write_limit and an optional undo journal of writes.
#pragma once

#include <cstdint>
#include <vector>

namespace zolta::host {

// The device that answers linear A0000h-AFFFFh (the EGA).
class VideoMemory {
 public:
  virtual ~VideoMemory() = default;
  virtual uint8_t vram_read(uint32_t offset) = 0;
  virtual void vram_write(uint32_t offset, uint8_t value) = 0;
};

struct Memory {
  static constexpr uint32_t kSize = 0x100000;
  static constexpr uint32_t kMask = 0xFFFFF;
  static constexpr uint32_t kVideoBase = 0xA0000;
  static constexpr uint32_t kVideoSize = 0x10000;

  struct JournalEntry {
    uint32_t address;
    uint8_t old_value;
  };

  std::vector<uint8_t> data = std::vector<uint8_t>(kSize, 0);
  std::vector<JournalEntry>* journal = nullptr;  // not owned
  VideoMemory* video = nullptr;                  // not owned
  uint32_t write_limit = kSize;

  // The only way the CPU and the emulator's services write guest memory.
  void write8(uint32_t address, uint8_t value) {
    address &= kMask;
    if (address - kVideoBase < kVideoSize && video != nullptr) {
      video->vram_write(address - kVideoBase, value);
      return;
    }
    if (address >= write_limit) return;
    if (journal != nullptr) journal->push_back({address, data[address]});
    data[address] = value;
  }

  // A guest read by the same window rule (reading video memory loads the EGA latches).
  uint8_t read8(uint32_t address) {
    address &= kMask;
    if (address - kVideoBase < kVideoSize && video != nullptr) return video->vram_read(address - kVideoBase);
    return data[address];
  }

  // Restores every journaled write, last first, and detaches the journal.
  void undo_journal() {
    if (journal == nullptr) return;
    for (auto it = journal->rbegin(); it != journal->rend(); ++it) data[it->address] = it->old_value;
    journal = nullptr;
  }
};

}  // namespace zolta::host
