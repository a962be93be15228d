// Reads the city out of the running game's memory into a World: map, cell types,
// object models and every object-drawing routine, probed in the sandbox CPU.
#pragma once

#include <string>

#include "enhanced/world.h"
#include "host/machine.h"

namespace zolta::enhanced {

class Tracer;

// Fills `world` from the machine's guest memory (never written, never run). False with
// one reason in `error`; `world` is then partly filled and the next call resets it.
bool extract_world(const host::Machine& machine, World& world, std::string& error);
// The same on a bare 1 MiB guest memory image.
bool extract_world(const uint8_t* memory, World& world, std::string& error);
// The same, probing in `sandbox` (loaded with `memory` first) instead of a new one, which
// saves its set-up when many images are read; null makes a new one.
bool extract_world(const uint8_t* memory, Tracer* sandbox, World& world, std::string& error);

}  // namespace zolta::enhanced
