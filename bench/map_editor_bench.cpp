// map_editor_bench: the map editor's picture of the synthetic 5 x 5 city (buildings, road
// lines, ground squares and multi-cell structures) at 32 pixels a cell: the whole render,
// and the edits that repair the picture around what they change (a cell of a design that
// three big tiles show, a big tile's design, a big tile's ground). Prints milliseconds
// each; an edit is meant to take less than 1 ms. Then the bytes the undo history holds
// after 1,000 strokes of a cell, after one stroke of 1,000 cells and after ] held for
// 1,000 repeats.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "bench/allocation_count.h"
#include "bench/synthetic_city.h"
#include "ui/map_edits.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Big tile t shows design t mod 12 (design 0 shared by three tiles); the cells use
// the synthetic city's four building types.
zolta::game::CityMap bench_map() {
  zolta::game::CityMap map;
  for (int t = 0; t < 25; ++t) map.layout[t] = static_cast<uint8_t>(t % 12);
  map.ground.fill(7);
  for (int d = 0; d < 12; ++d) {
    for (int c = 0; c < 256; ++c) map.designs[d][c] = {static_cast<uint8_t>((c * 7 + d * 3) % 4), 0};
  }
  return map;
}

// The bytes allocated by `edit` on a fresh map and still live after it.
int64_t history_bytes(const zolta::enhanced::World& world, const std::function<void(zolta::ui::MapEdits&)>& edit) {
  zolta::ui::MapEdits edits(bench_map(), world, std::filesystem::temp_directory_path(),
                            {[](const std::vector<uint32_t>&, int, int) {},
                             [](const std::vector<uint32_t>&, int, int, int, int) {}});
  edits.repaint();
  edits.say("a message as long as the edits' own, so that its room is there before the count");
  const int64_t live = zolta::bench::live_bytes();
  edit(edits);
  edits.say("a message as long as the edits' own, so that its room is there before the count");
  return zolta::bench::live_bytes() - live;
}

}  // namespace

int main() {
  const zolta::enhanced::World world = zolta::bench::synthetic_city();
  size_t uploaded_pixels = 0;
  int uploads = 0;
  zolta::ui::MapEdits edits(bench_map(), world, std::filesystem::temp_directory_path(),
                            {[](const std::vector<uint32_t>&, int, int) {},
                             [&](const std::vector<uint32_t>&, int, int, int w, int h) {
                               uploaded_pixels += static_cast<size_t>(w) * h;
                               ++uploads;
                             }});
  edits.repaint();  // warm-up

  constexpr int kRenders = 5;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kRenders; ++i) edits.repaint();
  const double render_ms = ms_since(start) / kRenders;

  // Cells of design 0 (big tiles 0, 12 and 24), each painted then undone.
  constexpr int kEdits = 400;
  start = Clock::now();
  for (int i = 0; i < kEdits; ++i) {
    const int row = (i * 5) % 16;
    const int column = (i * 3) % 16;
    edits.brush_type = static_cast<uint8_t>((edits.working.cell(row, column).type + 1) % 4);
    edits.paint_start(row, column);
    edits.paint_end();
  }
  const double cell_ms = ms_since(start) / kEdits;
  const double cell_pixels = static_cast<double>(uploaded_pixels) / uploads;

  constexpr int kTileEdits = 50;
  start = Clock::now();
  for (int i = 0; i < kTileEdits; ++i) edits.step_design(i % 25, 1);
  const double design_ms = ms_since(start) / kTileEdits;
  start = Clock::now();
  for (int i = 0; i < kTileEdits; ++i) edits.flip_ground(i % 25);
  const double ground_ms = ms_since(start) / kTileEdits;
  start = Clock::now();
  for (int i = 0; i < kEdits; ++i) edits.undo();
  const double undo_ms = ms_since(start) / kEdits;

  std::printf("map_editor_bench: whole picture 2560 x 2560: %.1f ms a render\n", render_ms);
  std::printf("map_editor_bench: a cell of a design three big tiles show: %.3f ms an edit (%.0f pixels an upload, "
              "3 uploads)\n",
              cell_ms, cell_pixels);
  std::printf("map_editor_bench: a big tile's design: %.3f ms; its ground: %.3f ms; an undo: %.3f ms\n", design_ms,
              ground_ms, undo_ms);
  std::printf("map_editor_bench: aim: an edit under 1 ms: %s\n", cell_ms < 1.0 ? "met" : "NOT met");

  constexpr int kSteps = 1000;
  const int64_t cells = history_bytes(world, [](zolta::ui::MapEdits& e) {
    for (int i = 0; i < kSteps; ++i) {
      e.brush_type = static_cast<uint8_t>((e.working.cell(i / 80, i % 80).type + 1) % 4);
      e.paint_start(i / 80, i % 80);
      e.paint_end();
    }
  });
  const int64_t line = history_bytes(world, [](zolta::ui::MapEdits& e) {
    e.brush_type = 3;
    e.brush_height = 1;
    e.paint_start(0, 0);
    for (int row = 0; row < 80; row += 2) {
      e.paint_to(row, 79);
      e.paint_to(row + 1, 79);
      e.paint_to(row + 1, 0);
      e.paint_to(row + 2, 0);
    }
    e.paint_end();
  });
  const int64_t held = history_bytes(world, [](zolta::ui::MapEdits& e) {
    for (int i = 0; i < kSteps; ++i) e.step_design(6, 1, i > 0);
  });
  std::printf("map_editor_bench: the undo history: 1,000 strokes of a cell %.1f KB, one stroke over the whole map "
              "%.1f KB, ] held for 1,000 repeats %.1f KB\n",
              static_cast<double>(cells) / 1024, static_cast<double>(line) / 1024, static_cast<double>(held) / 1024);
  return 0;
}
