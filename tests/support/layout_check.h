// Layout checks of a drawn screen: from the text runs a canvas recorded, the texts that
// are cut by its edges or that print over another text.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"

namespace zolta::testing {

// What is wrong with the texts drawn on `canvas`, one line each; empty when each lies
// whole inside it and none covers another's lit box.
inline std::string layout_faults(const Canvas& canvas, const std::vector<Canvas::TextRun>& runs) {
  std::string faults;
  const auto quoted = [](const Canvas::TextRun& r) {
    return "\"" + r.text + "\" at " + std::to_string(r.x) + "," + std::to_string(r.y) + " (" + std::to_string(r.w) +
           "x" + std::to_string(r.h) + ")";
  };
  for (size_t i = 0; i < runs.size(); ++i) {
    const Canvas::TextRun& a = runs[i];
    if (a.w == 0) continue;
    if (a.x < 0 || a.y < 0 || a.x + a.w > canvas.width || a.y + a.h > canvas.height) {
      faults += quoted(a) + " is cut by the " + std::to_string(canvas.width) + "x" + std::to_string(canvas.height) +
                " canvas\n";
    }
    for (size_t k = i + 1; k < runs.size(); ++k) {
      const Canvas::TextRun& b = runs[k];
      if (b.w == 0) continue;
      if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h) {
        faults += quoted(a) + " and " + quoted(b) + " print over each other\n";
      }
    }
  }
  return faults;
}

// Whether a text containing `part` was drawn.
inline bool drawn(const std::vector<Canvas::TextRun>& runs, std::string_view part) {
  return std::any_of(runs.begin(), runs.end(),
                     [&](const Canvas::TextRun& r) { return r.text.find(part) != std::string::npos; });
}

}  // namespace zolta::testing
