// Entry lists, model meshes and packed vertex blocks read from guest memory.
#include "enhanced/model_mesh.h"

#include <cstdio>

namespace zolta::enhanced {

namespace {

// Turns raw guest-memory records into entry lists, model meshes and point lists. Offsets are
// 16-bit and wrap inside their segment, and the list loops are bounded so that bad data ends in a
// failure result. decode_model_mesh reads the header, the vertices and eight octant records,
// calling decode_face once for each distinct face address and passing its error text on.
// unpack_vertices works apart from guest memory, on packed words and an AxisTable such as the one
// ideal_axis_table builds.
std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

// The cast wraps within the segment: 0xFFFE plus 4 is 0x0002.
uint16_t add(uint16_t offset, unsigned n) { return static_cast<uint16_t>(offset + n); }

}  // namespace

uint16_t read_entry_list(const ImageView& view, uint16_t segment, uint16_t offset, std::vector<ListEntry>& out,
                         uint64_t max) {
  out.clear();
  // With max = 2, a terminator after two entries is found on the third turn; without it, three
  // entries are stored and the result is 0.
  for (uint64_t i = 0; i <= max; ++i) {
    if (view.u16(segment, offset) == 0xFFFF) return add(offset, 2);
    ListEntry entry;
    entry.routine = view.u16(segment, offset);
    entry.dx = view.s16(segment, add(offset, 2));
    entry.dy = view.s16(segment, add(offset, 4));
    entry.dz = view.s16(segment, add(offset, 6));
    out.push_back(entry);
    offset = add(offset, 8);
  }
  return 0;
}

namespace {

// Decodes the face record at S:N into `face`.
bool decode_face(const ImageView& view, uint16_t s, uint16_t n_addr, unsigned vertex_count, bool patch,
                 int patch_colour, const std::vector<uint16_t>& patch_addresses, ModelFace& face,
                 std::string& error) {
  face.addr = n_addr;
  face.flags = view.u16(s, n_addr);
  face.colour = view.u8(s, add(n_addr, 2));
  face.outline = view.u8(s, add(n_addr, 3));
  const bool filled = (face.flags & 0x000C) == 0;
  uint16_t at = add(n_addr, 4);
  for (int primitive = 0;; ++primitive) {
    const uint16_t r = view.u16(s, at);
    if (r == 0xFFFF) break;
    if (primitive >= 64 || r == 0 || r > 64) {
      error = "model face " + hex4(n_addr) + ": bad primitive at " + hex4(at);
      return false;
    }
    std::vector<uint16_t> polygon;
    // A filled triangle has R = 3 and four references such as 0, 4, 8, 0, which become 0, 1, 2, 0;
    // the pop below removes the repeated corner. The next primitive starts 2 * 3 + 4 = 10 bytes
    // on.
    for (unsigned k = 0; k <= r; ++k) polygon.push_back(static_cast<uint16_t>(view.u16(s, add(at, 2 + 2 * k)) / 4));
    if (filled) polygon.pop_back();
    face.polygons.push_back(std::move(polygon));
    at = add(at, 2u * r + 4);
  }
  if (patch) {
    for (uint16_t target : patch_addresses) {
      // Patch addresses point at the colour byte, two bytes into the record. A patch colour of
      // 0x1234 gives colour 0x34 and outline 0x12.
      if (add(n_addr, 2) == target) {
        face.colour = static_cast<uint8_t>(patch_colour & 0xFF);
        face.outline = static_cast<uint8_t>(patch_colour >> 8);
        break;
      }
    }
  }
  // After this check the indices of a decoded face can be used on the mesh's vertices directly.
  for (const auto& polygon : face.polygons) {
    for (uint16_t index : polygon) {
      if (index >= vertex_count) {
        error = "model face " + hex4(n_addr) + ": vertex " + std::to_string(index) + " of " +
                std::to_string(vertex_count);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool decode_model_mesh(const ImageView& view, uint16_t segment, uint16_t offset, ModelMesh& mesh, std::string& error,
                       int patch_colour, const std::vector<uint16_t>& patch_addresses) {
  mesh = ModelMesh{};
  mesh.header = offset;
  const uint16_t s = view.u16(segment, offset);
  const uint16_t n = view.u16(segment, add(offset, 2));
  const uint16_t v = view.u16(segment, add(offset, 4));
  const uint16_t o = view.u16(segment, add(offset, 6));
  if (s == 0 || n < 4 || n > 128) {
    char text[64];
    std::snprintf(text, sizeof text, "model header %04X: segment %04X, %u vertices", offset, s, unsigned{n});
    error = text;
    return false;
  }
  for (unsigned i = 0; i < n; ++i) {
    const uint16_t at = add(v, 6 * i);
    mesh.vertices.push_back({view.s16(s, at), view.s16(s, add(at, 2)), view.s16(s, add(at, 4))});
  }
  // Patch addresses are offsets in `segment`, so they mean nothing when the model's data lies in
  // another one.
  const bool patch = s == segment && patch_colour >= 0;
  for (unsigned j = 0; j < 8; ++j) {
    uint16_t at = view.u16(s, add(o, 2 * j));
    int skips = 0;
    for (;;) {
      const uint16_t word = view.u16(s, at);
      at = add(at, 2);
      if (word & 0x8000) break;
      if (++skips > 257) {
        error = "model skip list unterminated";
        return false;
      }
      mesh.skip_lists[j].push_back(static_cast<int16_t>(n - word));
    }
    int faces = 0;
    for (;;) {
      const uint16_t face_at = view.u16(s, at);
      at = add(at, 2);
      if (face_at == 0xFFFF) break;
      if (++faces > 257) {
        error = "model face list unterminated";
        return false;
      }
      // Octants list the same faces in different orders. Searching by address stores each face
      // once, and the lists hold indices into mesh.faces.
      size_t index = 0;
      while (index < mesh.faces.size() && mesh.faces[index].addr != face_at) ++index;
      if (index == mesh.faces.size()) {
        ModelFace face;
        if (!decode_face(view, s, face_at, n, patch, patch_colour, patch_addresses, face, error)) return false;
        mesh.faces.push_back(std::move(face));
      }
      mesh.face_lists[j].push_back(static_cast<uint16_t>(index));
    }
  }
  return true;
}

AxisTable ideal_axis_table() {
  static constexpr int16_t kLengths[8] = {1024, 2048, 3072, 5120, 7168, 8192, 9216, 11264};
  AxisTable table;
  for (int i = 0; i < 8; ++i) {
    table.entries[i] = {0, kLengths[i], 0};
    table.entries[8 + i] = {0, 0, kLengths[i]};
    table.entries[16 + i] = {kLengths[i], 0, 0};
  }
  // Bases count six bytes per entry, so 48 and 96 skip one and two groups of eight.
  table.bases = {0, 48, 96};
  return table;
}

bool unpack_vertices(const std::array<int16_t, 3>& origin, const int16_t* words, uint64_t count,
                     const AxisTable& table, std::vector<std::array<int16_t, 3>>& out) {
  out.clear();
  out.push_back(origin);
  std::array<int16_t, 3> point = origin;
  for (uint64_t item = 0; item < count; ++item) {
    int32_t delta[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const uint16_t w = static_cast<uint16_t>(words[item * 3 + k]);
      if (w == 0) continue;
      // The signed low byte picks an entry and its sign picks the direction: -6 in the second word
      // gives 6 + 48 = 54, entry 54 / 6 - 1 = 8, negated. A zero word adds nothing.
      const int b = static_cast<int8_t>(w & 0xFF);
      const int m = b == -128 ? -128 : (b < 0 ? -b : b);
      const int sum = m + table.bases[k];
      // The largest multiple of six that passes is 144, which is entry 23, the last.
      if (sum < 6 || sum % 6 != 0 || sum > 149) return false;
      int16_t vec[3];
      for (int c = 0; c < 3; ++c) {
        const int16_t e = table.entries[sum / 6 - 1][c];
        vec[c] = b < 0 ? static_cast<int16_t>(-e) : e;
      }
      const int s = (w >> 8) & 0x1F;
      for (int c = 0; c < 3; ++c) {
        int32_t value = vec[c];
        if (s >= 16) {
          value = 0;
        } else if (s > 0) {
          // Adding the last bit shifted out rounds to nearest: 3 shifted by 1 gives 1 + 1 = 2.
          value = (value >> s) + ((value >> (s - 1)) & 1);
        }
        delta[c] += value;
      }
    }
    // Each item is relative to the point before it, and the sum wraps to 16 bits.
    for (int c = 0; c < 3; ++c) point[c] = static_cast<int16_t>(point[c] + delta[c]);
    out.push_back(point);
  }
  return true;
}

}  // namespace zolta::enhanced
