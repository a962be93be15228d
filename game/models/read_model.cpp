/*
 * Decodes one model from guest memory into a ModelData. read_model follows the slot's table entry
 * to the header, reads the vertices from the segment named there, then walks the eight order lists
 * and has read_face decode each face the first time an order names it. A broken rule anywhere
 * gives up the whole model, so a caller never gets part of one.
 */
#include <map>

#include "game/models/model_names.h"
#include "game/models/model_table.h"

namespace zolta::game {
namespace {

constexpr uint16_t kEnd = 0xFFFF;
constexpr int kMaxMarkerSearch = 258;  // words tested for an order list's marker

// Header and table words live in the model segment, outside the video window.
uint16_t table_word(const host::Memory& memory, uint16_t offset) {
  return static_cast<uint16_t>(memory.data[linear(kModelSegment, offset)] |
                               memory.data[linear(kModelSegment, static_cast<uint16_t>(offset + 1))] << 8);
}

class Reader {
 public:
  Reader(host::Memory& memory, uint16_t segment) : memory_(memory), segment_(segment) {}

  uint8_t byte(uint16_t offset) { return memory_.read8(linear(segment_, offset)); }
  uint16_t word(uint16_t offset) {
    // Each byte's offset wraps by itself, so a word at FFFFh takes its high byte from offset 0 of
    // the same segment.
    return static_cast<uint16_t>(byte(offset) | byte(static_cast<uint16_t>(offset + 1)) << 8);
  }

 private:
  host::Memory& memory_;
  uint16_t segment_;
};

// Decodes the face at offset; false when it breaks the table's rules.
bool read_face(Reader& in, uint16_t at, size_t vertex_count, ModelData::Face& face) {
  face.flags = in.word(at);
  face.colour = in.byte(static_cast<uint16_t>(at + 2));
  face.outline = in.byte(static_cast<uint16_t>(at + 3));
  uint16_t record = static_cast<uint16_t>(at + 4);
  for (;;) {
    const uint16_t count = in.word(record);
    if (count == kEnd) break;
    if (count == 0 || count > kMaxStoredPoints) return false;
    // Together with the count test this bounds the loop when the data holds no FFFFh where a
    // record should start.
    if (face.polygons.size() == kMaxStoredPolygons) return false;
    std::vector<uint16_t> points;
    // The flags must be read by now, as they decide whether this is a line face. A filled triangle
    // has count 3 and four references, of which the last repeats the first corner and is tested
    // but not kept; a line of count 1 keeps both its points.
    const int kept = face.line() ? count + 1 : count;
    for (int k = 0; k <= count; ++k) {
      const uint16_t index = static_cast<uint16_t>(in.word(static_cast<uint16_t>(record + 2 + 2 * k)) >> 2);
      if (index >= vertex_count) return false;
      if (k < kept) points.push_back(index);
    }
    face.polygons.push_back(std::move(points));
    // A record takes one count word and count + 1 references, 2 * count + 4 bytes in all: 10 for a
    // triangle.
    record = static_cast<uint16_t>(record + 2 * count + 4);
  }
  return !face.polygons.empty();
}

}  // namespace

std::optional<ModelData> read_model(host::Memory& memory, int slot) {
  if (slot < 0 || slot >= kModelSlots) return std::nullopt;
  const uint16_t header = table_word(memory, static_cast<uint16_t>(kModelTable + 8 * slot));
  if (header == 0 || header == kEnd) return std::nullopt;
  const uint16_t segment = table_word(memory, header);
  const uint16_t count = table_word(memory, static_cast<uint16_t>(header + 2));
  const uint16_t vertex_list = table_word(memory, static_cast<uint16_t>(header + 4));
  const uint16_t order_table = table_word(memory, static_cast<uint16_t>(header + 6));
  if (segment == 0 || count < 4 || count > kMaxVertices) return std::nullopt;

  Reader in(memory, segment);
  ModelData model;
  for (uint16_t v = 0; v < count; ++v) {
    const auto at = static_cast<uint16_t>(vertex_list + 6 * v);
    model.vertices.push_back({static_cast<int16_t>(in.word(at)), static_cast<int16_t>(in.word(static_cast<uint16_t>(at + 2))),
                              static_cast<int16_t>(in.word(static_cast<uint16_t>(at + 4)))});
  }

  // Faces are numbered as the orders first meet them and shared between octants. If octant 0 lists
  // offsets 100h and 140h and octant 1 lists 140h and 100h, two faces are decoded and the orders
  // become {0, 1} and {1, 0}.
  std::map<uint16_t, uint16_t> index_of;  // face offset -> face index
  for (int octant = 0; octant < ModelData::kOctants; ++octant) {
    uint16_t at = in.word(static_cast<uint16_t>(order_table + 2 * octant));
    int tested = 0;
    // The words before the marker are passed over; the limit stops the search in data that has no
    // marker.
    while (tested < kMaxMarkerSearch && (in.word(at) & 0x8000) == 0) {
      ++tested;
      at = static_cast<uint16_t>(at + 2);
    }
    if (tested == kMaxMarkerSearch) return std::nullopt;
    std::vector<uint16_t>& order = model.orders[static_cast<size_t>(octant)];
    for (;;) {
      // Stepping before reading passes the marker the first time round and the last face's offset
      // after that.
      at = static_cast<uint16_t>(at + 2);
      const uint16_t offset = in.word(at);
      if (offset == kEnd) break;
      if (order.size() == kMaxOrderFaces) return std::nullopt;
      auto known = index_of.find(offset);
      if (known == index_of.end()) {
        ModelData::Face face;
        if (!read_face(in, offset, model.vertices.size(), face)) return std::nullopt;
        known = index_of.emplace(offset, static_cast<uint16_t>(model.faces.size())).first;
        model.faces.push_back(std::move(face));
      }
      order.push_back(known->second);
    }
  }
  return model;
}

}  // namespace zolta::game
