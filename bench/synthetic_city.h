// The synthetic 5 x 5 city of the scene benchmarks (buildings, road lines, ground squares
// and multi-cell structures) and the frame memory images of a camera turning over it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "enhanced/world.h"

namespace zolta::bench {

using namespace zolta::enhanced;

// All bits of the five mask bytes are set, so a test of any bit in them succeeds.
inline Variant always() {
  Variant v;
  v.masks = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return v;
}

// Gives each primitive vertices of its own, with no sharing. first is taken before the indices are
// added: in ground() the square holds indices 0 to 3, so the first road line gets first 4, count 2
// and kind 2. Two points make kind 2, anything else kind 0. Indices are 16 bits, which limits a
// part to 65,536 vertices.
inline void add_prim(Part& part, std::vector<std::array<int32_t, 3>> pts, uint8_t colour) {
  Prim prim;
  prim.kind = pts.size() == 2 ? 2 : 0;
  prim.colour = colour;
  prim.first = static_cast<uint32_t>(part.indices.size());
  prim.count = static_cast<uint16_t>(pts.size());
  for (const auto& p : pts) {
    part.indices.push_back(static_cast<uint16_t>(part.vertices.size()));
    part.vertices.push_back(p);
  }
  part.prims.push_back(prim);
}

// A box building w x w x h with four walls and a roof, and a ground square with road lines.
inline Routine building(uint16_t id, int w, int h, uint8_t colour) {
  Routine r;
  r.id = id;
  Variant v = always();
  Part part;
  // The roof has the plain colour; walls facing each other share a shade. Colour 7 gives a roof of
  // 7, walls of 0x17 at y = 0 and y = w, and walls of 0x27 at the other two sides.
  add_prim(part, {{0, 0, h}, {w, 0, h}, {w, w, h}, {0, w, h}}, colour);
  add_prim(part, {{0, 0, 0}, {w, 0, 0}, {w, 0, h}, {0, 0, h}}, static_cast<uint8_t>(colour + 0x10));
  add_prim(part, {{w, 0, 0}, {w, w, 0}, {w, w, h}, {w, 0, h}}, static_cast<uint8_t>(colour + 0x20));
  add_prim(part, {{w, w, 0}, {0, w, 0}, {0, w, h}, {w, w, h}}, static_cast<uint8_t>(colour + 0x10));
  add_prim(part, {{0, w, 0}, {0, 0, 0}, {0, 0, h}, {0, w, h}}, static_cast<uint8_t>(colour + 0x20));
  // The part is copied into the variant and the variant into the routine, so each must be complete
  // before it is handed on.
  v.parts = {part};
  r.variants = {v};
  return r;
}

// One square of 2048 units, the side of a cell. The lines lie 700 units in from two opposite
// edges. Lines and patch share the square's plane and come after it in the list.
inline Routine ground(uint16_t id) {
  Routine r;
  r.id = id;
  Variant v = always();
  Part part;
  add_prim(part, {{0, 0, 0}, {2048, 0, 0}, {2048, 2048, 0}, {0, 2048, 0}}, 8);
  add_prim(part, {{0, 700, 0}, {2048, 700, 0}}, 15);
  add_prim(part, {{0, 1348, 0}, {2048, 1348, 0}}, 15);
  add_prim(part, {{900, 900, 0}, {1100, 900, 0}, {1100, 1100, 0}, {900, 1100, 0}}, 14);
  v.parts = {part};
  r.variants = {v};
  return r;
}

// The 5 x 5 big tiles are 16 cells wide each, which gives the 80 x 80 cells. Routines are referred
// to by id, so the ids in the lists, calls and compounds below must match those pushed here.
inline World synthetic_city() {
  World world;
  world.width = world.height = 5;
  world.cells.assign(80 * 80, Cell{});
  world.ground.fill(0x2A);
  world.routines.push_back(ground(0x100));
  world.routines.push_back(building(0x110, 900, 600, 7));
  world.routines.push_back(building(0x120, 600, 1400, 3));
  // A structure over several cells: a long bridge deck drawn as pieces.
  Routine deck;
  deck.id = 0x130;
  Variant dv = always();
  Part dp;
  add_prim(dp, {{0, 0, 300}, {6000, 0, 300}, {6000, 400, 300}, {0, 400, 300}}, 6);
  // One unit above the deck, so the line isn't in the deck's own plane.
  add_prim(dp, {{0, 200, 301}, {6000, 200, 301}}, 14);
  dv.parts = {dp};
  deck.variants = {dv};
  world.routines.push_back(deck);
  Routine bridge;
  bridge.id = 0x140;
  bridge.has_sub_calls = true;
  Variant bv = always();
  // The bridge has no parts of its own. It calls the deck twice, the second time 6000 units on,
  // which is the deck's length, so the pieces meet and span 12,000 units, nearly six cells.
  bv.calls = {{0x130, 0, 0, 0}, {0x130, 6000, 0, 0}};
  bridge.variants = {bv};
  world.routines.push_back(bridge);
  for (int t = 0; t < 4; ++t) {
    CellType& type = world.types[static_cast<size_t>(t)];
    type.used = true;
    type.lists[0] = {{0x100, 0, 0, 0}};
    // Type 0 stays bare ground. In type 3 the two 900-unit buildings cover 100 to 1000 and 1100 to
    // 2000 on both axes, so they neither touch nor leave the cell.
    if (t >= 1) type.lists[1].push_back({static_cast<uint16_t>(t == 2 ? 0x120 : 0x110), 100, 100, 0});
    if (t == 3) type.lists[1].push_back({0x110, 1100, 1100, 0});
  }
  for (int x = 0; x < 80; ++x)
    for (int y = 0; y < 80; ++y) world.cells[static_cast<size_t>(x * 80 + y)] = Cell{static_cast<uint8_t>((x * 7 + y * 3) % 4), 0};
  // The last bridge, i = 19, starts at x = 78,824 and y = 117,236, inside the city's 163,840
  // units.
  for (int i = 0; i < 20; ++i) world.compounds.push_back({0x140, 4096 * i + 1000, 2048 * (i * 3 % 80) + 500, 0, {}});
  return world;
}

// Stores the low byte first, at a 16-bit offset from 0x224A0. Negative values keep their two's
// complement form: -5 is stored as FB FF.
inline void put16(std::vector<uint8_t>& image, uint16_t offset, int value) {
  image[0x224A0u + offset] = static_cast<uint8_t>(value & 0xFF);
  image[0x224A0u + offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The camera starts at the city's middle, cell 40 of 80 on both axes. A position is split into a
// high word and 15 low bits: 81,920 becomes 2 and 16,384, as 2 * 32,768 + 16,384.
inline std::vector<uint8_t> frame(int step) {
  std::vector<uint8_t> image(0x100000, 0);
  const int x = 40 * 2048 + step * 37, y = 40 * 2048 + step * 11;
  put16(image, 0x2C93, x >> 15);
  put16(image, 0x2C71, x & 0x7FFF);
  put16(image, 0x2C95, y >> 15);
  put16(image, 0x2C73, y & 0x7FFF);
  put16(image, 0x2C75, 300);
  put16(image, 0x2C77, (30 + step) % 360);
  put16(image, 0x2C79, -5);
  const int window[6] = {0, 0, 319, 119, 160, 60};
  // Paired with window by index; the offsets aren't in ascending order, so the two arrays must be
  // changed together.
  const uint16_t at[6] = {0x315E, 0x315A, 0x3160, 0x315C, 0x3169, 0x316B};
  for (int i = 0; i < 6; ++i) put16(image, at[i], window[i]);
  const int mirror[6] = {110, 4, 209, 30, 17, 160};
  for (int i = 0; i < 6; ++i) put16(image, static_cast<uint16_t>(0x35A3 + 2 * i), mirror[i]);
  put16(image, 0x2CD5, 1);
  // No moving objects: every big tile's two lists are empty.
  for (int t = 0; t < 25; ++t) {
    // Both tables point all 25 tiles at one shared list, whose first word, 0xFFFF, ends it at
    // once. The first table ends at 0xEF8C, just where the second begins.
    put16(image, static_cast<uint16_t>(0xEF5A + 2 * t), 0xEF00);
    put16(image, static_cast<uint16_t>(0xEF8C + 2 * t), 0xEF00);
  }
  put16(image, 0xEF00, 0xFFFF);
  return image;
}

}  // namespace zolta::bench
