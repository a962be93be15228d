// Fuzz target of traced routines as models: the input builds a routine of a few parts
// with points, index lists, prims and face tests, good or broken. A model that comes
// back must be one the game takes; a refusal must give its reason; nothing may read
// past a list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "enhanced/city_objects.h"

namespace zolta::enhanced {
namespace {

// Deals the fuzz input out one byte at a time. Past the end next() gives 0, so a short input still
// builds a complete routine, and the same bytes always build the same one.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  // The bound must not be 0, and since one byte is drawn, results stay below 256.
  size_t below(size_t bound) { return next() % bound; }
  int32_t coordinate() {
    const int32_t small = static_cast<int8_t>(next()) * 16;
    // Steps of 16 run from -2048 to 2032; scaled, even the smallest step is 33600, too big for
    // int16_t but still well inside int32_t.
    return below(16) == 0 ? small * 2100 : small;  // now and then past 16 bits
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  // Aborting is what makes the fuzzer keep the input as a crash.
  std::abort();
}

}  // namespace
}  // namespace zolta::enhanced

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::enhanced;
  Bytes in(data, size);
  World world;
  Routine routine;
  routine.id = 0x1020;
  // A zero byte sets the flag, so an exhausted input lands on a refusal.
  routine.has_sub_calls = in.below(16) == 0;
  routine.positional = in.below(16) == 0;
  Variant variant;
  variant.masks = {0, 0, 3, 0x1E, 3};  // every draw state
  if (in.below(8) == 0) {
    variant.masks = {0, 0, static_cast<uint8_t>(in.below(4)), static_cast<uint8_t>(in.below(32)),
                     static_cast<uint8_t>(in.below(4))};
  }
  const size_t parts = 1 + in.below(3);
  for (size_t p = 0; p < parts; ++p) {
    Part part;
    part.kind = static_cast<uint8_t>(in.below(8) == 0 ? 2 : in.below(2));
    part.source = static_cast<uint8_t>(in.below(5));
    // Up to 765, so the yaw can pass a full turn.
    part.yaw = static_cast<int16_t>(in.next() * 3);
    part.pitch = static_cast<int16_t>(in.below(90));
    part.roll = static_cast<int16_t>(in.below(90));
    part.x = in.coordinate();
    part.y = in.coordinate();
    part.z = in.coordinate();
    const size_t points = in.below(40);
    for (size_t i = 0; i < points; ++i) part.vertices.push_back({in.coordinate(), in.coordinate(), in.coordinate()});
    const size_t indices = in.below(48);
    // Bound points + 2 lets an index name one of two vertices past the end, and keeps the bound
    // above 0 when the part has no points.
    for (size_t i = 0; i < indices; ++i) part.indices.push_back(static_cast<uint16_t>(in.below(points + 2)));
    const size_t prims = in.below(8);
    for (size_t i = 0; i < prims; ++i) {
      Prim prim;
      prim.kind = static_cast<uint8_t>(in.below(3));
      prim.colour = in.next();
      // With 10 indices, first reaches 11 and count 19, so a prim can start or run past the list.
      prim.first = static_cast<uint32_t>(in.below(indices + 2));
      prim.count = static_cast<uint16_t>(in.below(20));
      prim.cull = static_cast<uint8_t>(in.below(4));
      // From -1 to 3, while parts number at most 3, so both ends name no part.
      prim.cull_part = static_cast<int16_t>(static_cast<int>(in.below(5)) - 1);
      prim.cull_v = {static_cast<uint16_t>(in.below(points + 2)), static_cast<uint16_t>(in.below(points + 2)),
                     static_cast<uint16_t>(in.below(points + 2))};
      part.prims.push_back(prim);
    }
    variant.parts.push_back(std::move(part));
  }
  routine.variants.push_back(std::move(variant));
  world.routines.push_back(std::move(routine));

  std::string error;
  const std::optional<zolta::game::ModelData> model = routine_model(world, 0x1020, error);
  if (model) {
    const std::string fault = zolta::game::check_model(*model);
    if (!fault.empty()) fail("a model the game can't take", fault);
  } else if (error.empty()) {
    fail("a refusal without a reason", "");
  }
  // No routine has id 0x1021, so that entry must add no object.
  world.types[1].lists[1] = {{0x1020}, {0x1021}};
  world.cells = {{1, 0}, {1, 0}};
  const std::vector<CityObject> objects = city_objects(world);
  if (objects.size() != (model ? 1u : 0u)) fail("city_objects disagrees with routine_model", error);
  // One entry in the list of type 1, times two cells of that type, makes 2.
  if (model && objects[0].uses != 2) fail("uses", std::to_string(objects[0].uses));
  return 0;
}
