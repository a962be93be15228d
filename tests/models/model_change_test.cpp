// An undo step's record of a model: every kind of edit swapped back and forth exactly, and
// a record as big as what changed.
#include <gtest/gtest.h>

#include <functional>

#include "game/models/model_change.h"
#include "game/models/model_edit.h"
#include "models/model_builder.h"

namespace zolta::game {
namespace {

using testing::filled;
using testing::model_with;

// Twenty vertices, six faces and view orders, so that edits leave parts on both sides.
ModelData base() {
  ModelData model = model_with();
  // Extra vertex i becomes vertex 4 + i, after the four of the reference frame, so the model has
  // 24 and the edits below can name vertices 4 to 23.
  for (int16_t i = 0; i < 20; ++i) model.vertices.push_back({static_cast<int16_t>(10 * i), static_cast<int16_t>(i % 3), 5});
  for (uint16_t f = 0; f < 6; ++f) {
    // Face f takes vertices 4 + f, 5 + f and 12 + f: face 1 is {5, 6, 13}, so deleting vertex 13
    // touches a face as well. The highest index used is 17, which leaves the last vertex free to
    // be removed.
    model.faces.push_back(filled({{static_cast<uint16_t>(4 + f), static_cast<uint16_t>(5 + f), static_cast<uint16_t>(12 + f)}}));
  }
  make_orders(model);
  return model;
}

TEST(ModelChange, SwapsEveryKindOfEditBackAndForth) {
  struct Case {
    const char* name;
    std::function<void(ModelData&)> edit;
    // Checked before the first swap, when only the old side has to be kept: 24 * 6 bytes for every
    // vertex moved (three 16-bit coordinates each), 0 for an appended vertex, which had no old
    // value.
    std::size_t most_bytes;  // what the record may hold at most
  };
  const Case cases[] = {
      {"nothing", [](ModelData&) {}, 0},
      {"one vertex moved", [](ModelData& m) { m.vertices[9][0] += 3; }, 16},
      {"two far-apart vertices moved", [](ModelData& m) { m.vertices[4][1] = 7; m.vertices[22][2] = -7; }, 32},
      {"every vertex moved", [](ModelData& m) { for (auto& v : m.vertices) v[0] += 1; }, 24 * 6},
      {"a vertex appended", [](ModelData& m) { m.vertices.push_back({1, 2, 3}); }, 0},
      {"a vertex in the middle deleted",
       [](ModelData& m) { delete_vertices(m, {13}); }, 4096},
      {"the last vertex removed", [](ModelData& m) { m.vertices.pop_back(); }, 6},
      {"a face's colour", [](ModelData& m) { m.faces[2].colour = 3; }, 64},
      {"a polygon reversed", [](ModelData& m) { std::reverse(m.faces[5].polygons[0].begin(), m.faces[5].polygons[0].end()); }, 64},
      {"a face added, the orders emptied",
       [](ModelData& m) { m.faces.push_back(filled({{4, 8, 9}})); faces_changed(m); }, 4096},
      {"the first face deleted", [](ModelData& m) { delete_faces(m, {0}); }, 4096},
      {"everything emptied", [](ModelData& m) { m = ModelData{}; }, 8192},
      {"everything from nothing", [](ModelData& m) { m.vertices.insert(m.vertices.begin(), {9, 9, 9}); m.faces.clear(); }, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelData before = base();
    ModelData model = before;
    c.edit(model);
    const ModelData after = model;
    ModelChange change = ModelChange::between(model, before);
    // An appended vertex has a limit of 0 bytes yet must not count as empty.
    EXPECT_EQ(change.empty(), after == before);
    EXPECT_LE(change.bytes(), c.most_bytes);
    // The second round shows that a record swapped there and back can still be used.
    for (int round = 0; round < 2; ++round) {
      change.swap_with(model);
      EXPECT_TRUE(model == before);
      // The same call redoes the edit, because the first swap left the edited parts in the record.
      change.swap_with(model);
      EXPECT_TRUE(model == after);
    }
  }
}

}  // namespace
}  // namespace zolta::game
