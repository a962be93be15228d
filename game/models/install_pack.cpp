/*
 * Hooks an object pack into the running game through CPU watches. One at the start point writes
 * the models into guest memory; one per object sends its drawing routine to the model drawer, but
 * only while the written data is still intact. Because of that test, the drawing watches can be
 * set before anything has been written.
 */
#include <memory>

#include "game/models/install_pack.h"
#include "game/models/model_table.h"
#include "host/bios_guest.h"

namespace zolta::game {
namespace {

// The second byte's offset wraps within the segment: a word at FFFFh takes its high byte from
// offset 0.
uint16_t peek_word(const host::Memory& memory, uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(memory.data[linear(segment, offset)] |
                               memory.data[linear(segment, static_cast<uint16_t>(offset + 1))] << 8);
}

// What write_models leaves for one object: its table entry, header and vertices.
struct InstalledObject {
  uint16_t entry = 0;
  uint16_t header = 0;
  std::vector<ModelData::Vertex> vertices;

  bool in_place(const host::Memory& memory) const {
    for (uint16_t k = 0; k < 3; ++k) {
      if (peek_word(memory, kModelSegment, static_cast<uint16_t>(entry + 2 * k)) != header) return false;
    }
    if (peek_word(memory, kModelSegment, static_cast<uint16_t>(entry + 6)) != kFarValue ||
        peek_word(memory, kModelSegment, header) != kModelArea ||
        peek_word(memory, kModelSegment, static_cast<uint16_t>(header + 2)) != vertices.size()) {
      return false;
    }
    // The vertex list is found through the header, since its offset depends on how the models were
    // packed.
    uint16_t at = peek_word(memory, kModelSegment, static_cast<uint16_t>(header + 4));
    for (const ModelData::Vertex& v : vertices) {
      for (int16_t c : v) {
        if (peek_word(memory, kModelArea, at) != static_cast<uint16_t>(c)) return false;
        at = static_cast<uint16_t>(at + 2);
      }
    }
    return true;
  }
};

}  // namespace

void install_object_draws(host::Cpu& cpu, const ModelPack& pack) {
  const size_t h = pack.objects.size();
  size_t t = 0;
  for (const auto& [routine, model_number] : object_models(pack)) {
    InstalledObject object;
    // Entries come first and headers follow all h of them. With h = 2 and the table ending at
    // 71D0h, object 1 has its entry at 71D8h and its header at 71E8h. The numbering must match the
    // order write_models uses.
    object.entry = static_cast<uint16_t>(kTableEnd + 8 * t);
    object.header = static_cast<uint16_t>(kTableEnd + 8 * h + 8 * t);
    object.vertices = pack.objects.at(routine).vertices;
    ++t;
    const auto number = static_cast<uint16_t>(model_number);
    // The watch owns its copy of the object, because it outlives both this loop and the pack
    // reference.
    cpu.add_watch(linear(kCodeSegment, routine), [object = std::move(object), number](host::Cpu& c) {
      if (!object.in_place(c.memory)) return;
      c.regs.ax = number;
      c.regs.ip = kDrawModel;
    });
  }
}

bool run_until_started(host::Machine& machine, uint64_t limit_ns, const std::function<bool()>& stop) {
  bool started = false;
  const uint64_t id = machine.cpu.add_watch(kStartPointLinear, [&started](host::Cpu&) { started = true; });
  // Counting whole steps rounds the limit up: 25 ms runs three steps of 10 ms. A limit of 0 runs
  // none and returns false.
  uint64_t steps = 0;
  while (limit_ns > 0 && !started && machine.fatal.empty() && !machine.dos.exited) {
    if (!machine.run_for(kStartStep_ns, stop)) break;
    ++steps;
    if (steps * kStartStep_ns >= limit_ns) break;
  }
  // The watch refers to the local variable started, so it must go before the function returns.
  machine.cpu.remove_watch(id);
  return started;
}

void install_model_pack(host::Machine& machine, ModelPack pack) {
  // This has to come first, as the pack is moved away just below.
  install_object_draws(machine.cpu, pack);
  struct Installed {
    ModelPack pack;
    std::optional<MovedModel> moved;
  };
  // Shared state keeps the pack and the moved model alive from one pass of the start point to the
  // next.
  auto installed = std::make_shared<Installed>(Installed{std::move(pack), std::nullopt});
  machine.cpu.add_watch(kStartPointLinear, [installed, &machine](host::Cpu& cpu) {
    std::string error;
    if (write_models(cpu.memory, installed->pack, installed->moved, error)) return;
    // Once: a game that passes its start point again and again would flood the log.
    host::hle::log_once(machine.log, machine.logged, "Objects: " + error);
  });
}

}  // namespace zolta::game
