// The city without freeways: the game played as one connected city, with new road cells
// joining the parts the freeway linked, routes and road lists run over them, ramps skipped.
//
// Everything goes in through watches on the game's CPU; guest memory changes only through
// Memory::write8. New route records and road lists are written from data offset 7602h
// on and never reach 7970h, where the new cell types begin. See no_freeway_points.h for
// the places in the game's code and data.
#pragma once

#include "host/cpu.h"
#include "host/machine.h"

namespace zolta::game {

// Installs the mode's ten watches (and the drawing watches after the fifth) on the
// machine's CPU, for its life. Call it after the city map and the object pack.
void install_no_freeways(host::Machine& machine);

// The opponent's look and lane on the new roads: the watches at 4009:D95B and 4009:D971.
void install_opponent_look(host::Cpu& cpu);

}  // namespace zolta::game
