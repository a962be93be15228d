// The emulated EGA: four bit planes behind the A0000h window with latches and
// write/read modes, the register ports, a CRT beam in emulated time, and rendering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/memory.h"

namespace zolta::host {

class Ega final : public VideoMemory {
 public:
  // One rendered picture: palette indices 0-15 and the colour of each index.
  struct Frame {
    int width = 0;  // 0 when nothing is rendered
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height, rows top to bottom
    uint32_t palette[16] = {};    // 0xRRGGBB
  };

  struct State;

  Ega();
  ~Ega() override;
  Ega(const Ega&) = delete;
  Ega& operator=(const Ega&) = delete;

  // Sets a BIOS video mode; 0Dh, 0Eh and 10h load their registers, others are
  // only recorded. Bit 7 of mode keeps the planes even when clear is true.
  void set_mode(uint8_t mode, bool clear);
  uint8_t mode() const;

  uint8_t vram_read(uint32_t offset) override;
  void vram_write(uint32_t offset, uint8_t value) override;

  static bool handles(uint16_t port) {  // 3C0h-3CFh, 3D4h, 3D5h, 3DAh
    return (port >= 0x3C0 && port <= 0x3CF) || port == 0x3D4 || port == 0x3D5 || port == 0x3DA;
  }
  uint8_t in8(uint16_t port);
  void out8(uint16_t port, uint8_t value);

  // The BIOS's way to the attribute palette, open even while the picture is on.
  void set_palette_register(uint8_t index, uint8_t value);
  void set_border(uint8_t value);

  // Emulated ns; an empty function means time stands at 0.
  void set_time_source(std::function<uint64_t()> source);

  uint16_t display_start() const;  // the start address in effect now
  bool in_vertical_retrace() const;
  // Next start (or end) of vertical retrace strictly after now; kNever while the
  // CRT has no retrace.
  uint64_t next_vertical_retrace_ns(bool start) const;

  void render(Frame& frame) const;
  void render_page(uint16_t start, Frame& frame) const;

  // Copies registers, latches, timing and planes; keeps this adapter's time source.
  void copy_state_from(const Ega& other);
  // One "name[index]: this vs other" line per difference, at most max_lines.
  std::string diff_state(const Ega& other, size_t max_lines) const;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace zolta::host
