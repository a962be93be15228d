/*
 * Draws race pictures for moments between two game frames by running the game's own drawing code
 * again on a private CPU, memory and EGA. Watches on the live CPU fill two snapshots in turn and
 * keep a picture of a page once the game has drawn it. A replay starts from the latest snapshot,
 * runs until an end address stops it, renders the page and rolls the scratch memory back. The
 * snapshot counter ties pictures to snapshots, which lets self_check() compare like with like.
 */
#include "game/smooth_renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "game/smooth_addresses.h"

namespace zolta::game {

using namespace smooth;

namespace {

uint16_t word_at(const std::vector<uint8_t>& memory, uint32_t linear) {
  return static_cast<uint16_t>(memory[linear & host::Memory::kMask] |
                               memory[(linear + 1) & host::Memory::kMask] << 8);
}

uint16_t data_word(const std::vector<uint8_t>& memory, uint16_t offset) { return word_at(memory, kDataBase + offset); }

bool is_page(uint16_t page_word) { return page_word == 0xA000 || page_word == 0xA200; }

// The display start of a page segment: 0 for A000h, 2000h for A200h.
uint16_t page_start(uint16_t page_word) { return static_cast<uint16_t>((page_word * 16u) & 0xFFFF); }

// Pops the return address the caller pushed, so a routine hooked at its entry is skipped as if it
// had returned at once.
void near_return(host::Cpu& cpu) { cpu.regs.ip = cpu.pop16(); }

}  // namespace

SmoothRenderer::SmoothRenderer(host::Machine& machine, bool layers)
    : machine_(machine),
      layers_(layers),
      previous_(std::make_unique<Snapshot>()),
      latest_(std::make_unique<Snapshot>()) {
  scratch_memory_.video = &scratch_ega_;
  handled_.reserve(static_cast<size_t>(kObjectTables.size()) * kObjectTableWords * kObjectListEntries);
  scratch_io_ = std::make_unique<ScratchIo>(scratch_ega_);
  scratch_cpu_ = std::make_unique<host::Cpu>(scratch_memory_, *scratch_io_);
  install_scratch_hooks();
  install_live_watches();
}

SmoothRenderer::~SmoothRenderer() {
  // Without layers only the first two slots are filled, and 0 marks the rest. The handlers hold
  // this object's pointer, so they must leave the live CPU before it goes.
  for (const uint64_t id : live_watches_) {
    if (id != 0) machine_.cpu.remove_watch(id);
  }
}

void SmoothRenderer::install_scratch_hooks() {
  host::Cpu& cpu = *scratch_cpu_;
  // No BIOS or DOS in here: a service call in the replayed code does nothing.
  cpu.escape = [](host::Cpu&, uint8_t) {};
  cpu.set_code_hook(kSkippedB.linear, near_return);
  cpu.set_code_hook(kSkippedA.linear, near_return);
  cpu.set_code_hook(kCityDrawn.linear, [](host::Cpu& c) { c.stop = true; });
  cpu.set_code_hook(kFreewayDrawn.linear, [](host::Cpu& c) { c.stop = true; });
  // Notes the horizon copy, but only one made with AX = A400h. BP is read as signed and anything
  // below 2 counts as one row, so 0 and FFFFh both give 1. A later copy in the same replay
  // overwrites an earlier one.
  cpu.add_watch(kHorizonCopy.linear, [this](host::Cpu& c) {
    if (c.regs.ax != 0xA400) return;
    const auto rows = static_cast<int16_t>(c.regs.bp);
    horizon_.rows = rows < 2 ? 1 : rows;
    horizon_.src = c.regs.si;
    horizon_.dst = c.regs.di;
    horizon_.page = c.regs.dx;
  });
  if (layers_) {
    cpu.set_code_hook(kMemoryImage.linear, [this](host::Cpu& c) {
      if (layers_memory_ != nullptr) {
        *layers_memory_ = scratch_memory_.data;
        image_taken_ = true;
      }
      near_return(c);
    });
  }
}

void SmoothRenderer::install_live_watches() {
  host::Cpu& cpu = machine_.cpu;
  live_watches_[0] = cpu.add_watch(kCitySnapshot.linear, [this](host::Cpu&) { capture_frame(); });
  live_watches_[1] = cpu.add_watch(kCityDrawn.linear, [this](host::Cpu&) { capture_pure_image(); });
  if (!layers_) return;
  live_watches_[2] = cpu.add_watch(kFreewaySnapshot.linear, [this](host::Cpu&) {
    const auto& memory = machine_.memory.data;
    if (memory[kDataBase + kFreewayByte] != 0 && memory[kDataBase + kFreewayPaused] == 0) capture_frame();
  });
  live_watches_[3] = cpu.add_watch(kFreewayImage.linear, [this](host::Cpu&) {
    if (machine_.memory.data[kDataBase + kFreewayByte] != 0) capture_pure_image();
  });
  live_watches_[4] = cpu.add_watch(kMirrorDrawn.linear, [this](host::Cpu&) { capture_mirror_image(); });
}

void SmoothRenderer::capture_frame() {
  // The older snapshot is overwritten in place, so its memory buffer is reused. A reference kept
  // from latest() means the previous frame after this.
  std::swap(previous_, latest_);
  Snapshot& snap = *latest_;
  std::copy(machine_.memory.data.begin(), machine_.memory.data.end(), snap.memory.begin());
  snap.ega.copy_state_from(machine_.ega);
  snap.registers = machine_.cpu.regs;
  snap.time_ns = machine_.emulated_ns();
  snap.sequence = ++snapshot_counter_;
  memory_loaded_ = false;
}

// Stamps the picture with the current snapshot count. If the page word names neither page, page
// becomes -1 and the frame, valid and sequence stay as they were.
void SmoothRenderer::capture_page_image(host::Ega::Frame& frame, bool& valid, uint64_t& sequence, int& page) {
  const uint16_t page_word = word_at(machine_.memory.data, kPageWord.linear);
  page = -1;
  if (!is_page(page_word)) return;
  page = page_word == 0xA000 ? 0 : 1;
  machine_.ega.render_page(page_start(page_word), frame);
  valid = true;
  sequence = snapshot_counter_;
}

void SmoothRenderer::capture_pure_image() {
  const uint16_t page_word = word_at(machine_.memory.data, kPageWord.linear);
  if (!is_page(page_word)) return;
  PureImage& image = pure_[page_word == 0xA000 ? 0 : 1];
  int page = 0;
  capture_page_image(image.frame, image.valid, image.sequence, page);
}

void SmoothRenderer::capture_mirror_image() {
  const uint16_t page_word = word_at(machine_.memory.data, kPageWord.linear);
  if (!is_page(page_word)) return;
  MirrorImage& image = mirrors_[page_word == 0xA000 ? 0 : 1];
  int page = 0;
  capture_page_image(image.frame, image.valid, image.sequence, page);
  const uint16_t view = data_word(machine_.memory.data, kMirrorView);
  image.view = view == 0x0055 ? 1 : view == 0xFFAB ? 2 : 0;
}

void SmoothRenderer::disable(std::string reason) {
  if (disabled_) return;
  disabled_ = true;
  disabled_reason_ = std::move(reason);
}

bool SmoothRenderer::replay(double alpha, host::Ega::Frame& out) {
  const auto started = std::chrono::steady_clock::now();
  host::Cpu& cpu = *scratch_cpu_;
  // The full copy is made once per snapshot; later replays of it rely on the journal having put
  // the memory back.
  if (!memory_loaded_) {
    std::copy(latest_->memory.begin(), latest_->memory.end(), scratch_memory_.data.begin());
    memory_loaded_ = true;
  }
  // Copied for every replay, because the journal belongs to the memory and the run also changes
  // the EGA.
  scratch_ega_.copy_state_from(latest_->ega);
  journal_.clear();
  scratch_memory_.journal = &journal_;
  interpolate(alpha);
  cpu.regs = latest_->registers;
  cpu.regs.ip = kReplayStart.offset;
  cpu.halted = false;
  image_taken_ = false;
  horizon_.rows = 0;
  horizon_.src = 0;
  horizon_.dst = 0;

  const uint64_t start_cycles = cpu.cycles;
  cpu.run(kReplayBudgetCycles);
  // A stop counts as a finished drawing only at one of the two end addresses. Any other stop, or a
  // spent budget, leaves the output frame untouched and disables the renderer.
  const bool ended = cpu.stop && cpu.regs.cs == kCodeSegment &&
                     (cpu.regs.ip == kCityDrawn.offset || cpu.regs.ip == kFreewayDrawn.offset);
  if (ended) {
    if (layers_memory_ != nullptr && !image_taken_) *layers_memory_ = scratch_memory_.data;
    const uint16_t page_word = word_at(scratch_memory_.data, kPageWord.linear);
    scratch_ega_.render_page(page_start(page_word), out);
    // Horizon values noted with a different page in DX do not belong to this picture, so they are
    // cleared.
    if (horizon_.page != page_word) {
      horizon_.rows = 0;
      horizon_.src = 0;
      horizon_.dst = 0;
    }
  } else {
    char where[96];
    if (cpu.cycles - start_cycles >= static_cast<uint64_t>(kReplayBudgetCycles)) {
      std::snprintf(where, sizeof where, "the replayed drawing ran past %lld cycles at %04X:%04X",
                    static_cast<long long>(kReplayBudgetCycles), cpu.regs.cs, cpu.regs.ip);
    } else {
      std::snprintf(where, sizeof where, "the replayed drawing stopped at %04X:%04X", cpu.regs.cs, cpu.regs.ip);
    }
    disable(where);
  }
  // Must follow the copies above, which need the memory as drawn. It runs after a failure too, or
  // the next replay would start from altered memory.
  scratch_memory_.undo_journal();
  ++replay_count_;
  replay_ms_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return ended;
}

// Refreshes the shown frame even when the answer is -1. A display start of 2000h gives page 1,
// provided a picture of that page was captured.
int SmoothRenderer::shown_page() {
  machine_.ega.render(shown_frame_);
  if (shown_frame_.width != 320) return -1;
  const uint16_t start = machine_.ega.display_start();
  if (start != 0 && start != 0x2000) return -1;
  const int page = start == 0 ? 0 : 1;
  return pure_[static_cast<size_t>(page)].valid ? page : -1;
}

// Waits until the game has drawn the latest snapshot itself: with snapshot 8 and a page picture
// stamped 7 the result is -1. The check runs a real replay, so it adds to the counters and can
// disable the renderer.
int SmoothRenderer::self_check() {
  if (layers_ || disabled_ || latest_->sequence == 0) return -1;
  const uint16_t page_word = word_at(latest_->memory, kPageWord.linear);
  const int page = page_word == 0xA000 ? 0 : 1;
  const PureImage& pure = pure_[static_cast<size_t>(page)];
  if (!pure.valid || pure.sequence != latest_->sequence) return -1;
  if (!replay(1.0, scratch_frame_)) return -1;
  if (scratch_frame_.width != pure.frame.width || scratch_frame_.height != pure.frame.height) return -1;
  // The window edges are signed and inclusive, clamped to the picture: a top of FFFEh is -2 and
  // becomes 0, a bottom of 250 in a 200-line picture becomes 199. A reversed pair of edges
  // compares nothing and gives 0.
  const int top = std::max<int>(static_cast<int16_t>(data_word(latest_->memory, kWindowTop)), 0);
  const int bottom =
      std::min<int>(pure.frame.height - 1, static_cast<int16_t>(data_word(latest_->memory, kWindowBottom)));
  const int left = std::max<int>(static_cast<int16_t>(data_word(latest_->memory, kWindowLeft)), 0);
  const int right =
      std::min<int>(pure.frame.width - 1, static_cast<int16_t>(data_word(latest_->memory, kWindowRight)));
  int differ = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(pure.frame.width) + static_cast<size_t>(x);
      differ += scratch_frame_.pixels[at] != pure.frame.pixels[at] ? 1 : 0;
    }
  }
  return differ;
}

}  // namespace zolta::game
