// The city read out of the running game once per run: map cells, cell types with
// their object lists, the probed drawing routines, the object models and compounds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "enhanced/model_mesh.h"
#include "enhanced/trace.h"

namespace zolta::enhanced {

struct Cell {
  uint8_t type = 0;
  uint8_t height = 0;
};

struct CellType {
  bool used = false;
  uint16_t data = 0;  // offset of the record in the data segment
  uint8_t slope = 0;
  uint8_t attribute = 0;
  std::array<std::vector<ListEntry>, 2> lists;
};

// The game state a variant is chosen for.
struct DrawState {
  int32_t detail = 1;
  bool flag_a_clear = true;
  bool flag_b = false;
};

struct Routine {
  uint16_t id = 0;  // the routine runs at 4009:id
  bool has_sub_calls = false;
  bool positional = false;
  std::vector<Variant> variants;
  std::string error;

  // The first variant that occurs in `state`, or null.
  const Variant* select(const DrawState& state) const;
};

struct Model {
  bool present = false;
  ModelMesh near;
  ModelMesh far;
  uint16_t far_colour = 0;
};

// A structure drawn by several cells at once.
struct CompoundInstance {
  uint16_t routine = 0;
  int32_t x = 0, y = 0, z = 0;
  std::vector<uint16_t> cells;
};

struct World {
  static constexpr int32_t kCellUnits = 2048;
  static constexpr int32_t kLevelUnits = 224;
  static constexpr int32_t kMaxBigTiles = 25;

  int32_t width = 0;   // big tiles along x
  int32_t height = 0;  // big tiles along y
  std::vector<Cell> cells;  // cell (x, y) at x * 16 * height + y
  std::array<uint8_t, 25> ground{};
  std::array<CellType, 256> types;
  std::vector<Routine> routines;  // sorted by id
  std::array<Model, 100> models;
  std::vector<CompoundInstance> compounds;
  int32_t cell_type_count = 0;
  int32_t routine_count = 0;
  int32_t failed_routine_count = 0;
  int32_t calling_routine_count = 0;
  int32_t variant_count = 0;
  int32_t positional_routine_count = 0;
  int32_t model_count = 0;
  uint64_t probe_runs = 0;
  double extract_ms = 0;
  std::vector<std::string> warnings;

  World() = default;
  World(World&&) = default;
  World& operator=(World&&) = default;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Ground height in world units at world point (x, y).
  int ground_z(int x, int y) const;
  // The routine with this id, or null.
  const Routine* routine(uint16_t id) const;
};

}  // namespace zolta::enhanced
