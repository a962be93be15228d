// DOS memory blocks: the chain of memory control blocks, first-fit allocation,
// release and resize. Every walk moves strictly upwards through the 64 Ki paragraphs
// and stops at a damaged block, so a corrupted chain ends with an error, never a hang.
#include <algorithm>
#include <optional>

#include "host/bios_guest.h"
#include "host/cpu.h"
#include "host/dos.h"

namespace zolta::host {
namespace {

bool valid_type(uint8_t type) { return type == 'M' || type == 'Z'; }

// The segment of the MCB after a block, or nothing when it would lie past FFFFh.
std::optional<uint16_t> next_block(uint16_t segment, uint32_t size) {
  // The extra paragraph is the MCB itself.
  const uint32_t next = uint32_t{segment} + size + 1;
  if (next > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(next);
}

}  // namespace

Dos::Mcb Dos::mcb(uint16_t segment) const {
  const uint32_t at = hle::linear(segment, 0);
  return {hle::peek8(memory, at), hle::peek16(memory, at + 1), hle::peek16(memory, at + 3)};
}

void Dos::set_mcb(uint16_t segment, Mcb block) {
  const uint32_t at = hle::linear(segment, 0);
  hle::poke8(memory, at, block.type);
  hle::poke16(memory, at + 1, block.owner);
  hle::poke16(memory, at + 3, block.size);
}

// Joins neighbouring free blocks so that allocate sees them as one. Free blocks of 10h and 20h
// paragraphs become one of 31h, as the second MCB's paragraph is gained too.
void Dos::coalesce() {
  uint16_t segment = first_mcb;
  for (;;) {
    Mcb block = mcb(segment);
    if (block.type != 'M') return;  // the last block, or a damaged one
    const auto next = next_block(segment, block.size);
    if (!next) return;
    const Mcb following = mcb(*next);
    if (block.owner == 0 && following.owner == 0 && valid_type(following.type)) {
      const uint32_t merged = uint32_t{block.size} + following.size + 1;
      // Keeps the merged size within 16 bits and the next MCB below segment 10000h.
      if (!next_block(segment, merged)) return;
      // The end mark 'Z' moves to the joined block, and the walk stays here, so a run of three or
      // more free blocks joins into one.
      block.type = following.type;
      block.size = static_cast<uint16_t>(merged);
      set_mcb(segment, block);
      continue;
    }
    segment = *next;
  }
}

void Dos::allocate(Cpu& cpu) {
  Registers& r = cpu.regs;
  const uint16_t wanted = r.bx;
  coalesce();
  uint16_t largest = 0;
  uint16_t segment = first_mcb;
  for (;;) {
    Mcb block = mcb(segment);
    if (!valid_type(block.type)) return fail(cpu, kMcbDestroyed);
    if (block.owner == 0 && block.size >= wanted) {
      // The rest becomes a free block with an MCB of its own: taking 10h from 30h leaves 1Fh at
      // segment + 11h. It inherits the type, so the chain still ends where it did; a single
      // paragraph left over makes a block of size 0.
      if (block.size > wanted) {
        set_mcb(static_cast<uint16_t>(segment + wanted + 1),
                {block.type, 0, static_cast<uint16_t>(block.size - wanted - 1)});
        block.type = 'M';
      }
      block.owner = psp;
      block.size = wanted;
      set_mcb(segment, block);
      r.ax = static_cast<uint16_t>(segment + 1);
      return ok(cpu);
    }
    if (block.owner == 0) largest = std::max(largest, block.size);
    if (block.type == 'Z') break;
    const auto next = next_block(segment, block.size);
    if (!next) return fail(cpu, kMcbDestroyed);
    segment = *next;
  }
  fail(cpu, kInsufficientMemory);
  // Lets a program ask for FFFFh paragraphs to learn the largest block it can have.
  r.bx = largest;
}

void Dos::release(Cpu& cpu) {
  const uint16_t segment = static_cast<uint16_t>(cpu.regs.es - 1);
  Mcb block = mcb(segment);
  if (!valid_type(block.type)) return fail(cpu, kInvalidBlock);
  // Joining with free neighbours is left to the coalesce of the next allocate, or to a resize that
  // grows into this block.
  block.owner = 0;
  set_mcb(segment, block);
  ok(cpu);
}

void Dos::resize(Cpu& cpu) {
  Registers& r = cpu.regs;
  const uint16_t segment = static_cast<uint16_t>(r.es - 1);
  const uint16_t wanted = r.bx;
  Mcb block = mcb(segment);
  if (!valid_type(block.type)) return fail(cpu, kInvalidBlock);
  uint32_t have = block.size;
  uint8_t type = block.type;
  // Free blocks above are added up in local values first, so an error in this loop returns with
  // the chain as it was.
  while (type != 'Z' && have < wanted) {
    const auto next = next_block(segment, have);
    if (!next) return fail(cpu, kMcbDestroyed);
    const Mcb following = mcb(*next);
    if (!valid_type(following.type)) return fail(cpu, kMcbDestroyed);
    if (following.owner != 0) break;
    const uint32_t grown = have + following.size + 1;
    if (!next_block(segment, grown)) return fail(cpu, kMcbDestroyed);
    have = grown;
    type = following.type;
  }
  if (have < wanted) {
    // A resize that falls short still keeps what it gained, and BX tells how much the block now
    // has.
    set_mcb(segment, {type, block.owner, static_cast<uint16_t>(have)});
    fail(cpu, kInsufficientMemory);
    r.bx = static_cast<uint16_t>(have);
    return;
  }
  if (have > wanted) {
    // ES is already one past the MCB, so ES + wanted is the first paragraph after the shortened
    // block: shrinking 40h to 10h leaves 2Fh free there.
    set_mcb(static_cast<uint16_t>(r.es + wanted), {type, 0, static_cast<uint16_t>(have - wanted - 1)});
    type = 'M';
  }
  set_mcb(segment, {type, block.owner, wanted});
  ok(cpu);
}

}  // namespace zolta::host
