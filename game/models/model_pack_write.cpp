/*
 * Writes a ModelPack as text that ModelPack::parse can read back. serialize puts the fixed heading
 * first, then the models by rising slot and the objects by rising routine, the order of the two
 * maps, and write_body adds the vertices, faces and orders of each, closed by "end". What follows
 * a '#' is for people only, since parse drops it.
 */
#include <cstdio>

#include "game/models/model_names.h"
#include "game/models/model_pack.h"

namespace zolta::game {
namespace {

// width is the least number of digits, filled up with zeros; a longer value is not cut.
std::string hex(unsigned value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", width, value);
  return text;
}

void write_body(const ModelData& model, std::string& out) {
  for (const ModelData::Vertex& v : model.vertices) {
    out += "v " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
  }
  for (const ModelData::Face& face : model.faces) {
    out += "f " + hex(face.flags, 4) + " " + hex(face.colour, 2) + " " + hex(face.outline, 2);
    for (size_t p = 0; p < face.polygons.size(); ++p) {
      if (p > 0) out += " |";
      for (uint16_t v : face.polygons[p]) out += " " + std::to_string(v);
    }
    out += "\n";
  }
  for (size_t octant = 0; octant < model.orders.size(); ++octant) {
    // An octant without faces gets no line; parse leaves such an octant empty, so nothing is lost.
    if (model.orders[octant].empty()) continue;
    out += "o " + std::to_string(octant);
    for (uint16_t f : model.orders[octant]) out += " " + std::to_string(f);
    out += "\n";
  }
  out += "end\n";
}

}  // namespace

std::string ModelPack::serialize() const {
  std::string out =
      "ZOLTA2026 MODELS 1\n"
      "# Models of ZOLTA! 2026's object editor. Vertices: x east, y down, z north; 0-3 are the model's\n"
      "# reference frame. A face: flags, colour, outline colour (hex), then its polygons' or lines'\n"
      "# vertices, '|' between them. An order: the faces drawn, back to front, seen from one octant.\n";
  for (const auto& [slot, model] : models) {
    out += "model " + std::to_string(slot) + "  # " + model_name(slot) + "\n";
    write_body(model, out);
  }
  for (const auto& [routine, model] : objects) {
    out += "object " + hex(routine, 4) + "  # the code-drawn object 3009:" + hex(routine, 4) + "\n";
    write_body(model, out);
  }
  return out;
}

}  // namespace zolta::game
