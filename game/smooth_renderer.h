// In-between race pictures: a snapshot of the whole machine at one point of every game
// frame, and the game's own drawing code replayed on a private scratch machine with
// the cars and objects moved between the two latest snapshots.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/cpu.h"
#include "host/ega.h"
#include "host/io_bus.h"
#include "host/machine.h"
#include "host/memory.h"
#include "host/registers.h"

namespace zolta::game {

class SmoothRenderer {
 public:
  // The machine state of one game frame.
  struct Snapshot {
    std::vector<uint8_t> memory = std::vector<uint8_t>(host::Memory::kSize, 0);
    host::Ega ega;
    host::Registers registers;
    uint64_t time_ns = 0;
    uint64_t sequence = 0;  // 0: never taken
  };

  // The game's own race picture of one frame, per page.
  struct PureImage {
    bool valid = false;
    uint64_t sequence = 0;
    host::Ega::Frame frame;
  };

  // The page as it was when the game had drawn its rear-view mirror.
  struct MirrorImage {
    bool valid = false;
    uint64_t sequence = 0;
    int view = 0;  // 1: DS:2B87 = 0055h, 2: FFABh, else 0
    host::Ega::Frame frame;
  };

  // What the Enhanced view draws from: the replayed picture, the live picture with the
  // race window's see-through pixels at index FFh, the replayed memory and the horizon.
  struct Layers {
    host::Ega::Frame back;
    host::Ega::Frame front;
    std::vector<uint8_t> memory = std::vector<uint8_t>(host::Memory::kSize, 0);
    bool mirror = false;
    int rows = 0;
    uint16_t src = 0;
    uint16_t dst = 0;
  };

  // The scratch machine's ports: the EGA's answer for the EGA's ports, FFh (and dropped
  // writes) for every other.
  class ScratchIo final : public host::IoBus {
   public:
    explicit ScratchIo(host::Ega& ega) : ega_(&ega) {}
    uint8_t in8(uint16_t port) override { return host::Ega::handles(port) ? ega_->in8(port) : 0xFF; }
    void out8(uint16_t port, uint8_t value) override {
      if (host::Ega::handles(port)) ega_->out8(port, value);
    }

   private:
    host::Ega* ega_;
  };

  SmoothRenderer(host::Machine& machine, bool layers);
  ~SmoothRenderer();
  SmoothRenderer(const SmoothRenderer&) = delete;
  SmoothRenderer& operator=(const SmoothRenderer&) = delete;

  void capture_frame();
  void capture_pure_image();
  void capture_mirror_image();

  // One replay of the drawing code into `out` with the in-between positions for alpha.
  bool replay(double alpha, host::Ega::Frame& out);
  // The page index of the live displayed picture (rendered into the shown frame), or -1.
  int shown_page();
  // Pixels of the race window where a replay of the latest snapshot differs from the
  // game's own picture of that frame; -1 when no comparison can be made.
  int self_check();

  double blend_alpha(uint64_t now_ns) const;
  void interpolate(double alpha);
  static bool freeway_shift(const Snapshot& previous, const Snapshot& latest, int road_shift[2], int car_shift[2]);
  bool render(uint64_t now_ns, host::Ega::Frame& out);
  bool render_layers(uint64_t now_ns, Layers& layers);

  // The scratch CPU, for the drawing patches that replayed frames need as well.
  host::Cpu& scratch_cpu() { return *scratch_cpu_; }
  const host::Memory& scratch_memory() const { return scratch_memory_; }
  const Snapshot& latest() const { return *latest_; }
  const Snapshot& previous() const { return *previous_; }
  const PureImage& pure_image(int page) const { return pure_[static_cast<size_t>(page)]; }
  const MirrorImage& mirror_image(int page) const { return mirrors_[static_cast<size_t>(page)]; }

  bool disabled() const { return disabled_; }
  // Why the renderer turned itself off, empty while it works.
  const std::string& disabled_reason() const { return disabled_reason_; }
  uint64_t game_frames() const { return snapshot_counter_; }
  uint64_t display_frames() const { return replay_count_; }
  double replay_ms() const { return replay_ms_; }

  bool layers_mode() const { return layers_; }
  bool blend = true;         // in-between positions; off: the latest state redrawn
  bool mirror_layer = true;  // off while the other versions' art is shown

 private:
  void install_scratch_hooks();
  void install_live_watches();
  void capture_page_image(host::Ega::Frame& frame, bool& valid, uint64_t& sequence, int& page);
  void disable(std::string reason);

  host::Machine& machine_;
  bool layers_;
  std::vector<uint8_t>* layers_memory_ = nullptr;
  std::array<uint64_t, 5> live_watches_{};
  std::unique_ptr<Snapshot> previous_;
  std::unique_ptr<Snapshot> latest_;
  std::array<PureImage, 2> pure_;
  std::array<MirrorImage, 2> mirrors_;
  bool image_taken_ = false;
  struct Horizon {
    int rows = 0;
    uint16_t src = 0;
    uint16_t dst = 0;
    uint16_t page = 0;
  } horizon_;
  host::Memory scratch_memory_;
  host::Ega scratch_ega_;
  std::unique_ptr<ScratchIo> scratch_io_;
  std::unique_ptr<host::Cpu> scratch_cpu_;
  std::vector<host::Memory::JournalEntry> journal_;
  std::vector<uint16_t> handled_;  // objects already moved by this interpolation
  bool memory_loaded_ = false;
  bool disabled_ = false;
  std::string disabled_reason_;
  host::Ega::Frame scratch_frame_;
  host::Ega::Frame shown_frame_;
  uint64_t snapshot_counter_ = 0;
  uint64_t replay_count_ = 0;
  double replay_ms_ = 0.0;
};

}  // namespace zolta::game
