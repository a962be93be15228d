/*
 * Holds the CPU's reset, interrupt entry and stack access, and manages the callbacks tied to guest
 * addresses. Watches run before the instruction at their address, which then goes ahead unless one
 * of them moves CS:IP; a code hook takes the instruction's place. The tables are keyed by masked
 * linear address, and each change to them ends in update_hook_bit, which keeps the bitmap and page
 * counts that the run loop tests in step. Callbacks may alter these tables while they run, so
 * run_hook holds its own references to what it calls.
 */
#include "host/cpu.h"

#include <stdexcept>
#include <utility>

#include "host/cpu_impl.h"
#include "host/cpu_timing.h"

namespace zolta::host {

namespace {

void reset_registers(Registers& regs) {
  regs = Registers{};
  regs.flags = 2;
  regs.cs = 0xF000;
  regs.ip = 0xFFF0;
}

// Wraps at the top of memory: FFFF:0010 gives 100000h, which becomes 0.
uint32_t linear(uint16_t segment, uint16_t offset) {
  return ((static_cast<uint32_t>(segment) << 4) + offset) & Memory::kMask;
}

}  // namespace

void Cpu::Impl::reset_state() {
  irq_shadow = false;
  msw = 0xFFF0;
  gdt_base = 0;
  idt_base = 0;
  gdt_limit = 0;
  idt_limit = 0x3FF;
}

Cpu::Cpu(Memory& guest_memory, IoBus& bus) : impl(std::make_unique<Impl>(*this)), memory(guest_memory), io(bus) {
  reset_registers(regs);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Cpu::~Cpu() = default;

// The cycle counter, hooks, watches and attached devices stay as they are.
void Cpu::reset() {
  reset_registers(regs);
  halted = false;
  stop = false;
  impl->reset_state();
}

// FLAGS, CS and IP must already be current, IP being the return address. FLAGS is pushed before IF
// and TF are cleared, so that IRET brings them back. Vector 9 takes its IP from 24h and its CS
// from 26h. Clearing halted lets an interrupt end a HLT.
void Cpu::interrupt(uint8_t vector) {
  push16(static_cast<uint16_t>((regs.flags & 0x0FD5) | 2));
  regs.flags &= static_cast<uint16_t>(~(flag::kInterrupt | flag::kTrap));
  push16(regs.cs);
  push16(regs.ip);
  const uint32_t entry = static_cast<uint32_t>(vector) * 4;
  const auto& table = memory.data;
  regs.ip = static_cast<uint16_t>(table[entry] | table[entry + 1] << 8);
  regs.cs = static_cast<uint16_t>(table[entry + 2] | table[entry + 3] << 8);
  halted = false;
}

void Cpu::push16(uint16_t value) {
  regs.sp = static_cast<uint16_t>(regs.sp - 2);
  memory.write8(linear(regs.ss, regs.sp), static_cast<uint8_t>(value & 0xFF));
  memory.write8(linear(regs.ss, static_cast<uint16_t>(regs.sp + 1)), static_cast<uint8_t>(value >> 8));
}

uint16_t Cpu::pop16() {
  const uint8_t low = memory.read8(linear(regs.ss, regs.sp));
  const uint8_t high = memory.read8(linear(regs.ss, static_cast<uint16_t>(regs.sp + 1)));
  regs.sp = static_cast<uint16_t>(regs.sp + 2);
  return static_cast<uint16_t>(high << 8 | low);
}

// ---- hooks and watches ----

void Cpu::Impl::update_hook_bit(uint32_t address) {
  // Worked out from both tables, so removing a watch keeps the bit if a code hook remains. The
  // page count moves only when the bit flips, counting an address once. Address 12345h is bit 5 of
  // byte 2468h, in page 12h.
  const bool hooked = code_hooks.count(address) != 0 || watches.count(address) != 0;
  const auto bit = static_cast<uint8_t>(1u << (address & 7));
  const bool was_hooked = (hook_bits[address >> 3] & bit) != 0;
  if (hooked && !was_hooked) {
    hook_bits[address >> 3] |= bit;
    ++hooked_in_page[address >> 12];
  } else if (!hooked && was_hooked) {
    hook_bits[address >> 3] &= static_cast<uint8_t>(~bit);
    --hooked_in_page[address >> 12];
  }
  has_hooks = !code_hooks.empty() || !watches.empty();
  // Ends the run loop's current stretch, which works from hook state it read at the start.
  fast_target = 0;
}

void Cpu::Impl::erase_watch(uint64_t id) {
  const auto at = watch_addresses.find(id);
  if (at == watch_addresses.end()) return;
  const uint32_t address = at->second;
  watch_addresses.erase(at);
  const auto list = watches.find(address);
  if (list != watches.end()) {
    auto& entries = list->second;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->id == id) {
        entries.erase(it);
        break;
      }
    }
    if (entries.empty()) watches.erase(list);
  }
  const auto named = named_watches.find(address);
  // A watch made by add_watch can share the address, so the name goes only if it belongs to this
  // id.
  if (named != named_watches.end() && named->second == id) named_watches.erase(named);
  update_hook_bit(address);
}

