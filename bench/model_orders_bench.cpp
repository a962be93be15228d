// Host time of what a race start does for an edited model: make_orders, and the whole
// write_models of a pack, for the largest model the game accepts (128 vertices, 257
// faces, the 64 KB model area full) shaped so that the pass that draws faces lying on
// others last tests every point of every earlier face and finds none lying there, once
// with no face to move (one pass an octant) and once with two faces that lie on each
// other (every pass moves one, so all four run). It prints the milliseconds (best of
// five); for the repeatedly mirrored cube of 98304 faces,
// a model the game no longer accepts, how soon its pack and write_models refuse it; and
// how the time of make_orders grew with the face count on that cube:
//   build/bench/model_orders_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/models/install_pack.h"
#include "game/models/model_data.h"
#include "game/models/model_table.h"

namespace {

using zolta::game::ModelData;
using Polygon = std::vector<uint16_t>;

constexpr int kFlatPoints = 120;  // vertices on the plane y = 0 inside every face's box
constexpr int kPolygonPoints = 16;

template <typename Work>
double best_ms(int runs, Work&& work) {
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Every face: a big triangle on y = 0 (its plane and box hold every other point on the
// plane), then polygons of points on the plane added round the faces until the model
// takes the whole area, and as the very last point of every face one vertex 100 below
// the plane: each face almost lies on each other one, and the test finds out only at
// that last point.
ModelData largest_model() {
  ModelData m;
  m.vertices.assign(zolta::game::kReference.begin(), zolta::game::kReference.end());
  m.vertices.insert(m.vertices.end(), {{-1000, 0, -1000}, {1000, 0, -1000}, {0, 0, 1000}});
  for (int i = 0; i < kFlatPoints; ++i) {
    m.vertices.push_back({static_cast<int16_t>(-300 + 5 * i), 0, static_cast<int16_t>(-200 + 3 * i)});
  }
  const auto below = static_cast<uint16_t>(m.vertices.size());
  m.vertices.push_back({0, 100, 0});
  for (int f = 0; f < zolta::game::kMaxOrderFaces; ++f) {
    ModelData::Face face;
    face.flags = 0x0001;
    face.colour = static_cast<uint8_t>(1 + f % 15);
    face.polygons = {{4, 5, 6}};
    m.faces.push_back(face);
  }
  size_t words = zolta::game::area_bytes(m) / 2;
  const size_t all = zolta::game::kModelAreaBytes / 2;
  for (size_t next = 0; words + 3 <= all; ++next) {
    const size_t points = std::min<size_t>(kPolygonPoints, all - words - 2);
    Polygon polygon;
    for (size_t p = 0; p < points; ++p) polygon.push_back(static_cast<uint16_t>(7 + (next * 7 + p) % kFlatPoints));
    m.faces[next % m.faces.size()].polygons.push_back(polygon);
    words += points + 2;
  }
  for (size_t f = 0; words < all; ++f, ++words) m.faces[f].polygons.front().push_back(7);
  for (ModelData::Face& face : m.faces) face.polygons.back().back() = below;
  return m;
}

// The cube of the object editor's mirror command pressed again and again before it
// stopped: 6 faces, mirrored, then every face copied once more on each press.
ModelData mirrored_cube(size_t faces) {
  ModelData m;
  m.vertices.assign(zolta::game::kReference.begin(), zolta::game::kReference.end());
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 8; ++i) {
      const int x = (i & 4 ? 48 : 32) * (side ? -1 : 1);
      m.vertices.push_back({static_cast<int16_t>(x), static_cast<int16_t>(i & 2 ? 0 : -16),
                            static_cast<int16_t>(i & 1 ? 8 : -8)});
    }
  const std::vector<Polygon> quads = {{0, 2, 3, 1}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 5, 7, 3}};
  while (m.faces.size() < faces) {
    for (int side = 0; side < 2 && m.faces.size() < faces; ++side)
      for (const Polygon& q : quads) {
        ModelData::Face face;
        face.flags = 0x0001;
        Polygon p;
        for (uint16_t v : q) p.push_back(static_cast<uint16_t>(4 + 8 * side + v));
        face.polygons = {p};
        m.faces.push_back(face);
      }
  }
  return m;
}

// Guest memory with slot 2's table entry and header where write_models looks for them.
void give_slot_2(zolta::host::Memory& memory) {
  using zolta::game::kModelSegment;
  using zolta::game::linear;
  auto put = [&](uint16_t offset, uint16_t value) {
    memory.data[linear(kModelSegment, offset)] = static_cast<uint8_t>(value);
    memory.data[linear(kModelSegment, static_cast<uint16_t>(offset + 1))] = static_cast<uint8_t>(value >> 8);
  };
  put(static_cast<uint16_t>(zolta::game::kModelTable + 8 * 2), 0x7300);
  put(0x7300, kModelSegment);
}

}  // namespace

int main() {
  const ModelData largest = largest_model();
  std::printf("largest model: %zu vertices, %zu faces, %zu bytes of the model area; check_model: \"%s\"\n",
              largest.vertices.size(), largest.faces.size(), zolta::game::area_bytes(largest),
              zolta::game::check_model(largest).c_str());

  ModelData ordered;
  const double orders_ms = best_ms(5, [&] {
    ordered = largest;
    zolta::game::make_orders(ordered);
  });
  std::printf("make_orders: %.1f ms (best of 5), %zu faces in each order\n", orders_ms, ordered.orders[0].size());

  // The same with faces 0 and 1 the bare big triangle: each lies on the other, so every
  // pass moves one of them and all four passes run over the whole order.
  ModelData moving = largest;
  moving.faces[0].polygons = {{4, 5, 6}};
  moving.faces[1].polygons = {{4, 5, 6}};
  const double moving_ms = best_ms(5, [&] {
    ordered = moving;
    zolta::game::make_orders(ordered);
  });
  std::printf("make_orders with two faces that move on every pass (all passes run): %.1f ms (best of 5)\n",
              moving_ms);

  zolta::game::ModelPack pack;
  pack.models[2] = largest;
  auto memory = std::make_unique<zolta::host::Memory>();
  give_slot_2(*memory);
  std::string error;
  bool written = false;
  const double write_ms = best_ms(5, [&] { written = zolta::game::write_models(*memory, pack, error); });
  std::printf("write_models of the pack (one pass of the game's start point): %.1f ms (best of 5)%s%s\n", write_ms,
              written ? "" : ", failed: ", error.c_str());

  // The mirrored cube of 98304 faces: its pack is refused as it is read, and write_models
  // refuses it before making any orders.
  pack.models[2] = mirrored_cube(98304);
  const std::string text = pack.serialize();
  const double parse_ms = best_ms(5, [&] { written = zolta::game::ModelPack::parse(text, error).has_value(); });
  std::printf("reading the %zu-byte pack of the 98304-face mirrored cube: %.1f ms, %s\n", text.size(), parse_ms,
              written ? "read" : error.c_str());
  const double refused_ms = best_ms(5, [&] { written = zolta::game::write_models(*memory, pack, error); });
  std::printf("write_models of the 98304-face mirrored cube: %.1f ms, %s\n", refused_ms,
              written ? "written" : error.c_str());
  for (size_t faces = 384; faces <= 3072; faces *= 2) {
    ModelData cube = mirrored_cube(faces);
    const double ms = best_ms(1, [&] { zolta::game::make_orders(cube); });
    std::printf("make_orders of the mirrored cube with %zu faces: %.0f ms\n", faces, ms);
  }
  return 0;
}
