// Traced routines turned into models (shared vertices, facing from the routine's face
// tests), the city's code-drawn objects by use, and a pack's models put in their place.
#include "enhanced/object_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "enhanced/game_addresses.h"
#include "enhanced/image_view.h"
#include "enhanced/transforms.h"

namespace zolta::enhanced {

namespace {

using D3 = std::array<double, 3>;

D3 minus(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
D3 cross(const D3& a, const D3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
bool nonzero(const D3& a) { return a[0] != 0 || a[1] != 0 || a[2] != 0; }

D3 newell(const std::vector<D3>& p) {
  D3 n{0, 0, 0};
  for (size_t i = 0; i < p.size(); ++i) {
    const D3& a = p[i];
    const D3& b = p[(i + 1) % p.size()];
    n[0] += (a[1] - b[1]) * (a[2] + b[2]);
    n[1] += (a[2] - b[2]) * (a[0] + b[0]);
    n[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  return n;
}

constexpr int kReportedVertices = game::kMaxVertices - 4;

}  // namespace

std::optional<game::ModelData> routine_model(const World& world, uint16_t id, std::string& error) {
  const Routine* routine = world.routine(id);
  if (routine == nullptr) {
    error = "no such object";
    return std::nullopt;
  }
  if (routine->has_sub_calls) {
    error = "it's a structure over several cells";
    return std::nullopt;
  }
  if (routine->positional) {
    error = "it turns to the camera";
    return std::nullopt;
  }
  const Variant* variant = routine->select(DrawState{1, true, false});
  if (variant == nullptr || variant->parts.empty()) {
    error = "it draws nothing";
    return std::nullopt;
  }
  game::ModelData model;
  model.vertices.assign(game::kReference.begin(), game::kReference.end());
  // Per part: each point's vertex number and its place as traced.
  std::vector<std::vector<uint16_t>> numbers(variant->parts.size());
  std::vector<std::vector<D3>> places(variant->parts.size());
  for (size_t pi = 0; pi < variant->parts.size(); ++pi) {
    const Part& part = variant->parts[pi];
    if (part.kind == 2) {
      error = "it's drawn with a model (edit that)";
      return std::nullopt;
    }
    if (part.source == 2 || part.source == 3) {
      error = "it turns or moves";
      return std::nullopt;
    }
    for (const auto& v : part.vertices) {
      D3 p{static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
      if (part.kind == 1) {
        if (part.source == 1) {
          const Vec3d r = rotate_local({p[0], p[1], p[2]}, part.yaw, part.pitch, part.roll);
          p = {r.x, r.y, r.z};
        }
        p = {p[0] + part.x, p[1] + part.y, p[2] + part.z};
      }
      const double c[3] = {std::round(p[1]), std::round(-p[2]), std::round(p[0])};
      for (double k : c) {
        if (k > 32767 || k < -32767) {
          error = "it's too big for a model";
          return std::nullopt;
        }
      }
      const game::ModelData::Vertex vertex{static_cast<int16_t>(c[0]), static_cast<int16_t>(c[1]),
                                           static_cast<int16_t>(c[2])};
      auto found = std::find(model.vertices.begin() + 4, model.vertices.end(), vertex);
      if (found == model.vertices.end()) {
        model.vertices.push_back(vertex);
        found = model.vertices.end() - 1;
      }
      numbers[pi].push_back(static_cast<uint16_t>(found - model.vertices.begin()));
      places[pi].push_back(p);
    }
  }
  if (model.vertices.size() > static_cast<size_t>(game::kMaxVertices)) {
    error = "it has more than " + std::to_string(kReportedVertices) + " vertices";
    return std::nullopt;
  }
  for (size_t pi = 0; pi < variant->parts.size(); ++pi) {
    const Part& part = variant->parts[pi];
    for (const Prim& prim : part.prims) {
      const size_t count = prim.kind == 2 ? 2 : prim.count;
      std::vector<uint16_t> names;
      for (size_t i = 0; i < count; ++i) {
        const size_t at = prim.first + i;
        if (at >= part.indices.size() || part.indices[at] >= numbers[pi].size()) {
          error = "a face uses a vertex that isn't there";
          return std::nullopt;
        }
        names.push_back(part.indices[at]);
      }
      if (names.size() > static_cast<size_t>(game::kMaxPolygonPoints)) {
        error = "a face has more than " + std::to_string(game::kMaxPolygonPoints) + " points";
        return std::nullopt;
      }
      game::ModelData::Face face;
      face.colour = prim.colour;
      std::vector<uint16_t> polygon;
      std::vector<D3> points;
      for (uint16_t n : names) {
        polygon.push_back(numbers[pi][n]);
        points.push_back(places[pi][n]);
      }
      if (prim.kind == 2 || names.size() == 2) {
        face.flags = 0x0004;
      } else {
        face.flags = prim.kind == 1 ? 0x0002 : 0;
        const bool named = prim.cull_part >= 0 && static_cast<size_t>(prim.cull_part) < variant->parts.size();
        const size_t in_part = named ? places[static_cast<size_t>(prim.cull_part)].size() : 0;
        if (points.size() >= 3 && (prim.cull == 1 || prim.cull == 2) && named && prim.cull_v[0] < in_part &&
            prim.cull_v[1] < in_part && prim.cull_v[2] < in_part) {
          const auto& part_places = places[static_cast<size_t>(prim.cull_part)];
          const D3& a = part_places[prim.cull_v[0]];
          const D3& b = part_places[prim.cull_v[1]];
          const D3& c = part_places[prim.cull_v[2]];
          const D3 f = prim.cull == 2 ? cross(minus(b, a), minus(c, a)) : minus(b, a);
          D3 n = newell(points);
          if (nonzero(f) && nonzero(n)) {
            if (dot(f, n) < 0) {
              std::reverse(polygon.begin(), polygon.end());
              std::reverse(points.begin(), points.end());
              n = {-n[0], -n[1], -n[2]};
            }
            const size_t k = points.size();
            for (size_t i = 0; i < k; ++i) {
              const D3 turn = cross(minus(points[(i + 1) % k], points[i]), minus(points[(i + 2) % k], points[i]));
              if (dot(turn, n) > 1e-6) {
                std::rotate(polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(i), polygon.end());
                break;
              }
            }
            face.flags |= 0x0001;
          }
        }
      }
      face.polygons = {polygon};
      model.faces.push_back(face);
    }
  }
  if (model.faces.empty()) {
    error = "it draws nothing";
    return std::nullopt;
  }
  game::make_orders(model);
  const std::string fault = game::check_model(model);
  if (!fault.empty()) {
    error = fault;
    return std::nullopt;
  }
  return model;
}

std::vector<CityObject> city_objects(const World& world) {
  std::map<uint16_t, int> uses;
  const size_t cells = static_cast<size_t>(std::max(world.width, 0)) * 16 * static_cast<size_t>(std::max(world.height, 0)) * 16;
  for (size_t i = 0; i < cells && i < world.cells.size(); ++i)
    for (const ListEntry& e : world.types[world.cells[i].type].lists[1]) ++uses[e.routine];
  std::vector<CityObject> out;
  for (const auto& [id, count] : uses) {
    std::string error;
    const auto model = routine_model(world, id, error);
    if (!model) continue;
    std::array<int, 3> lo{32767, 32767, 32767}, hi{-32768, -32768, -32768};
    for (size_t v = 4; v < model->vertices.size(); ++v) {
      for (size_t c = 0; c < 3; ++c) {
        lo[c] = std::min<int>(lo[c], model->vertices[v][c]);
        hi[c] = std::max<int>(hi[c], model->vertices[v][c]);
      }
    }
    const int ex = hi[0] - lo[0], ey = hi[1] - lo[1], ez = hi[2] - lo[2];
    std::string kind = "Street object";
    if (std::max(ex, ez) >= 500) kind = "Building";
    if (ey >= 200) kind = "Building";
    if (ey >= 700) kind = "Tall building";
    out.push_back({id, count, kind});
  }
  std::stable_sort(out.begin(), out.end(), [](const CityObject& a, const CityObject& b) { return a.uses > b.uses; });
  return out;
}

bool use_object_models(World& world, const host::Machine& machine, const std::vector<std::pair<uint16_t, int>>& pairs,
                       std::string& error) {
  return use_object_models(world, machine.memory.data.data(), pairs, error);
}

bool use_object_models(World& world, const uint8_t* memory, const std::vector<std::pair<uint16_t, int>>& pairs,
                       std::string& error) {
  const ImageView view{memory};
  for (const auto& [id, slot] : pairs) {
    if (slot < 0 || slot > 99) {
      error = "model " + std::to_string(slot) + " is past the slots";
      return false;
    }
    const uint32_t entry = kModelTable + 8u * static_cast<uint32_t>(slot & 0x1FFF);
    const uint16_t header = static_cast<uint16_t>(view.at(entry) | view.at(entry + 1) << 8);
    ModelMesh mesh;
    std::string reason;
    if (header == 0 || !decode_model_mesh(view, kModelSegment, header, mesh, reason)) {
      error = "model " + std::to_string(slot) + ": " + (reason.empty() ? "not in the table" : reason);
      return false;
    }
    Model& model = world.models[static_cast<size_t>(slot)];
    model.present = true;
    model.near = mesh;
    model.far = std::move(mesh);
    model.far_colour = 7;
    auto routine = std::find_if(world.routines.begin(), world.routines.end(), [&](const Routine& r) { return r.id == id; });
    if (routine == world.routines.end()) {
      error = "no routine " + std::to_string(id);
      return false;
    }
    Variant variant;
    variant.masks[kMaskToggle35c3] = 3;
    variant.masks[kMaskToggle259e] = 3;
    variant.masks[kMaskFlagA] = 3;
    variant.masks[kMaskDetail] = 0x1E;  // courses 1 to 4
    variant.masks[kMaskFlagB] = 3;
    variant.drawn = 1;
    variant.probes = 1;
    variant.sets_flag_b = -1;
    Part part;
    part.kind = 2;
    part.model = static_cast<uint8_t>(slot);
    variant.parts = {part};
    routine->variants = {variant};
    routine->positional = false;
  }
  return true;
}

}  // namespace zolta::enhanced