bool Cpu::Impl::run_hook() {
  const uint32_t address = linear(cpu.regs.cs, cpu.regs.ip);
  if (const auto found = watches.find(address); found != watches.end()) {
    const uint16_t cs = cpu.regs.cs;
    const uint16_t ip = cpu.regs.ip;
    if (found->second.size() == 1) {
      // The usual single watch, kept alive without copying the list (it may remove itself).
      const std::shared_ptr<const Hook> callback = found->second.front().callback;
      (*callback)(cpu);
      if (cpu.regs.cs != cs || cpu.regs.ip != ip) return true;
    } else {
      // Callbacks may add or remove watches here, so the loop walks a copy; one removed by an
      // earlier callback still runs this time.
      const std::vector<WatchEntry> arrival = found->second;
      for (const auto& entry : arrival) {
        (*entry.callback)(cpu);
        if (cpu.regs.cs != cs || cpu.regs.ip != ip) return true;
      }
    }
  }
  if (const auto found = code_hooks.find(address); found != code_hooks.end()) {
    const std::shared_ptr<const Hook> hook = found->second;
    cpu.cycles += timing::kCodeHook;
    (*hook)(cpu);
    // True even if the hook left CS:IP alone: the instruction is not executed, and the run loop
    // meets the hook again.
    return true;
  }
  return false;
}

uint64_t Cpu::add_watch(uint32_t address, Hook callback) {
  if (!callback) throw std::invalid_argument("Cpu::add_watch: empty callback");
  address &= Memory::kMask;
  const uint64_t id = impl->next_watch_id++;
  impl->watches[address].push_back({id, std::make_shared<const Hook>(std::move(callback))});
  impl->watch_addresses.emplace(id, address);
  impl->update_hook_bit(address);
  return id;
}

void Cpu::remove_watch(uint64_t id) { impl->erase_watch(id); }

void Cpu::set_watch(uint32_t address, Hook callback) {
  address &= Memory::kMask;
  // Replaces only the watch set by an earlier set_watch; those from add_watch stay. An empty
  // callback just clears.
  clear_watch(address);
  if (!callback) return;
  const uint64_t id = add_watch(address, std::move(callback));
  impl->named_watches[address] = id;
}

void Cpu::clear_watch(uint32_t address) {
  address &= Memory::kMask;
  const auto named = impl->named_watches.find(address);
  if (named == impl->named_watches.end()) return;
  const uint64_t id = named->second;
  impl->named_watches.erase(named);
  impl->erase_watch(id);
}

void Cpu::set_code_hook(uint32_t address, Hook callback) {
  address &= Memory::kMask;
  if (callback) {
    impl->code_hooks[address] = std::make_shared<const Hook>(std::move(callback));
  } else {
    impl->code_hooks.erase(address);
  }
  impl->update_hook_bit(address);
}

void Cpu::clear_code_hook(uint32_t address) { set_code_hook(address, Hook{}); }

}  // namespace zolta::host
