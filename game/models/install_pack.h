// Putting an object pack into the running game: its models written into a free 64 KB
// of guest memory with the table's headers pointed there, the table extended by the
// pack's code-drawn objects, and their drawing routines turned into model draws.
//
// Written layout (all words little-endian; "DS" is the model segment 345Ah):
//   8000:0000 up (linear 80000h-8FFFFh): the models, packed from offset 0, edited slots
//     by ascending slot, then objects by ascending routine; each is its vertex list,
//     its faces (flags, colour and outline bytes, per polygon a count and the vertex
//     references, FFFFh), its order table (8 words), then per octant FFFFh, the face
//     offsets, FFFFh. A polygon's count is its points (a filled face, which repeats its
//     first reference at the end) or its points less one (a line face).
//   DS:header: 8000h, vertex count, vertex list offset, order table offset.
//   DS:71D0h + 8t, object t of h: H, H, H, 0007h with H = 71D0h + 8h + 8t, the object's
//     header (serving as its own far version); object t is model 59 + t.
// The model whose data began at DS:71D0h, right after the table, moves into the area.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/models/model_pack.h"
#include "host/cpu.h"
#include "host/machine.h"
#include "host/memory.h"

namespace zolta::game {

inline constexpr uint16_t kModelArea = 0x8000;   // segment of the 64 KB the models are written to
inline constexpr uint16_t kFarValue = 0x0007;    // an object's fourth table word
inline constexpr uint64_t kStartStep_ns = 10'000'000;

// The pack's code-drawn objects as (routine offset, model number), ascending routine.
std::vector<std::pair<uint16_t, int>> object_models(const ModelPack& pack);

// Watches at 4009:routine that jump to 4009:B9E6 with AX = the object's model number,
// while the object's table entry, header and vertices are those write_models wrote
// (otherwise the game's own routine runs). They last as long as the CPU.
void install_object_draws(host::Cpu& cpu, const ModelPack& pack);

// The slot whose model data begins right after the table, with its header offset:
// installing a pack with code-drawn objects moves that model into the model area.
std::optional<std::pair<int, uint16_t>> model_after_table(const host::Memory& memory);

// The model moved out of the table's way by an earlier pass, rewritten by later ones.
struct MovedModel {
  int slot = 0;
  ModelData model;
};

// Writes the pack into guest memory through Memory::write8; false with one sentence.
// Models that together pass the 64 KB area write nothing; after any other failure what
// was written before it stays.
bool write_models(host::Memory& memory, const ModelPack& pack, std::string& error);
// The same, remembering the moved model after a good pass and writing it again when a
// later pass no longer finds it after the table, so that every pass writes the same.
bool write_models(host::Memory& memory, const ModelPack& pack, std::optional<MovedModel>& moved,
                  std::string& error);

// Runs the machine in 10 ms steps until the game passes 4009:0025, limit_ns is used
// (rounded up to whole steps) or `stop`, asked after each step, says true; true when it
// started.
bool run_until_started(host::Machine& machine, uint64_t limit_ns, const std::function<bool()>& stop = {});

// install_object_draws on the machine's CPU, and a watch at 4009:0025 that writes the
// pack each time the game passes it; a failure goes to stderr and, once per reason, to
// the machine's log, as "Objects: " and the reason.
void install_model_pack(host::Machine& machine, ModelPack pack);

}  // namespace zolta::game
