// Probes one of the game's object-drawing routines in the sandbox: runs it under chosen
// game states, files each distinct recording by signature and compiles it to a Variant.
// Used by the city extraction; its own tests drive it directly.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "enhanced/trace.h"
#include "enhanced/tracer.h"
#include "enhanced/world.h"

namespace zolta::enhanced {

// One game state a routine is traced under; the defaults are the base probe.
struct Probe {
  int16_t x = 512, y = 512, z = 64;  // camera offset from the object
  uint8_t toggle_35c3 = 0;           // byte DS:35C3
  uint8_t toggle_259e = 0;           // selects the word at 4009:259E
  uint8_t flag_a = 0;                // DS:2ABE = 0 or FFh
  uint8_t flag_b = 0;                // DS:38D7 = 0 or FFh
  uint8_t detail = 1;                // word DS:2CD5
  int16_t heading = 0;               // DS:2C77
  uint16_t context = 0;              // DS offset of three more words, 0 for none
  std::array<int16_t, 3> context_words{};
};

// One distinct recording of a routine.
struct Found {
  Trace trace;
  Probe probe;
  uint64_t order = 0;
  std::array<uint8_t, 5> masks{};
  uint8_t positional = 0;
  int32_t near = 2147483647;
  int32_t far = 0;
  uint8_t sets_flag_b = 255;
  int32_t runs = 0;  // runs filed under this signature
};

// Writes the probe's game state into the tracer's memory (inside begin/end).
void apply(Tracer& tracer, const Probe& probe);

// Whether event a[i] in its context equals event b[j] in its context (contexts: the
// index of the last earlier vertex set or model event, -1 for none).
bool same_in_context(const Trace& a, const std::vector<int>& context_a, uint64_t i, const Trace& b,
                     const std::vector<int>& context_b, uint64_t j);

class RoutineProber {
 public:
  struct Alternative {
    int32_t call = 0;
    int32_t item = 0;
    Trace trace;
  };

  static constexpr std::array<int16_t, 3> kOrigin = {0x4000, 0x4000, 0x0400};

  RoutineProber(Tracer& tracer_in, World& world_in) : tracer(tracer_in), world(world_in) {}

  // Traces `routine` under the probe, files the recording; answers its signature.
  uint64_t run(const Probe& probe, bool measure);
  // Compiles one recording; false with "routine XXXX: reason".
  bool build(const Found& found, Variant& variant, std::string& error);
  // Orientation prototypes of the recording's plain vertex lists.
  void rotations(const Found& found, std::vector<Part>& parts);
  // Finds the variants of routine.id and fills the routine.
  void probe(Routine& target);

  Tracer& tracer;
  World& world;
  uint16_t routine = 0;
  std::map<uint64_t, Found> found;
  Trace trace;
  std::string first_error;
  uint64_t runs = 0;

 private:
  void trace_once(const Probe& probe, Trace& out);
};

}  // namespace zolta::enhanced
