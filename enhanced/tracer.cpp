// The sandbox CPU's memory, journal and runs.
#include "enhanced/tracer.h"

#include <cstdio>
#include <cstring>

namespace zolta::enhanced {

// Copies Memory::kSize bytes, so the image must hold at least that many. The memory and ports must
// exist before the CPU, which is built on references to them.
Tracer::Tracer(const uint8_t* image)
    : io(std::make_unique<NullIo>()), mem(std::make_unique<host::Memory>()) {
  mem->write_limit = host::Memory::kSize;
  std::memcpy(mem->data.data(), image, host::Memory::kSize);
  cpu = std::make_unique<host::Cpu>(*mem, *io);
  install_hooks();
}

Tracer::~Tracer() = default;

// Drops the journal without undoing it: its old values belong to the previous image and would
// corrupt the new one.
void Tracer::load(const uint8_t* image) {
  mem->journal = nullptr;
  std::memcpy(mem->data.data(), image, host::Memory::kSize);
  journal.clear();
  journaling = false;
  journal_mark = 0;
}

uint8_t Tracer::rd8(uint16_t segment, uint16_t offset) const {
  return mem->data[(static_cast<uint32_t>(segment) * 16u + offset) & host::Memory::kMask];
}

uint16_t Tracer::rd16(uint16_t segment, uint16_t offset) const {
  // The second offset wraps inside the segment, so a word at FFFFh takes its high byte from offset
  // 0.
  return static_cast<uint16_t>(rd8(segment, offset) | rd8(segment, static_cast<uint16_t>(offset + 1)) << 8);
}

void Tracer::wr8(uint16_t segment, uint16_t offset, uint8_t value) {
  mem->write8(static_cast<uint32_t>(segment) * 16u + offset, value);
}

void Tracer::wr16(uint16_t segment, uint16_t offset, uint16_t value) {
  wr8(segment, offset, static_cast<uint8_t>(value & 0xFF));
  wr8(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void Tracer::begin() {
  journal.clear();
  journal_mark = 0;
  journaling = true;
  mem->journal = &journal;
}

void Tracer::end() {
  mem->journal = nullptr;
  // Undoes newest first. A byte that went 5, 7, 9 has journaled 5 and then 7; walking backwards
  // ends on 5, while walking forwards would leave 7.
  for (auto it = journal.rbegin(); it != journal.rend(); ++it) mem->data[it->address] = it->old_value;
  journal.clear();
  journal_mark = 0;
  journaling = false;
}

bool Tracer::wrote(uint16_t segment, uint16_t offset) const {
  const uint32_t linear = (static_cast<uint32_t>(segment) * 16u + offset) & host::Memory::kMask;
  // Starts at the mark, so writes journaled between begin() and the run do not count.
  for (size_t i = journal_mark; i < journal.size(); ++i)
    if (journal[i].address == linear) return true;
  return false;
}

uint8_t Tracer::start_byte(uint32_t linear) const {
  linear &= host::Memory::kMask;
  // The first entry since the mark holds the byte's value at the start of the run; later entries
  // hold intermediate values. A byte with no entry still has its starting value.
  for (size_t i = journal_mark; i < journal.size(); ++i)
    if (journal[i].address == linear) return journal[i].old_value;
  return mem->data[linear];
}

void Tracer::start_cpu(uint16_t routine) {
  host::Registers& r = cpu->regs;
  r.cs = kCodeSegment;
  r.ds = r.es = kDataSegment;
  r.ss = kStackSegment;
  r.sp = 0xFFFE;
  r.ip = routine;
  r.flags = 0x0002;
  cpu->halted = false;
  cpu->stop = false;
  // Needs SS:SP set above. This is the return address of the routine's final near return, where
  // the hook sets done.
  cpu->push16(kSentinel);
}

void Tracer::spin() {
  // The budget is 100 slices of 20,000 cycles, 2,000,000 in all.
  for (int i = 0; i < kSlices && !done && !stuck_reported; ++i) cpu->run(kSliceCycles);
}

bool Tracer::run(uint16_t routine, const std::array<int16_t, 3>& at, Trace& out) {
  out.clear();
  trace = &out;
  origin = at;
  done = false;
  stuck_reported = false;
  cull_calls = 0;
  object_pos = {};
  object_ref = 0;
  object_now = {};
  object_start = {};
  // Memory changes outlive the run until end() undoes them, so runs that must start alike need a
  // begin() and end() around each.
  journal_mark = journal.size();
  ++runs;
  host::Registers& r = cpu->regs;
  r.ax = r.cx = r.dx = r.bx = r.bp = r.si = r.di = 0;  // runs never depend on each other
  start_cpu(routine);
  spin();
  trace = nullptr;
  if (!done) {
    char text[48];
    std::snprintf(text, sizeof text, "did not return (CS:IP %04X:%04X)", unsigned{r.cs}, unsigned{r.ip});
    // Replaces any message bad() left during the run.
    out.error = text;
    return false;
  }
  return out.error.empty();
}

bool Tracer::call(uint16_t routine, host::Registers& registers) {
  // Gives the hooks a place to record; the pointer is cleared before this local goes away.
  Trace discarded;
  trace = &discarded;
  done = false;
  stuck_reported = false;
  host::Registers& r = cpu->regs;
  r.ax = registers.ax, r.cx = registers.cx, r.dx = registers.dx, r.bx = registers.bx;
  r.bp = registers.bp, r.si = registers.si, r.di = registers.di;
  start_cpu(routine);
  spin();
  trace = nullptr;
  registers = r;
  // Unlike run(), ignores errors from bad(): only reaching the sentinel counts.
  return done;
}

void Tracer::record(TraceEvent event, const int16_t* payload, uint64_t count) {
  if (trace == nullptr) return;
  // Must be read before the insertion below, while the size is still the index of this event's
  // first word.
  event.payload_index = static_cast<uint32_t>(trace->payload.size());
  event.payload_count = static_cast<uint32_t>(count);
  trace->payload.insert(trace->payload.end(), payload, payload + count);
  trace->events.push_back(event);
}

void Tracer::bad(uint16_t offset) {
  if (trace == nullptr) return;
  TraceEvent event;
  event.op = TraceEvent::Op::Unhooked;
  event.addr = offset;
  record(event, nullptr, 0);
  // Keeps the first offset reached; later ones add events only.
  if (trace->error.empty()) {
    char text[48];
    std::snprintf(text, sizeof text, "unhooked renderer path 3009:%04X", unsigned{offset});
    trace->error = text;
  }
}

// Pops the return offset the caller pushed, so the hooked routine's own body is skipped.
void Tracer::ret_near() { cpu->regs.ip = cpu->pop16(); }

}  // namespace zolta::enhanced
