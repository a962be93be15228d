#include "game/idle_skip.h"

#include <algorithm>
#include <limits>

namespace zolta::game {
namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// in_retrace: the state this loop waits in; it waits for the retrace to end (true) or
// to start (false).
void skip_wait(host::Machine& machine, host::Cpu& cpu, bool in_retrace) {
  if (machine.ega.in_vertical_retrace() != in_retrace) return;
  const uint64_t at_ns = machine.ega.next_vertical_retrace_ns(!in_retrace);
  const uint64_t retrace = at_ns == kNever ? kNever : machine.cycle_at_ns(at_ns);
  cpu.cycles = idle_skip_target(cpu.cycles, retrace, machine.next_event_cycle());
}

}  // namespace

uint64_t idle_skip_target(uint64_t now_cycle, uint64_t retrace_cycle, uint64_t event_cycle) {
  const uint64_t target = std::min(retrace_cycle, event_cycle);
  return target != kNever && target > now_cycle ? target : now_cycle;
}

void install_idle_skip(host::Machine& machine) {
  machine.cpu.add_watch(kRetraceEndLoop, [&machine](host::Cpu& cpu) { skip_wait(machine, cpu, true); });
  machine.cpu.add_watch(kRetraceStartLoop, [&machine](host::Cpu& cpu) { skip_wait(machine, cpu, false); });
}

}  // namespace zolta::game
