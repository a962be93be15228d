// The car on the game's menus redrawn in 3D: watches capture the camera-space vertices
// the game computes for its car model, and each displayed frame draws the model from
// the two latest shots, turned smoothly between them, as triangles at the display's size.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "enhanced/game_addresses.h"
#include "enhanced/scene.h"
#include "game/models/model_data.h"
#include "host/machine.h"

namespace zolta::enhanced {

// The game's menu-car drawing: shown, hidden, a model starts, its vertices are
// projected, and the model is done.
inline constexpr GameAddress kMenuCarShown{kCodeSegment, 0xE074, 0x4E104};
inline constexpr GameAddress kMenuCarHidden{kCodeSegment, 0xE0E2, 0x4E172};
inline constexpr GameAddress kMenuCarModel{kCodeSegment, 0xE470, 0x4E500};
inline constexpr GameAddress kMenuCarVertices{kCodeSegment, 0xB7DD, 0x4B86D};
inline constexpr GameAddress kMenuCarDone{kCodeSegment, 0xE476, 0x4E506};

class MenuCar {
 public:
  struct Capture {
    struct Shot {
      int model = -1;
      std::vector<std::array<float, 3>> points;  // camera space: x, y, depth
      float centre_x = 160;
      float centre_y = 100;
      bool outlines = true;
      uint64_t time = 0;  // emulated ns when completed; 0: no shot
    };
    bool shown = false;
    bool capturing = false;
    Shot current;
    Shot latest;
    Shot previous;
    std::map<int, game::ModelData> models;
  };

  // The model's frame fitted to a shot: camera point = matrix x model vertex + origin.
  struct Placement {
    std::array<float, 3> origin{};
    std::array<std::array<double, 3>, 3> matrix{};  // matrix[row][column]
  };

  explicit MenuCar(host::Machine& machine);
  MenuCar(const MenuCar&) = delete;
  MenuCar& operator=(const MenuCar&) = delete;

  // Fills `scene` with the car as it looks at now_ns; false, the scene untouched, when
  // there is nothing to draw.
  bool build(uint64_t now_ns, float line_width, bool smooth, bool dither, Scene& scene) const;

  const Capture& capture() const { return *capture_; }

  // The placement of a model matching the captured points (within 4 in each axis).
  static bool placement_of(const std::vector<std::array<float, 3>>& points, const game::ModelData& model,
                           Placement& out);
  // From a to b by t, turning about one axis.
  static Placement between(const Placement& a, const Placement& b, double t);

 private:
  host::Machine& machine_;
  std::shared_ptr<Capture> capture_;
};

}  // namespace zolta::enhanced
