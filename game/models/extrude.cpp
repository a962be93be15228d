#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <utility>

#include "game/models/extrude.h"
#include "game/models/model_edit.h"
#include "game/models/room.h"

namespace zolta::game {
namespace {

constexpr double kNearlyClosed = 0.3;  // fronts that add up to less point all around
constexpr double kTinyDirection = 1e-12;
constexpr const char* kNothingPicked = "pick faces to extrude (filled ones, not lines)";

using Edge = std::pair<uint16_t, uint16_t>;
using Group = std::vector<uint16_t>;

// Calls visit(a, b) for each point a of each polygon and the point b after it, the
// closing pair included.
template <typename Visit>
void for_each_edge(const ModelData::Face& face, Visit visit) {
  for (const Polygon& polygon : face.polygons) {
    for (size_t i = 0; i < polygon.size(); ++i) visit(polygon[i], polygon[(i + 1) % polygon.size()]);
  }
}

// The given faces in order, without line faces, indices that are no faces and repeats.
std::vector<uint16_t> picked_faces(const ModelData& model, const std::vector<uint16_t>& faces) {
  std::vector<uint16_t> picked;
  std::set<uint16_t> seen;
  for (uint16_t f : faces) {
    if (f >= model.faces.size() || model.faces[f].line() || !seen.insert(f).second) continue;
    picked.push_back(f);
  }
  return picked;
}

size_t root_of(std::vector<size_t>& parent, size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// The picked faces split into pieces joined by shared edges (either direction), in the
// order of each piece's first face, each keeping the picked order.
std::vector<Group> groups_of(const ModelData& model, const std::vector<uint16_t>& picked) {
  std::vector<size_t> parent(picked.size());
  std::iota(parent.begin(), parent.end(), size_t{0});
  std::map<Edge, size_t> first_with;
  for (size_t i = 0; i < picked.size(); ++i) {
    for_each_edge(model.faces[picked[i]], [&](uint16_t a, uint16_t b) {
      const auto [it, fresh] = first_with.emplace(std::minmax(a, b), i);
      if (!fresh) parent[root_of(parent, i)] = root_of(parent, it->second);
    });
  }
  std::vector<Group> groups;
  std::map<size_t, size_t> group_of_root;
  for (size_t i = 0; i < picked.size(); ++i) {
    const auto [it, fresh] = group_of_root.emplace(root_of(parent, i), groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(picked[i]);
  }
  return groups;
}

// The sum of the fronts of every polygon of the group's faces.
Direction direction_of(const ModelData& model, const Group& group) {
  Direction sum = {0, 0, 0};
  for (uint16_t f : group) {
    for (const Polygon& polygon : model.faces[f].polygons) {
      const Direction front = front_of(model, polygon);
      for (int c = 0; c < 3; ++c) sum[c] += front[c];
    }
  }
  return sum;
}

double length_of(const Direction& d) { return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]); }

bool nearly_closed(const Direction& d, const Group& group) {
  return length_of(d) < kNearlyClosed && group.size() >= 2;
}

size_t distinct_vertices(const ModelData& model, const Group& faces) {
  std::set<uint16_t> used;
  for (uint16_t f : faces) {
    for (const Polygon& polygon : model.faces[f].polygons) used.insert(polygon.begin(), polygon.end());
  }
  return used.size();
}

// What the group will add: its distinct vertices once, or, pulled face by face, each
// face's own.
size_t vertices_needed(const ModelData& model, const Group& group, const Direction& d) {
  if (!nearly_closed(d, group)) return distinct_vertices(model, group);
  size_t sum = 0;
  for (uint16_t f : group) sum += distinct_vertices(model, {f});
  return sum;
}

// Whether a filled face among the first `before` faces, outside the group, has the edge.
bool meets_rest(const ModelData& model, const std::set<uint16_t>& group, size_t before, uint16_t a, uint16_t b) {
  for (size_t i = 0; i < before; ++i) {
    const ModelData::Face& face = model.faces[i];
    if (face.line() || group.count(static_cast<uint16_t>(i)) != 0) continue;
    bool found = false;
    for_each_edge(face, [&](uint16_t p, uint16_t q) { found = found || (p == a && q == b) || (p == b && q == a); });
    if (found) return true;
  }
  return false;
}

// Pulls one piece along its common direction: new vertices, side faces on its outline,
// and a reversed bottom when the piece stands free of the faces present before the call.
void extrude_group(ModelData& model, const Group& group, const Direction& d, double distance, size_t before) {
  const double length = length_of(d);
  Direction offset = {0, 0, 0};
  if (length > kTinyDirection) {
    for (int c = 0; c < 3; ++c) offset[c] = d[c] / length * distance;
  }

  std::map<uint16_t, uint16_t> moved;
  for (uint16_t f : group) {
    for (const Polygon& polygon : model.faces[f].polygons) {
      for (uint16_t v : polygon) {
        if (moved.count(v) != 0) continue;
        const ModelData::Vertex p = model.vertices[v];
        model.vertices.push_back({rounded_coordinate(p[0] + offset[0]), rounded_coordinate(p[1] + offset[1]),
                                  rounded_coordinate(p[2] + offset[2])});
        moved[v] = static_cast<uint16_t>(model.vertices.size() - 1);
      }
    }
  }

  std::set<Edge> edges;
  for (uint16_t f : group) for_each_edge(model.faces[f], [&](uint16_t a, uint16_t b) { edges.insert({a, b}); });
  const std::set<uint16_t> members(group.begin(), group.end());

  std::vector<ModelData::Face> sides;
  bool meets = false;
  for (uint16_t f : group) {
    const ModelData::Face& face = model.faces[f];
    for_each_edge(face, [&](uint16_t a, uint16_t b) {
      if (edges.count({b, a}) != 0) return;  // inside the piece
      ModelData::Face side;
      side.flags = face.flags;
      side.colour = face.colour;
      side.outline = face.outline;
      side.polygons = {{a, b, moved[b], moved[a]}};
      set_fill_kind(model, side);
      sides.push_back(std::move(side));
      meets = meets || meets_rest(model, members, before, a, b);
    });
  }

  std::vector<ModelData::Face> backs;
  if (!meets) {
    for (uint16_t f : group) {
      ModelData::Face back = model.faces[f];
      for (Polygon& polygon : back.polygons) std::reverse(polygon.begin(), polygon.end());
      backs.push_back(std::move(back));
    }
  }

  for (uint16_t f : group) {
    for (Polygon& polygon : model.faces[f].polygons) {
      for (uint16_t& v : polygon) v = moved[v];
    }
  }
  model.faces.insert(model.faces.end(), sides.begin(), sides.end());
  model.faces.insert(model.faces.end(), backs.begin(), backs.end());
}

std::vector<uint16_t> extrude_picked(ModelData& model, const std::vector<uint16_t>& faces, double distance,
                                     std::string& error) {
  const std::vector<uint16_t> picked = picked_faces(model, faces);
  if (picked.empty()) {
    error = kNothingPicked;
    return {};
  }
  const std::vector<Group> groups = groups_of(model, picked);

  // Every group's direction and need before anything changes: a group moves only its own
  // faces onto new vertices, so the ones before it change neither.
  std::vector<Direction> directions;
  size_t needed = 0;
  for (const Group& group : groups) {
    directions.push_back(direction_of(model, group));
    needed += vertices_needed(model, group, directions.back());
  }
  if (model.vertices.size() + needed > static_cast<size_t>(kMaxVertices)) {
    error = no_room(model, needed);
    return {};
  }

  const size_t before = model.faces.size();
  for (size_t g = 0; g < groups.size(); ++g) {
    if (nearly_closed(directions[g], groups[g])) {
      std::string ignored;  // the room for every face was counted above
      for (uint16_t f : groups[g]) extrude_picked(model, {f}, distance, ignored);
      continue;
    }
    extrude_group(model, groups[g], directions[g], distance, before);
  }
  faces_changed(model);
  return picked;
}

}  // namespace

std::vector<uint16_t> extrude(ModelData& model, const std::vector<uint16_t>& faces, double distance,
                              std::string& error) {
  // The side and back faces depend on what each piece meets, so the face limit is
  // judged on the extruded model.
  ModelData trial = model;
  std::vector<uint16_t> picked = extrude_picked(trial, faces, distance, error);
  if (picked.empty()) return {};
  if (trial.faces.size() > static_cast<size_t>(kMaxOrderFaces)) {
    error = too_many_faces();
    return {};
  }
  model = std::move(trial);
  return picked;
}

}  // namespace zolta::game
