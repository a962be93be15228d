// The city's lane markings as straight segments in a coarse grid, asked for the lane a
// car at a position and heading drives in: its centre's sideways offset and direction.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zolta::game {

// A straight marking in world units (the car's full position: high word x 32768 + low).
struct LaneLine {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
};

class LaneMap {
 public:
  static constexpr int kCells = 80;        // the largest city, in map cells a side
  static constexpr int kCellUnits = 2048;  // world units of a map cell

  // The lane found for a car.
  struct Fix {
    double offset = 0;  // to the lane's centre, positive to the left of travel
    double angle = 0;   // the lane's direction in degrees, 0 <= angle < 360
  };

  explicit LaneMap(std::vector<LaneLine> lines);

  // Heading and max_angle in degrees; heading h points along (cos h, sin h).
  std::optional<Fix> find(double x, double y, double heading, double max_angle) const;

  const std::vector<LaneLine>& lines() const { return lines_; }

 private:
  std::vector<LaneLine> lines_;
  std::vector<std::vector<uint32_t>> grid_;  // kCells x kCells, column after column
};

}  // namespace zolta::game
