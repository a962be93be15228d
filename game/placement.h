// Where a traffic car of the no-freeway city may be shown: the answer of the placement
// rule for one car's road in one map cell.
#pragma once

#include <cstdint>

namespace zolta::game {

enum class Placement : uint8_t {
  normal = 0,  // the game's own traffic decides
  always = 1,  // shown in this cell even where the game's traffic would not show it
  never = 2,   // no car of this road is shown in this cell
};

}  // namespace zolta::game
