/*
 * Turns a lane fix into at most one degree of turn and a limited sideways push per call. The turn
 * timer and the held angle carry over between calls, and tuning must be set before the first one.
 */
#include "game/lane_keeper.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zolta::game {
namespace {

constexpr double kHoldTolerance = 0.75;  // degrees the lane may turn before the held angle follows

int wrap360(long v) { return static_cast<int>(((v % 360) + 360) % 360); }

}  // namespace

LaneKeeper::Result LaneKeeper::update(const std::optional<LaneMap::Fix>& fix, int heading, double speed,
                                      double dt) {
  const double interval = tuning->lane_align_rate > 0 ? 1.0 / tuning->lane_align_rate : 0.0;
  // The cap stops time from piling up on a straight, so turns never come in a burst. At rate 3
  // they are at least a third of a second apart.
  turn_timer_s = std::min(std::max(dt, interval), turn_timer_s + dt);
  Result result;
  if (!fix) {
    held_angle = -1;
    return result;
  }
  if (held_angle < 0 ||
      std::fabs(std::remainder(fix->angle - held_angle, 360.0)) > kHoldTolerance) {
    held_angle = wrap360(std::lround(fix->angle));
  }
  // Takes the short way round: held 5 and heading 350 give +15, not -345.
  result.error = static_cast<int>(std::lround(std::remainder(static_cast<double>(held_angle - heading), 360.0)));
  if (result.error != 0 && interval > 0 && turn_timer_s >= interval) {
    turn_timer_s = 0;
    result.turn = result.error > 0 ? 1 : -1;
  }
  const double slack = tuning->lane_centre_slack;
  if (std::fabs(fix->offset) > slack) {
    const double reduced = fix->offset > 0 ? fix->offset - slack : fix->offset + slack;
    // The push may bend the path by lane_centre_angle at most. At speed 100, 2 degrees allow 3.49,
    // so an offset of 10, less slack 2, times 0.6 = 4.8 is cut to 3.49. The floor of 0 keeps the
    // clamp's bounds in order for a negative speed.
    const double limit = std::max(
        0.0, std::min(std::sin(tuning->lane_centre_angle * std::numbers::pi / 180.0) * speed,
                 static_cast<double>(tuning->lane_centre_rate)));
    result.push = std::clamp(reduced * tuning->lane_centre_gain, -limit, limit);
  }
  return result;
}

}  // namespace zolta::game
