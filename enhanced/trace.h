// What one traced call of a game object routine recorded (Trace, TraceEvent), and one
// distinct drawing of a routine compiled from such a recording (Variant).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zolta::enhanced {

struct TraceEvent {
  enum class Op : uint8_t {
    Block = 0,      // packed vertex block
    PlainList = 1,  // plain vertex list
    Convex = 2,     // list of convex polygons
    Concave = 3,    // list of polygons that may be concave
    Cull5 = 4,      // face-visibility list of 5-byte items
    Cull6 = 5,      // the same with 6-byte items
    Lines = 6,      // line list
    Model = 7,      // draw of a stored 3D model
    Call = 8,       // call of another object routine
    Unhooked = 9,   // an unsupported code path was reached
  };
  Op op = Op::Block;
  uint8_t aux = 0;
  uint16_t addr = 0;
  uint16_t count = 0;
  uint16_t extra = 0;
  int16_t x = 0, y = 0, z = 0;
  std::array<int16_t, 3> angles{};
  uint16_t angle_ref = 0;
  std::array<int16_t, 3> angles_start{};
  std::array<int16_t, 9> matrix{};
  std::array<int16_t, 3> tail{};
  uint8_t flag = 0;
  uint32_t payload_index = 0;
  uint32_t payload_count = 0;
};

struct Trace {
  std::vector<TraceEvent> events;
  std::vector<int16_t> payload;
  std::string error;

  // 64-bit FNV-1a of the drawing: each event's header words and its payload.
  uint64_t signature() const;
  void clear() {
    events.clear();
    payload.clear();
    error.clear();
  }
};

// One polygon or line of a part.
struct Prim {
  uint8_t kind = 0;    // 0 convex polygon, 1 polygon that may be concave, 2 line
  uint8_t colour = 0;  // low nibble one EGA colour, high nibble the other of a dither pair
  uint32_t first = 0;  // first entry in the part's indices
  uint16_t count = 0;
  uint8_t cull = 0;  // 0 always drawn; 1 face through cull_v[0..1]; 2 through all three
  int16_t cull_part = 0;
  std::array<uint16_t, 3> cull_v{};
};

// One vertex set or one model placement of a variant.
struct Part {
  uint8_t kind = 0;    // 0 packed block, 1 plain list, 2 model
  uint8_t source = 0;  // plain list: 1 fixed, 2 camera heading + yaw, 3 DS:yaw_ref + yaw_offset, 4 none
  int16_t yaw = 0, pitch = 0, roll = 0, yaw_offset = 0;
  uint16_t yaw_ref = 0;
  int32_t x = 0, y = 0, z = 0;
  std::vector<std::array<int32_t, 3>> vertices;
  std::vector<uint16_t> indices;
  std::vector<Prim> prims;
  uint8_t model = 0;
  std::vector<int16_t> words;
  uint16_t addr = 0;
};

struct SubCall {
  uint16_t routine = 0;
  int32_t x = 0, y = 0, z = 0;
};

struct Variant {
  // Another drawing order, used while the named face is turned away from the camera.
  struct Reorder {
    uint8_t cull = 0;
    uint16_t part = 0;
    std::array<uint16_t, 3> v{};
    std::vector<std::pair<uint16_t, uint16_t>> order;  // (part, prim)
  };

  std::vector<Part> parts;
  std::vector<SubCall> calls;
  // Bit v set: occurs with the field at value v. Fields: DS:35C3, 4009:259E, flag A, detail, flag B.
  std::array<uint8_t, 5> masks{};
  uint8_t positional = 0;
  int32_t near = 0, far = 0;
  int8_t sets_flag_b = -1;
  uint32_t drawn = 0;
  uint8_t number = 0;
  uint64_t signature = 0;
  std::vector<Reorder> reorders;
  int32_t probes = 0;  // probed runs filed under this signature
};

enum MaskField : int { kMaskToggle35c3 = 0, kMaskToggle259e = 1, kMaskFlagA = 2, kMaskDetail = 3, kMaskFlagB = 4 };

}  // namespace zolta::enhanced
