/*
 * Registers two watches that rewrite only CX; the second keeps bit 0, so 2 gives 6 and 3 gives 7.
 */
#include "game/freeway_spawns.h"

namespace zolta::game {

void install_far_freeway_spawns(host::Cpu& cpu) {
  cpu.add_watch(kSpawnDistance, [](host::Cpu& c) { c.regs.cx = static_cast<uint16_t>(c.regs.cx + 9); });
  cpu.add_watch(kSpawnSlot, [](host::Cpu& c) { c.regs.cx = static_cast<uint16_t>((c.regs.cx & 1) | 6); });
}

}  // namespace zolta::game
