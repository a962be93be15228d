// A plan view of the city from straight above, for the city-map editor: ground colours,
// every object drawn flat from its traced variant or model, and the big-tile grid.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "enhanced/transforms.h"
#include "enhanced/world.h"

namespace zolta::enhanced {

class TopDown {
 public:
  // A picture point: column and row.
  struct P {
    double x = 0, y = 0;
  };
  // The standard 16-colour EGA palette as 0xRRGGBB.
  static constexpr std::array<uint32_t, 16> kPalette = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  static constexpr uint32_t kGrid = 0xFFFFFF;

  TopDown(const World& world, int scale, int cells_x, int cells_y);
  TopDown(const World& world, int scale);

  void set_cell(int x, int y, Cell cell);
  void set_ground(int index, uint8_t colour);
  void render();
  // Repaints cells x0 <= x < x1, y0 <= y < y1; reports the pixel rectangle it may have changed.
  void render_cells(int x0, int y0, int x1, int y1, int& left, int& top, int& w, int& h);
  void draw_window(int x0, int y0, int x1, int y1);
  bool compound_listed(const CompoundInstance& instance) const;
  void draw(const Variant& variant, const Vec3i& position);
  void seg(P a, P b, uint8_t colour);
  // A polygon in one of the game's colour bytes (a dither pair above 0Fh).
  void fill(const std::vector<P>& points, uint8_t colour);
  // A size x size picture of one cell of `type` on `background`.
  static std::vector<uint32_t> thumbnail(const World& world, int type, int size, uint32_t background);

  const World& world;
  int scale = 0;
  double unit = 0;
  int cells_x = 0, cells_y = 0;
  int width = 0, height = 0;
  std::vector<Cell> cells;
  std::vector<uint8_t> ground;
  std::vector<uint32_t> pixels;
  std::array<int, 4> dirty = {0, 0, 0, 0};  // left, top, right, bottom (exclusive)

 private:
  P at(double x, double y) const { return {y * unit, height - 1 - x * unit}; }
  void put(int column, int row, uint32_t rgb);
  bool whole_map() const;
};

}  // namespace zolta::enhanced
