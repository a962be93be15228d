// The freeway as the scene builder rebuilds it every frame from the game's slice tables,
// and the traffic tracking (fades, departed cars) that carries over from frame to frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "enhanced/game_addresses.h"

namespace zolta::enhanced {

// One cross-section type of the freeway: its points in the slice's own frame, polygons,
// lines and the turn from one slice to the next.
struct SliceType {
  static constexpr int kMaxPoints = 21;
  static constexpr int kMaxPolygons = 4;
  static constexpr int kMaxCorners = 16;
  static constexpr int kMaxLines = 32;

  bool used = false;  // at least one polygon
  int32_t point_count = 0;
  std::array<std::array<float, 3>, kMaxPoints> points{};
  int32_t turn = 0;  // degrees per slice
  int32_t polygon_count = 0;
  int32_t line_count = 0;
  std::array<uint8_t, kMaxPolygons> corner_count{};
  std::array<std::array<uint8_t, kMaxCorners>, kMaxPolygons> corners{};
  std::array<uint8_t, kMaxPolygons> polygon_colour{};
  std::array<std::array<uint8_t, 2>, kMaxLines> lines{};
  std::array<uint8_t, kMaxLines> line_colour{};
};

struct Segment {
  uint8_t type = 0;
  uint8_t slices = 0;
};

struct Slice {
  double x = 0, y = 0;  // world units
  int32_t heading = 0;  // 0-359
  int32_t type = -1;    // -1 past the segment list
  float key = 0;
};

struct HighwayObject {
  double x = 0, y = 0, z = 0;
  int32_t model = 0;
  int32_t heading = 0;
  float key = 0;
  int32_t trace = -1;  // -1 a car, 0 the traced object
  uint16_t distance = 0;
  float opacity = 1;
};

// A car of one traffic slot as the smooth traffic follows it.
struct TrackedCar {
  bool present = false;
  double since = 0;  // emulated seconds when first seen
  int32_t slice = -1;
  double along = 0, across = 0;
  int32_t heading = 0;
  int32_t model = 0;
  int32_t kind = 0;
  double speed = 0;
  float opacity = 0;
};

struct DepartedCar {
  TrackedCar car;
  double at = 0;  // emulated seconds of its departure
};

struct FreewayModelDraw {
  int32_t model = 0;
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float x = 0, y = 0, z = 0;
  bool flag = false;
};

// Everything the freeway drawing keeps; the tracked cars, the departed list, `started`
// and `last_time` survive from frame to frame, the rest is rebuilt.
struct FreewayState {
  static constexpr int kMaxSegments = 1024;
  static constexpr int kTrackedSlots = 10;
  static constexpr int kSlots = 11;
  static constexpr double kFadeSeconds = 0.75;

  std::array<SliceType, 16> types;
  std::vector<Segment> segments;
  std::vector<Slice> slices;  // first .. last - 1
  std::vector<int32_t> order;  // drawn slices, farthest first
  std::vector<HighwayObject> objects;
  std::vector<FreewayModelDraw> model_draws;
  std::array<TrackedCar, kTrackedSlots> tracked{};
  std::vector<DepartedCar> departed;
  bool started = false;
  double last_time = 0;

  void reset() {
    tracked.fill(TrackedCar{});
    departed.clear();
    started = false;
  }
};

// The freeway's game variables, offsets in the data segment unless said otherwise.
namespace freeway_addr {
inline constexpr uint16_t kSegmentList = 0x8154;     // word: offset of the segment list
inline constexpr uint16_t kWindowSegment = 0x8232;   // word
inline constexpr uint16_t kWindowSlice = 0x8230;     // s16
inline constexpr uint16_t kWindow = 0x8234;          // 32 records of x, y, heading
inline constexpr uint16_t kReferenceSegment = 0x8158;  // word
inline constexpr uint16_t kReferenceSlice = 0x815C;    // s16
inline constexpr uint16_t kReferenceX = 0x804A, kReferenceY = 0x804C;
inline constexpr uint16_t kHeight = 0x804E;      // s16, world z of the road
inline constexpr uint16_t kSliceTypes = 0x7A72;  // word: offset of the 11 type offsets
inline constexpr uint16_t kSlotUsed = 0x8420;    // byte per traffic slot
inline constexpr uint16_t kSlotRecords = 0x82F4;  // 22 bytes per slot
inline constexpr uint16_t kSlotDistance = 0x340A;  // word per slot
inline constexpr uint16_t kModelHeight = 0x8222;   // byte per model slot
inline constexpr uint16_t kObjectShown = 0x2ACF;   // byte
inline constexpr uint16_t kObjectX = 0x2D35, kObjectY = 0x2D37, kObjectZ = 0x2D39;
inline constexpr uint16_t kObjectRoutine = 0x28D3;  // 4009:28D3

inline constexpr std::array<GameAddress, 5> kChecked = {{
    {kDataSegment, kSegmentList, 0x2A5F4},
    {kDataSegment, kSlotUsed, 0x2A8C0},
    {kDataSegment, kObjectShown, 0x24F6F},
    {kDataSegment, kSliceTypes, 0x29F12},
    {kCodeSegment, kObjectRoutine, 0x42963},
}};
}  // namespace freeway_addr

}  // namespace zolta::enhanced
