/*
 * Files each marking under the grid cells it may cross, then searches the cells around a car for
 * the nearest suitable line on each side. Two lines at a plausible width give the middle of the
 * lane; otherwise the nearer one alone gives a position at a fixed distance from it. The map does
 * not change after construction, so the grid can hold indices into the line list.
 */
#include "game/lane_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zolta::game {
namespace {

constexpr double kMinLength = 96;    // shorter markings are not lanes
constexpr double kAhead = 320;       // a marking must reach this near along the heading
constexpr double kReach = 100;       // the farthest a lane's line may lie to the side
constexpr double kMinWidth = 40;     // a lane between two lines is this wide...
constexpr double kMaxWidth = 100;    // ...to this
constexpr double kKeepOff = 32;      // distance kept from a single line
constexpr double kSingleReach = 72;  // a single line farther than this gives no lane

// Coordinates off the map land in the edge cells, so the index is always valid.
int build_cell(int v) { return std::clamp(v / LaneMap::kCellUnits, 0, LaneMap::kCells - 1); }

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

double reduce(double angle) {
  angle = std::fmod(angle, 360.0);
  if (angle > 180) angle -= 360;
  if (angle < -180) angle += 360;
  return angle;
}

}  // namespace

// A marking goes into every cell of its bounding box, so a slanted one also sits in cells it does
// not touch.
LaneMap::LaneMap(std::vector<LaneLine> lines)
    : lines_(std::move(lines)), grid_(static_cast<size_t>(kCells) * kCells) {
  for (size_t n = 0; n < lines_.size(); ++n) {
    const LaneLine& l = lines_[n];
    for (int i = build_cell(std::min(l.x0, l.x1)); i <= build_cell(std::max(l.x0, l.x1)); ++i) {
      for (int j = build_cell(std::min(l.y0, l.y1)); j <= build_cell(std::max(l.y0, l.y1)); ++j) {
        grid_[static_cast<size_t>(i) * kCells + static_cast<size_t>(j)].push_back(static_cast<uint32_t>(n));
      }
    }
  }
}

std::optional<LaneMap::Fix> LaneMap::find(double x, double y, double heading, double max_angle) const {
  const double h = heading * std::numbers::pi / 180.0;
  const double hx = std::cos(h);
  const double hy = std::sin(h);
  const auto cx = static_cast<int>(std::floor(x / kCellUnits));
  const auto cy = static_cast<int>(std::floor(y / kCellUnits));
  double left = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double left_angle = 0;
  double right_angle = 0;
  // The neighbouring cells cover markings just across a cell border. A line met in several cells
  // is tested again without changing the result.
  for (int i = cx - 1; i <= cx + 1; ++i) {
    if (i < 0 || i >= kCells) continue;
    for (int j = cy - 1; j <= cy + 1; ++j) {
      if (j < 0 || j >= kCells) continue;
      for (uint32_t n : grid_[static_cast<size_t>(i) * kCells + static_cast<size_t>(j)]) {
        const LaneLine& l = lines_[n];
        const double dx = l.x1 - l.x0;
        const double dy = l.y1 - l.y0;
        const double length = std::hypot(dx, dy);
        if (length < kMinLength) continue;
        double ux = dx / length;
        double uy = dy / length;
        // A marking may be stored from either end; it is turned to point along the travel, so that
        // its angle and side come out the same.
        if (ux * hx + uy * hy < 0) {
          ux = -ux;
          uy = -uy;
        }
        const double a = degrees(std::atan2(uy, ux));
        if (std::fabs(reduce(a - heading)) > max_angle) continue;
        // Positions of both ends along the heading. The marking is dropped only if both lie too
        // far behind or both too far ahead, so a long one passing the car stays.
        const double p0 = (l.x0 - x) * hx + (l.y0 - y) * hy;
        const double p1 = (l.x1 - x) * hx + (l.y1 - y) * hy;
        if ((p0 < -kAhead && p1 < -kAhead) || (p0 > kAhead && p1 > kAhead)) continue;
        const double s = (l.y0 - y) * ux - (l.x0 - x) * uy;
        if (s >= 0) {
          if (s < left) {
            left = s;
            left_angle = a;
          }
        } else if (s > right) {
          right = s;
          right_angle = a;
        }
      }
    }
  }

  std::optional<Fix> fix;
  // A side with no line is still infinite and fails its test.
  const bool has_left = left <= kReach;
  const bool has_right = right >= -kReach;
  // Left 50 and right -30 make a lane 80 wide with its centre 10 to the left. The angle is
  // averaged through the reduced difference, so 179 and -179 give 180 and not 0.
  if (has_left && has_right && left - right >= kMinWidth && left - right <= kMaxWidth) {
    fix = Fix{(left + right) / 2, right_angle + reduce(left_angle - right_angle) / 2};
  } else {
    // Also reached when both lines are near but their spacing is no lane. A left line at 50 gives
    // 18 to the left; a right line at -20 gives 12 to the left.
    if (has_left && (!has_right || left <= -right) && left <= kSingleReach) {
      fix = Fix{left - kKeepOff, left_angle};
    } else if (has_right && right >= -kSingleReach) {
      fix = Fix{right + kKeepOff, right_angle};
    }
  }
  // LaneKeeper uses a negative held angle for none, so the angle must not be below zero.
  if (fix) fix->angle = std::fmod(fix->angle + 360.0, 360.0);
  return fix;
}

}  // namespace zolta::game
