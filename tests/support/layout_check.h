// Layout checks of a drawn screen: from the text runs a canvas recorded, the texts that
// are cut by its edges, print over another text or were covered by what came after.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"

namespace zolta::testing {

// What is wrong with the texts drawn on `canvas`, one line each; empty when each lies
// whole inside it, none covers another's lit box, and every pixel each text lit still
// shows its colour. Runs before `first` are left out: what a box drawn over the screen
// covers on purpose.
inline std::string layout_faults(const Canvas& canvas, const std::vector<Canvas::TextRun>& runs, size_t first = 0) {
  std::string faults;
  const auto quoted = [](const Canvas::TextRun& r) {
    return "\"" + r.text + "\" at " + std::to_string(r.x) + "," + std::to_string(r.y) + " (" + std::to_string(r.w) +
           "x" + std::to_string(r.h) + ")";
  };
  for (size_t i = first; i < runs.size(); ++i) {
    const Canvas::TextRun& a = runs[i];
    if (a.w == 0) continue;
    if (a.x < 0 || a.y < 0 || a.x + a.w > canvas.width || a.y + a.h > canvas.height) {
      faults += quoted(a) + " is cut by the " + std::to_string(canvas.width) + "x" + std::to_string(canvas.height) +
                " canvas\n";
      continue;
    }
    for (size_t k = i + 1; k < runs.size(); ++k) {
      const Canvas::TextRun& b = runs[k];
      if (b.w == 0) continue;
      if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h) {
        faults += quoted(a) + " and " + quoted(b) + " print over each other\n";
      }
    }
    // The text alone, on a scratch canvas that holds its lit box.
    Canvas alone;
    alone.reset(a.w, a.h, 1, 0);
    alone.text(a.at_x - a.x, a.at_y - a.y, a.text, 0xFFFFFF, a.size, a.bold);
    int covered = 0;
    for (int y = 0; y < a.h; ++y) {
      for (int x = 0; x < a.w; ++x) {
        if (alone.pixels[static_cast<size_t>(y * a.w + x)] == 0) continue;
        covered += canvas.pixels[static_cast<size_t>((a.y + y) * canvas.width + a.x + x)] != a.colour;
      }
    }
    if (covered > 0) faults += quoted(a) + " is covered in " + std::to_string(covered) + " pixels\n";
  }
  return faults;
}

// Whether a text containing `part` was drawn.
inline bool drawn(const std::vector<Canvas::TextRun>& runs, std::string_view part) {
  return std::any_of(runs.begin(), runs.end(),
                     [&](const Canvas::TextRun& r) { return r.text.find(part) != std::string::npos; });
}

}  // namespace zolta::testing
