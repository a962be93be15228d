// The art substitution as the program uses it: loads the PC-98 or Macintosh art once,
// tracks the game's own drawing once attached, and composes each frame's replacement.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/art_files.h"
#include "graphics/composite.h"
#include "graphics/frame_view.h"
#include "graphics/screen_table.h"
#include "host/machine.h"

namespace zolta::graphics {

struct SubstitutionOptions {
  // Show the frame's own pixels in the table's keep_in_picture areas (and paint the
  // DOS picture into PC-98 art there).
  bool use_keep_in_picture = true;
};

class Substitution {
 public:
  // One recognised screen of the last frame.
  struct Found {
    Screen screen = Screen::none;
    float score = 0;
    IRect rect;
  };
  struct Impl;

  // Loads every picture of the table for `art` (nothing for Art::dos).
  Substitution(Art art, const ArtFiles& files, SubstitutionOptions options = {});
  // Destroys the draw tracker too: call before the attached machine goes.
  ~Substitution();
  Substitution(const Substitution&) = delete;
  Substitution& operator=(const Substitution&) = delete;

  Art art() const;
  // The screens that have art, each once, in table order.
  std::vector<Screen> available() const;
  // One line per missing or broken picture.
  const std::vector<std::string>& warnings() const;
  // The screens recognised in the last compose.
  const std::vector<Found>& found() const;

  // Guest memory (by linear address) without a machine; the tracker is not started.
  void set_program_memory(const uint8_t* memory);
  // Reads the machine's memory and starts a new draw tracker on it (not for Art::dos).
  void attach(host::Machine& machine);
  // The tracker's debug log; nothing before attach.
  void set_draw_log(std::function<void(const std::string&)> log);
  // True when `out` was refilled with the frame's replacement; false shows the frame as drawn.
  bool compose(const FrameView& frame, Composite& out);

  std::unique_ptr<Impl> impl;
};

}  // namespace zolta::graphics
