// Decoding and execution of 80286 real-mode instructions, and the run loop that
// drives them (kept in one file so that the whole instruction path inlines).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/cpu.h"
#include "host/cpu_impl.h"
#include "host/cpu_timing.h"

// The decoder's helpers are forced inline into the run loop when optimizing; a
// sanitizer or unoptimized build leaves that to the compiler, which keeps its
// compile time short.
// (clang tells of AddressSanitizer only through __has_feature).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOLTA_SANITIZED_BUILD
#endif
#endif
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(ZOLTA_SANITIZED_BUILD)
#define ZOLTA_HOT inline __attribute__((always_inline))
#else
#define ZOLTA_HOT inline
#endif

namespace zolta::host {

namespace {

using timing::kOp;
using timing::kSzp;
using timing::StrOp;

constexpr uint32_t kMask = Memory::kMask;
constexpr uint32_t kVideoBase = Memory::kVideoBase;
constexpr uint32_t kVideoSize = Memory::kVideoSize;

constexpr uint16_t kCf = flag::kCarry;
constexpr uint16_t kPf = flag::kParity;
constexpr uint16_t kAf = flag::kAux;
constexpr uint16_t kZf = flag::kZero;
constexpr uint16_t kSf = flag::kSign;
constexpr uint16_t kIf = flag::kInterrupt;
constexpr uint16_t kDf = flag::kDirection;
constexpr uint16_t kOf = flag::kOverflow;
constexpr uint16_t kKeepArith = 0xF72A;  // every bit but CF PF AF ZF SF OF
constexpr uint16_t kFlagsImage = 0x0FD5;  // bits that survive a load from or a store to the stack

constexpr unsigned kEs = 0;
constexpr unsigned kCs = 1;
constexpr unsigned kSs = 2;
constexpr unsigned kDs = 3;
constexpr uint8_t kDivide = 0;
constexpr uint8_t kBound = 5;
constexpr uint8_t kInvalid = 6;
constexpr uint8_t kGeneral = 13;

// The decoder's state over the CPU it runs on. With kPlainCode the instruction
// bytes are read straight from guest memory; without it every byte goes through
// the video window rule and the wrap at the top of memory, for code segments that
// reach into the window or past the top.
template <bool kPlainCode>
struct Exec {
  explicit Exec(Cpu& cpu) : c(cpu), d(*cpu.impl), r(cpu.regs) { refresh(); }

  Cpu& c;
  Cpu::Impl& d;
  Registers& r;

  // Taken from the memory again whenever code outside the CPU may have changed it
  // (hooks, the escape callback, port I/O).
  uint8_t* mem = nullptr;
  uint32_t plain_write_limit = 0;  // writes below it (outside the video window) go straight to memory

  uint16_t code_cs = 0;
  uint32_t cs_base = 0;
  const uint8_t* code = nullptr;  // mem + cs_base: the plain fetch indexes it with IP
  bool code_careful = false;  // the code segment reaches into a video window that a device answers, or past 1 MiB
  bool code_hooked = false;    // some address of the code segment has a hook or a watch
  bool in_stretch = false;     // the run loop's stretch of instructions, rather than a lone one

  uint16_t start_ip = 0;  // the instruction's first byte, prefixes included
  uint16_t ip = 0;        // the decoder's IP; written back when the instruction ends

  // Reset at every instruction start (side by side, so that the reset is one store).
  alignas(4) uint8_t segment_override = 0xFF;  // 0-3, or FFh for none
  uint8_t rep_prefix = 0;                      // 0, F2h or F3h
  bool ea_is_memory = false;
  bool no_trap = false;  // the instruction raised an interrupt or a fault, or halted

  uint8_t modrm = 0;
  uint8_t ea_segment = 0;
  uint16_t ea_offset = 0;

  ZOLTA_HOT void refresh() {
    mem = c.memory.data.data();
    plain_write_limit = c.memory.journal == nullptr ? c.memory.write_limit : 0;
    set_code_segment();
  }

  ZOLTA_HOT void set_code_segment() {
    code_cs = r.cs;
    cs_base = static_cast<uint32_t>(code_cs) << 4;
    code = mem + cs_base;
    // Offsets past the top of memory wrap to its bottom, far below the window.
    code_careful = (c.memory.video != nullptr && cs_base < kVideoBase + kVideoSize && cs_base + 0xFFFF >= kVideoBase) ||
                   cs_base + 0xFFFF > kMask;
    code_hooked = d.has_hooks && d.segment_hooked(cs_base);
    if (code_careful) d.fast_target = 0;  // such code runs one instruction at a time
  }
  ZOLTA_HOT void sync_code_segment() {
    if (r.cs != code_cs) [[unlikely]]
      set_code_segment();
  }
  ZOLTA_HOT void set_cs(uint16_t value) {
    r.cs = value;
    set_code_segment();
  }

  // Starts the next instruction at CS:IP; false when its bytes need the careful fetch.
  ZOLTA_HOT bool begin() {
    if constexpr (kPlainCode) {
      if (code_careful) [[unlikely]]
        return false;
    }
    ip = r.ip;
    begin_at_ip();
    return true;
  }
  // The same at the decoder's own IP, when the registers' IP has not been written
  // back; only in a code segment outside the video window.
  ZOLTA_HOT void begin_at_ip() {
    start_ip = ip;
    segment_override = 0xFF;
    rep_prefix = 0;
    ea_is_memory = false;
    no_trap = false;
  }

  // ---- registers ----

  ZOLTA_HOT uint16_t& reg16(unsigned i) { return reinterpret_cast<uint16_t*>(&r)[i]; }
  ZOLTA_HOT uint16_t& sreg(unsigned i) { return reinterpret_cast<uint16_t*>(&r)[8 + i]; }
  ZOLTA_HOT uint8_t& reg8(unsigned i) { return reinterpret_cast<uint8_t*>(&r)[((i & 3) << 1) | (i >> 2)]; }
  ZOLTA_HOT uint8_t& al() { return reg8(0); }
  ZOLTA_HOT uint8_t& ah() { return reg8(4); }
  ZOLTA_HOT unsigned reg_field() const { return (modrm >> 3) & 7; }
  ZOLTA_HOT unsigned data_segment() const { return segment_override == 0xFF ? kDs : segment_override; }

  // ---- guest memory ----

  ZOLTA_HOT uint32_t linear(unsigned seg, uint16_t off) {
    return ((static_cast<uint32_t>(sreg(seg)) << 4) + off) & kMask;
  }
  ZOLTA_HOT uint8_t read8(uint32_t a) {
    if (a - kVideoBase < kVideoSize) [[unlikely]]
      return c.memory.read8(a);
    return mem[a];
  }
  ZOLTA_HOT void write8(uint32_t a, uint8_t v) {
    if (a - kVideoBase >= kVideoSize && a < plain_write_limit) [[likely]] {
      mem[a] = v;
    } else {
      c.memory.write8(a, v);
    }
  }
  ZOLTA_HOT uint8_t read8(unsigned seg, uint16_t off) { return read8(linear(seg, off)); }
  ZOLTA_HOT void write8(unsigned seg, uint16_t off, uint8_t v) { write8(linear(seg, off), v); }

  // Both bytes of a word at a outside the video window and without a wrap.
  static ZOLTA_HOT bool plain_word(uint32_t a, uint16_t off) {
    return off != 0xFFFF && a < kMask && a - (kVideoBase - 1) >= kVideoSize + 1;
  }
  ZOLTA_HOT uint16_t read16(unsigned seg, uint16_t off) {
    const uint32_t a = linear(seg, off);
    if (plain_word(a, off)) [[likely]] {
      uint16_t v;
      std::memcpy(&v, mem + a, 2);
      return v;
    }
    const uint8_t low = read8(a);
    return static_cast<uint16_t>(read8(linear(seg, static_cast<uint16_t>(off + 1))) << 8 | low);
  }
  ZOLTA_HOT void write16(unsigned seg, uint16_t off, uint16_t v) {
    const uint32_t a = linear(seg, off);
    if (plain_word(a, off) && a + 1 < plain_write_limit) [[likely]] {
      std::memcpy(mem + a, &v, 2);
      return;
    }
    write8(a, static_cast<uint8_t>(v & 0xFF));
    write8(linear(seg, static_cast<uint16_t>(off + 1)), static_cast<uint8_t>(v >> 8));
  }

  ZOLTA_HOT uint8_t fetch8() {
    if constexpr (kPlainCode) {
      return code[ip++];
    } else {
      const uint32_t a = (cs_base + ip) & kMask;
      ip = static_cast<uint16_t>(ip + 1);
      return read8(a);
    }
  }
  ZOLTA_HOT uint16_t fetch16() {
    if constexpr (kPlainCode) {
      if (ip != 0xFFFF) [[likely]] {
        uint16_t v;
        std::memcpy(&v, code + ip, 2);
        ip = static_cast<uint16_t>(ip + 2);
        return v;
      }
    }
    const uint8_t low = fetch8();
    return static_cast<uint16_t>(fetch8() << 8 | low);
  }
  ZOLTA_HOT uint16_t fetch_simm8() { return static_cast<uint16_t>(static_cast<int8_t>(fetch8())); }

  ZOLTA_HOT void push(uint16_t v) {
    r.sp = static_cast<uint16_t>(r.sp - 2);
    write16(kSs, r.sp, v);
  }
  ZOLTA_HOT uint16_t pop() {
    const uint16_t v = read16(kSs, r.sp);
    r.sp = static_cast<uint16_t>(r.sp + 2);
    return v;
  }

  // ---- ModRM operands ----

  ZOLTA_HOT void decode_modrm() {
    modrm = fetch8();
    if (modrm >= 0xC0) return;
    ea_is_memory = true;
    const unsigned mod = modrm >> 6;
    const unsigned rm = modrm & 7;
    uint16_t off = 0;
    unsigned seg = kDs;
    switch (rm) {
      case 0: off = static_cast<uint16_t>(r.bx + r.si); break;
      case 1: off = static_cast<uint16_t>(r.bx + r.di); break;
      case 2: off = static_cast<uint16_t>(r.bp + r.si); seg = kSs; break;
      case 3: off = static_cast<uint16_t>(r.bp + r.di); seg = kSs; break;
      case 4: off = r.si; break;
      case 5: off = r.di; break;
      case 6:
        if (mod == 0) {
          off = fetch16();
        } else {
          off = r.bp;
          seg = kSs;
        }
        break;
      default: off = r.bx; break;
    }
    if (mod == 1) {
      off = static_cast<uint16_t>(off + fetch_simm8());
    } else if (mod == 2) {
      off = static_cast<uint16_t>(off + fetch16());
    }
    if (mod != 0 && rm < 4) charge(timing::kEffectiveAddress);
    ea_segment = static_cast<uint8_t>(segment_override == 0xFF ? seg : segment_override);
    ea_offset = off;
  }
  ZOLTA_HOT uint8_t rm8() { return ea_is_memory ? read8(ea_segment, ea_offset) : reg8(modrm & 7); }
  ZOLTA_HOT uint16_t rm16() { return ea_is_memory ? read16(ea_segment, ea_offset) : reg16(modrm & 7); }
  ZOLTA_HOT void set_rm8(uint8_t v) {
    if (ea_is_memory) {
      write8(ea_segment, ea_offset, v);
    } else {
      reg8(modrm & 7) = v;
    }
  }
  ZOLTA_HOT void set_rm16(uint16_t v) {
    if (ea_is_memory) {
      write16(ea_segment, ea_offset, v);
    } else {
      reg16(modrm & 7) = v;
    }
  }
  // The word 2 bytes after the memory operand (far pointers, BOUND, LES).
  ZOLTA_HOT uint16_t ea_word(unsigned plus) { return read16(ea_segment, static_cast<uint16_t>(ea_offset + plus)); }

  // ---- cycles and faults ----

  ZOLTA_HOT void charge(unsigned n) { c.cycles += n; }
  ZOLTA_HOT void op_cost(unsigned opcode) { charge(kOp[2 * opcode + (ea_is_memory ? 1 : 0)]); }
  ZOLTA_HOT unsigned grp(const std::array<uint8_t, 16>& table) const {
    return table[2 * ((modrm >> 3) & 7) + (ea_is_memory ? 1 : 0)];
  }

  // The instruction changed something the run loop looks at between instructions
  // (IF, TF, the IRQ shadow, HLT, a suspended string instruction) or called code
  // outside the CPU, which may have set `stop`, hooks or the interrupt controller.
  ZOLTA_HOT void leave_fast_loop() { d.fast_target = 0; }

  ZOLTA_HOT void fault(uint8_t vector) {
    settle_flags();
    leave_fast_loop();
    r.ip = start_ip;
    c.interrupt(vector);
    ip = r.ip;
    set_code_segment();
    charge(timing::kException);
    no_trap = true;
  }
  ZOLTA_HOT void software_interrupt(uint8_t vector) {
    settle_flags();
    leave_fast_loop();
    r.ip = ip;
    c.interrupt(vector);
    ip = r.ip;
    set_code_segment();
    no_trap = true;
  }
  // Devices see the CPU as it stands at the end of the instruction's decoding.
  ZOLTA_HOT uint8_t port_in8(uint16_t port) {
    before_port();
    const uint8_t v = c.io.in8(port);
    after_port();
    return v;
  }
  ZOLTA_HOT uint16_t port_in16(uint16_t port) {
    before_port();
    const uint16_t v = c.io.in16(port);
    after_port();
    return v;
  }
  ZOLTA_HOT void port_out8(uint16_t port, uint8_t v) {
    before_port();
    c.io.out8(port, v);
    after_port();
  }
  ZOLTA_HOT void port_out16(uint16_t port, uint16_t v) {
    before_port();
    c.io.out16(port, v);
    after_port();
  }
  ZOLTA_HOT void before_port() {
    settle_flags();
    r.ip = ip;
  }
  // A device may have changed the memory's set-up, stopped the run, changed the hook
  // tables (which ends the stretch by itself) or raised a request: a steady controller
  // asked again tells whether one is due, and with it the stretch goes on. A lone
  // instruction, or any other controller, ends it as any call outside the CPU does.
  ZOLTA_HOT void after_port() {
    refresh();
    if (!in_stretch || port_ends_stretch(c)) leave_fast_loop();
  }
  static __attribute__((noinline)) bool port_ends_stretch(const Cpu& cpu) {
    const InterruptController* const controller = cpu.pic;
    return cpu.stop ||
           (controller != nullptr && (!controller->steady || ((cpu.regs.flags & kIf) != 0 && controller->irq_pending())));
  }

  // ---- flags ----

  template <bool W>
  static constexpr unsigned kBits = W ? 16 : 8;
  template <bool W>
  static constexpr uint32_t kMaskW = W ? 0xFFFF : 0xFF;

  // The arithmetic flags (CF PF AF ZF SF OF) that ADD, SUB, the logic operations, INC
  // and DEC leave are kept as the operation's result and worked out only when read:
  // most are replaced by the next operation unread. While `lazy_sign` is non-zero
  // they are pending and r.flags holds the other bits only; settle_flags() writes
  // them into r.flags, as it must before code outside the decoder can see them.
  uint32_t lazy_res = 0;   // the result, with the carry or borrow at bit 8 or 16
  uint32_t lazy_aux = 0;   // bit 4 of lazy_aux ^ lazy_res is AF
  uint32_t lazy_of = 0;    // OF in place
  uint32_t lazy_sign = 0;  // the result's sign bit, 80h or 8000h; 0 when nothing is pending

  template <bool W>
  ZOLTA_HOT void set_lazy(uint32_t res, uint32_t aux, uint32_t of) {
    lazy_res = res;
    lazy_aux = aux;
    lazy_of = of;
    lazy_sign = W ? 0x8000 : 0x80;
  }
  ZOLTA_HOT bool cf() const {
    return lazy_sign != 0 ? (lazy_res & (lazy_sign << 1)) != 0 : (r.flags & kCf) != 0;
  }
  ZOLTA_HOT bool zf() const {
    return lazy_sign != 0 ? (lazy_res & ((lazy_sign << 1) - 1)) == 0 : (r.flags & kZf) != 0;
  }
  ZOLTA_HOT bool sf() const { return lazy_sign != 0 ? (lazy_res & lazy_sign) != 0 : (r.flags & kSf) != 0; }
  ZOLTA_HOT bool of() const { return lazy_sign != 0 ? lazy_of != 0 : (r.flags & kOf) != 0; }
  ZOLTA_HOT bool pf() const {
    return lazy_sign != 0 ? (kSzp[lazy_res & 0xFF] & kPf) != 0 : (r.flags & kPf) != 0;
  }
  ZOLTA_HOT void settle_flags() {
    if (lazy_sign == 0) return;
    const uint32_t res = lazy_res;
    const uint32_t bits = (cf() ? kCf : 0) | (kSzp[res & 0xFF] & kPf) | ((lazy_aux ^ res) & kAf) | (zf() ? kZf : 0) |
                          (sf() ? kSf : 0) | lazy_of;
    r.flags = static_cast<uint16_t>((r.flags & kKeepArith) | bits);
    lazy_sign = 0;
  }
  // FLAGS as the guest sees it.
  ZOLTA_HOT uint16_t flags() {
    settle_flags();
    return r.flags;
  }
  ZOLTA_HOT void set_flags(uint16_t value) {
    lazy_sign = 0;
    r.flags = value;
  }
  // All six arithmetic flags at once.
  ZOLTA_HOT void set_arith(uint32_t bits) { set_flags(static_cast<uint16_t>((r.flags & kKeepArith) | bits)); }
  // SF, ZF and PF of the result, AF clear, and the given CF (0 or 1) and OF (0 or kOf).
  template <bool W>
  ZOLTA_HOT void set_result(uint32_t res, uint32_t carry, uint32_t overflow) {
    const uint32_t v = res & kMaskW<W>;
    set_lazy<W>(v | carry << kBits<W>, v, overflow);
  }
  // CF and OF alone, the others kept (pending or not).
  ZOLTA_HOT void set_carry(bool carry) {
    if (lazy_sign != 0) {
      lazy_res = (lazy_res & ~(lazy_sign << 1)) | (carry ? lazy_sign << 1 : 0);
    } else {
      r.flags = static_cast<uint16_t>((r.flags & ~kCf) | (carry ? kCf : 0));
    }
  }
  ZOLTA_HOT void set_overflow(uint32_t overflow) {
    if (lazy_sign != 0) {
      lazy_of = overflow;
    } else {
      r.flags = static_cast<uint16_t>((r.flags & ~kOf) | overflow);
    }
  }

  template <bool W>
  ZOLTA_HOT uint32_t add(uint32_t a, uint32_t b, uint32_t carry) {
    constexpr unsigned n = kBits<W>;
    const uint32_t res = a + b + carry;
    set_lazy<W>(res, a ^ b, (((a ^ res) & (b ^ res)) >> (n - 1) & 1) << 11);
    return res & kMaskW<W>;
  }
  template <bool W>
  ZOLTA_HOT uint32_t sub(uint32_t a, uint32_t b, uint32_t borrow) {
    constexpr unsigned n = kBits<W>;
    const uint32_t res = a - b - borrow;
    set_lazy<W>(res, a ^ b, (((a ^ b) & (a ^ res)) >> (n - 1) & 1) << 11);
    return res & kMaskW<W>;
  }
  template <bool W>
  ZOLTA_HOT uint32_t logic(uint32_t res) {
    set_lazy<W>(res, res, 0);
    return res;
  }
  // INC and DEC keep CF: it goes above the result, where a carry would be.
  template <bool W>
  ZOLTA_HOT uint32_t inc(uint32_t a) {
    const uint32_t res = (a + 1) & kMaskW<W>;
    const uint32_t of = res == (kMaskW<W> >> 1) + 1 ? kOf : 0;
    set_lazy<W>(res | (cf() ? kMaskW<W> + 1 : 0), a ^ 1, of);
    return res;
  }
  template <bool W>
  ZOLTA_HOT uint32_t dec(uint32_t a) {
    const uint32_t res = (a - 1) & kMaskW<W>;
    const uint32_t of = res == kMaskW<W> >> 1 ? kOf : 0;
    set_lazy<W>(res | (cf() ? kMaskW<W> + 1 : 0), a ^ 1, of);
    return res;
  }

  // ADD OR ADC SBB AND SUB XOR CMP by kind.
  template <unsigned K, bool W>
  ZOLTA_HOT uint32_t alu(uint32_t a, uint32_t b) {
    if constexpr (K == 0) return add<W>(a, b, 0);
    if constexpr (K == 1) return logic<W>(a | b);
    if constexpr (K == 2) return add<W>(a, b, cf() ? 1 : 0);
    if constexpr (K == 3) return sub<W>(a, b, cf() ? 1 : 0);
    if constexpr (K == 4) return logic<W>(a & b);
    if constexpr (K == 5 || K == 7) return sub<W>(a, b, 0);
    if constexpr (K == 6) return logic<W>(a ^ b);
    return 0;
  }
  template <bool W>
  ZOLTA_HOT uint32_t alu_by(unsigned kind, uint32_t a, uint32_t b) {
    switch (kind) {
      case 0: return alu<0, W>(a, b);
      case 1: return alu<1, W>(a, b);
      case 2: return alu<2, W>(a, b);
      case 3: return alu<3, W>(a, b);
      case 4: return alu<4, W>(a, b);
      case 5: return alu<5, W>(a, b);
      case 6: return alu<6, W>(a, b);
      default: return alu<7, W>(a, b);
    }
  }

  template <unsigned N>
  ZOLTA_HOT bool condition() const {
    bool v = false;
    if constexpr ((N >> 1) == 0) v = of();
    if constexpr ((N >> 1) == 1) v = cf();
    if constexpr ((N >> 1) == 2) v = zf();
    if constexpr ((N >> 1) == 3) v = cf() || zf();
    if constexpr ((N >> 1) == 4) v = sf();
    if constexpr ((N >> 1) == 5) v = pf();
    if constexpr ((N >> 1) == 6) v = sf() != of();
    if constexpr ((N >> 1) == 7) v = zf() || sf() != of();
    return (N & 1) != 0 ? !v : v;
  }

  ZOLTA_HOT void jump_short(bool taken, unsigned not_taken_opcode, unsigned taken_cost) {
    const uint16_t rel = fetch_simm8();
    if (taken) {
      ip = static_cast<uint16_t>(ip + rel);
      charge(taken_cost);
    } else {
      op_cost(not_taken_opcode);
    }
  }

  // ---- shifts and rotates ----

  template <bool W>
  ZOLTA_HOT uint32_t shift(unsigned kind, uint32_t a, unsigned count) {
    constexpr unsigned n = kBits<W>;
    constexpr uint32_t mask = kMaskW<W>;
    if (count == 0) return a;
    uint32_t res = a;
    uint32_t cf = 0;
    uint32_t of = 0;
    switch (kind) {
      case 0: {  // ROL
        const unsigned s = count % n;
        if (s != 0) res = ((a << s) | (a >> (n - s))) & mask;
        cf = res & 1;
        of = ((res >> (n - 1)) ^ cf) & 1;
        break;
      }
      case 1: {  // ROR
        const unsigned s = count % n;
        if (s != 0) res = ((a >> s) | (a << (n - s))) & mask;
        cf = (res >> (n - 1)) & 1;
        of = ((res >> (n - 1)) ^ (res >> (n - 2))) & 1;
        break;
      }
      case 2: {  // RCL
        const unsigned s = count % (n + 1);
        uint32_t v = a | (this->cf() ? 1u << n : 0);
        if (s != 0) v = ((v << s) | (v >> (n + 1 - s))) & ((mask << 1) | 1);
        res = v & mask;
        cf = (v >> n) & 1;
        of = ((res >> (n - 1)) ^ cf) & 1;
        break;
      }
      case 3: {  // RCR
        const unsigned s = count % (n + 1);
        uint32_t v = a | (this->cf() ? 1u << n : 0);
        if (s != 0) v = ((v >> s) | (v << (n + 1 - s))) & ((mask << 1) | 1);
        res = v & mask;
        cf = (v >> n) & 1;
        of = ((res >> (n - 1)) ^ (res >> (n - 2))) & 1;
        break;
      }
      case 5: {  // SHR
        cf = (a >> (count - 1)) & 1;
        res = a >> count;
        of = count == 1 ? (a >> (n - 1)) & 1 : 0;
        set_result<W>(res, cf, of << 11);
        return res;
      }
      case 7: {  // SAR
        const int32_t sa = W ? static_cast<int16_t>(a) : static_cast<int8_t>(a);
        cf = static_cast<uint32_t>(sa >> (count - 1)) & 1;
        res = static_cast<uint32_t>(sa >> count) & mask;
        set_result<W>(res, cf, 0);
        return res;
      }
      default: {  // SHL (4 and 6)
        const uint64_t v = static_cast<uint64_t>(a) << count;
        cf = static_cast<uint32_t>(v >> n) & 1;
        res = static_cast<uint32_t>(v) & mask;
        of = ((res >> (n - 1)) ^ cf) & 1;
        set_result<W>(res, cf, of << 11);
        return res;
      }
    }
    // The rotates keep SF, ZF, AF and PF.
    set_carry(cf != 0);
    set_overflow(of << 11);
    return res;
  }

  // Group 2: C0h/C1h (imm8), D0h/D1h (1), D2h/D3h (CL).
  template <bool W>
  ZOLTA_HOT void group2(unsigned source) {
    decode_modrm();
    unsigned count = 1;
    unsigned base = ea_is_memory ? 7 : 2;
    if (source == 0) {
      count = fetch8();
      base = ea_is_memory ? 8 : 5;
    } else if (source == 2) {
      count = reg8(1);
      base = ea_is_memory ? 8 : 5;
    }
    count &= 0x1F;
    charge(base + count);
    if constexpr (W) {
      const uint32_t v = rm16();
      if (count != 0) set_rm16(static_cast<uint16_t>(shift<true>(reg_field(), v, count)));
    } else {
      const uint32_t v = rm8();
      if (count != 0) set_rm8(static_cast<uint8_t>(shift<false>(reg_field(), v, count)));
    }
  }

  // ---- group 3 ----

  template <bool W>
  ZOLTA_HOT void group3() {
    decode_modrm();
    charge(grp(W ? timing::kGrp3w : timing::kGrp3b));
    const unsigned kind = reg_field();
    const uint32_t a = W ? rm16() : rm8();
    switch (kind) {
      case 0:
      case 1: {
        const uint32_t imm = W ? fetch16() : fetch8();
        logic<W>(a & imm);
        break;
      }
      case 2:
        if constexpr (W) {
          set_rm16(static_cast<uint16_t>(~a));
        } else {
          set_rm8(static_cast<uint8_t>(~a));
        }
        break;
      case 3: {
        const uint32_t res = sub<W>(0, a, 0);
        if constexpr (W) {
          set_rm16(static_cast<uint16_t>(res));
        } else {
          set_rm8(static_cast<uint8_t>(res));
        }
        break;
      }
      case 4:
        if constexpr (W) {
          const uint32_t p = static_cast<uint32_t>(r.ax) * a;
          r.ax = static_cast<uint16_t>(p);
          r.dx = static_cast<uint16_t>(p >> 16);
          const uint32_t cf = r.dx != 0 ? 1 : 0;
          set_result<true>(p, cf, cf << 11);
        } else {
          const uint32_t p = static_cast<uint32_t>(al()) * a;
          r.ax = static_cast<uint16_t>(p);
          const uint32_t cf = (p >> 8) != 0 ? 1 : 0;
          set_result<false>(p, cf, cf << 11);
        }
        break;
      case 5:
        if constexpr (W) {
          const int32_t p = static_cast<int32_t>(static_cast<int16_t>(r.ax)) * static_cast<int16_t>(a);
          r.ax = static_cast<uint16_t>(p);
          r.dx = static_cast<uint16_t>(static_cast<uint32_t>(p) >> 16);
          const uint32_t cf = p != static_cast<int16_t>(p) ? 1 : 0;
          set_result<true>(static_cast<uint32_t>(p), cf, cf << 11);
        } else {
          const int32_t p = static_cast<int32_t>(static_cast<int8_t>(al())) * static_cast<int8_t>(a);
          r.ax = static_cast<uint16_t>(p);
          const uint32_t cf = p != static_cast<int8_t>(p) ? 1 : 0;
          set_result<false>(static_cast<uint32_t>(p), cf, cf << 11);
        }
        break;
      case 6:
        if constexpr (W) {
          const uint32_t dividend = static_cast<uint32_t>(r.dx) << 16 | r.ax;
          if (a == 0 || dividend / a > 0xFFFF) return fault(kDivide);
          r.ax = static_cast<uint16_t>(dividend / a);
          r.dx = static_cast<uint16_t>(dividend % a);
        } else {
          if (a == 0 || r.ax / a > 0xFF) return fault(kDivide);
          const uint16_t dividend = r.ax;
          al() = static_cast<uint8_t>(dividend / a);
          ah() = static_cast<uint8_t>(dividend % a);
        }
        break;
      default:
        if constexpr (W) {
          // 32-bit division, the host's faster one; only 80000000h / -1 overflows it, and
          // that quotient is out of range anyway.
          const auto dividend = static_cast<int32_t>(static_cast<uint32_t>(r.dx) << 16 | r.ax);
          const int32_t divisor = static_cast<int16_t>(a);
          if (divisor == 0 || (divisor == -1 && dividend == INT32_MIN)) return fault(kDivide);
          const int32_t q = dividend / divisor;
          if (q < -32768 || q > 32767) return fault(kDivide);
          r.ax = static_cast<uint16_t>(q);
          r.dx = static_cast<uint16_t>(dividend % divisor);
        } else {
          const int32_t dividend = static_cast<int16_t>(r.ax);
          const int32_t divisor = static_cast<int8_t>(a);
          if (divisor == 0) return fault(kDivide);
          const int32_t q = dividend / divisor;
          if (q < -128 || q > 127) return fault(kDivide);
          al() = static_cast<uint8_t>(q);
          ah() = static_cast<uint8_t>(dividend % divisor);
        }
        break;
    }
  }

  // ---- groups 4 and 5 ----

  ZOLTA_HOT void group4() {
    decode_modrm();
    charge(grp(timing::kGrp45));
    switch (reg_field()) {
      case 0: set_rm8(static_cast<uint8_t>(inc<false>(rm8()))); break;
      case 1: set_rm8(static_cast<uint8_t>(dec<false>(rm8()))); break;
      default: fault(kInvalid); break;
    }
  }

  ZOLTA_HOT void group5() {
    decode_modrm();
    charge(grp(timing::kGrp45));
    switch (reg_field()) {
      case 0: set_rm16(static_cast<uint16_t>(inc<true>(rm16()))); break;
      case 1: set_rm16(static_cast<uint16_t>(dec<true>(rm16()))); break;
      case 2: {
        const uint16_t target = rm16();
        push(ip);
        ip = target;
        break;
      }
      case 3: {
        if (!ea_is_memory) return fault(kInvalid);
        const uint16_t off = rm16();
        const uint16_t seg = ea_word(2);
        push(r.cs);
        push(ip);
        set_cs(seg);
        ip = off;
        break;
      }
      case 4: ip = rm16(); break;
      case 5: {
        if (!ea_is_memory) return fault(kInvalid);
        const uint16_t off = rm16();
        set_cs(ea_word(2));
        ip = off;
        break;
      }
      case 6: push(rm16()); break;
      default: fault(kInvalid); break;
    }
  }

  // ---- string instructions ----

  template <StrOp Op, bool W>
  ZOLTA_HOT void string_once() {
    const int step = (r.flags & kDf) != 0 ? -(W ? 2 : 1) : (W ? 2 : 1);
    const auto advance = [step](uint16_t& index) { index = static_cast<uint16_t>(index + step); };
    if constexpr (Op == StrOp::movs) {
      if constexpr (W) {
        write16(kEs, r.di, read16(data_segment(), r.si));
      } else {
        write8(kEs, r.di, read8(data_segment(), r.si));
      }
      advance(r.si);
      advance(r.di);
    } else if constexpr (Op == StrOp::cmps) {
      if constexpr (W) {
        const uint32_t src = read16(data_segment(), r.si);
        sub<true>(src, read16(kEs, r.di), 0);
      } else {
        const uint32_t src = read8(data_segment(), r.si);
        sub<false>(src, read8(kEs, r.di), 0);
      }
      advance(r.si);
      advance(r.di);
    } else if constexpr (Op == StrOp::scas) {
      if constexpr (W) {
        sub<true>(r.ax, read16(kEs, r.di), 0);
      } else {
        sub<false>(al(), read8(kEs, r.di), 0);
      }
      advance(r.di);
    } else if constexpr (Op == StrOp::lods) {
      if constexpr (W) {
        r.ax = read16(data_segment(), r.si);
      } else {
        al() = read8(data_segment(), r.si);
      }
      advance(r.si);
    } else if constexpr (Op == StrOp::stos) {
      if constexpr (W) {
        write16(kEs, r.di, r.ax);
      } else {
        write8(kEs, r.di, al());
      }
      advance(r.di);
    } else if constexpr (Op == StrOp::ins) {
      if constexpr (W) {
        write16(kEs, r.di, port_in16(r.dx));
      } else {
        write8(kEs, r.di, port_in8(r.dx));
      }
      advance(r.di);
    } else {
      if constexpr (W) {
        port_out16(r.dx, read16(data_segment(), r.si));
      } else {
        port_out8(r.dx, read8(data_segment(), r.si));
      }
      advance(r.si);
    }
  }

  // Whether `count` items of the operand size, stepping by `step` from seg:off, stay
  // inside the segment and in memory that the plain accesses reach: below `limit`,
  // outside the video window. Gives the linear address of the first item.
  template <bool W>
  ZOLTA_HOT bool plain_items(unsigned seg, uint16_t off, uint32_t count, int step, uint32_t limit, uint32_t& first) {
    const int64_t span = static_cast<int64_t>(step) * (count - 1);
    const int64_t low = step > 0 ? off : off + span;
    const int64_t high = (step > 0 ? off + span : off) + (W ? 1 : 0);
    if (low < 0 || high > 0xFFFF) return false;
    const uint32_t base = static_cast<uint32_t>(sreg(seg)) << 4;
    const uint32_t lowest = base + static_cast<uint32_t>(low);
    const uint32_t highest = base + static_cast<uint32_t>(high);
    if (highest >= limit || highest > kMask || (highest >= kVideoBase && lowest < kVideoBase + kVideoSize)) return false;
    first = base + off;
    return true;
  }

  // REP MOVS and REP STOS over plain memory: the items that the one-by-one loop below
  // would run before it ends or suspends, run in one go with the same outcome (there
  // is nothing between them that code outside the CPU could see). False when the
  // items reach the video window, the read-only top, a journaled memory or a wrap.
  template <StrOp Op, bool W>
  ZOLTA_HOT bool string_in_bulk(unsigned per_item, bool irq_due) {
    // The loop checks after each item: the first check that finds the deadline reached
    // (or a request due, or a stop) suspends the instruction.
    uint32_t items = r.cx;
    const uint64_t now = c.cycles;
    if (irq_due || c.stop || now >= d.deadline) {
      items = 1;
    } else {
      const uint64_t to_deadline = (d.deadline - now + per_item - 1) / per_item;
      if (to_deadline < items) items = static_cast<uint32_t>(to_deadline);
    }
    constexpr unsigned kItemBytes = W ? 2 : 1;
    const int step = (r.flags & kDf) != 0 ? -static_cast<int>(kItemBytes) : static_cast<int>(kItemBytes);
    uint32_t to = 0;
    if (!plain_items<W>(kEs, r.di, items, step, plain_write_limit, to)) return false;
    if constexpr (Op == StrOp::movs) {
      uint32_t from = 0;
      if (!plain_items<W>(data_segment(), r.si, items, step, Memory::kSize, from)) return false;
      // Item by item, as the one-by-one loop would: overlapping blocks repeat a pattern.
      for (uint32_t i = 0; i < items; ++i) {
        uint8_t item[kItemBytes];
        std::memcpy(item, mem + from, kItemBytes);
        std::memcpy(mem + to, item, kItemBytes);
        from += static_cast<uint32_t>(step);
        to += static_cast<uint32_t>(step);
      }
      r.si = static_cast<uint16_t>(r.si + step * static_cast<int64_t>(items));
    } else {
      const uint16_t value = r.ax;
      for (uint32_t i = 0; i < items; ++i) {
        std::memcpy(mem + to, &value, kItemBytes);
        to += static_cast<uint32_t>(step);
      }
    }
    r.di = static_cast<uint16_t>(r.di + step * static_cast<int64_t>(items));
    r.cx = static_cast<uint16_t>(r.cx - items);
    charge(per_item * items);
    if (r.cx != 0) {
      ip = start_ip;
      leave_fast_loop();
    }
    return true;
  }

  template <StrOp Op, bool W>
  ZOLTA_HOT void string(unsigned opcode) {
    if (rep_prefix == 0) {
      string_once<Op, W>();
      op_cost(opcode);
      return;
    }
    const timing::RepCost cost = timing::kRep[static_cast<unsigned>(Op)];
    charge(cost.setup);
    if (r.cx == 0) return;
    // IF does not change inside the loop, nor does a steady controller's answer unless
    // the items reach the ports.
    constexpr bool kCallsOut = Op == StrOp::ins || Op == StrOp::outs;
    InterruptController* const controller = (r.flags & kIf) != 0 ? c.pic : nullptr;
    const bool poll_each = controller != nullptr && (kCallsOut || !controller->steady);
    const bool irq_due = controller != nullptr && !poll_each && controller->irq_pending();
    if constexpr (Op == StrOp::movs || Op == StrOp::stos) {
      if (!poll_each && string_in_bulk<Op, W>(cost.per_item, irq_due)) return;
    }
    for (;;) {
      string_once<Op, W>();
      --r.cx;
      charge(cost.per_item);
      if constexpr (Op == StrOp::cmps || Op == StrOp::scas) {
        if (zf() != (rep_prefix == 0xF3)) return;
      }
      if (r.cx == 0) return;
      if (c.cycles >= d.deadline || c.stop || irq_due || (poll_each && controller->irq_pending())) {
        ip = start_ip;
        leave_fast_loop();
        return;
      }
    }
  }

  // ---- decimal adjustment ----

  ZOLTA_HOT void daa() {
    settle_flags();
    const uint8_t old = al();
    const bool low = (old & 0x0F) > 9 || (r.flags & kAf) != 0;
    const bool high = old > 0x99 || (r.flags & kCf) != 0;
    const auto v = static_cast<uint8_t>(old + (low ? 6 : 0) + (high ? 0x60 : 0));
    al() = v;
    set_arith((high ? kCf : 0) | (low ? kAf : 0) | kSzp[v]);
  }
  ZOLTA_HOT void das() {
    settle_flags();
    const uint8_t old = al();
    const bool low = (old & 0x0F) > 9 || (r.flags & kAf) != 0;
    const bool high = old > 0x99 || (r.flags & kCf) != 0;
    const auto v = static_cast<uint8_t>(old - (low ? 6 : 0) - (high ? 0x60 : 0));
    al() = v;
    const bool cf = high || (low && old < 6);
    set_arith((cf ? kCf : 0) | (low ? kAf : 0) | kSzp[v]);
  }
  ZOLTA_HOT void aaa_aas(bool subtract) {
    settle_flags();
    if ((al() & 0x0F) > 9 || (r.flags & kAf) != 0) {
      r.ax = static_cast<uint16_t>(subtract ? r.ax - 0x106 : r.ax + 0x106);
      r.flags |= kAf | kCf;
    } else {
      r.flags &= static_cast<uint16_t>(~(kAf | kCf));
    }
    al() &= 0x0F;
  }

  // ---- the 0F page ----

  ZOLTA_HOT void page_0f() {
    const uint8_t second = fetch8();
    switch (second) {
      case 0x01: {
        decode_modrm();
        charge(grp(timing::kGrp0F01));
        const unsigned kind = reg_field();
        if (kind < 4 && !ea_is_memory) return fault(kInvalid);
        switch (kind) {
          case 0:
          case 1: {
            const uint16_t limit = kind == 0 ? d.gdt_limit : d.idt_limit;
            const uint32_t base = kind == 0 ? d.gdt_base : d.idt_base;
            write16(ea_segment, ea_offset, limit);
            write16(ea_segment, static_cast<uint16_t>(ea_offset + 2), static_cast<uint16_t>(base & 0xFFFF));
            write8(ea_segment, static_cast<uint16_t>(ea_offset + 4), static_cast<uint8_t>(base >> 16));
            write8(ea_segment, static_cast<uint16_t>(ea_offset + 5), 0xFF);
            break;
          }
          case 2:
          case 3: {
            const uint16_t limit = rm16();
            const uint32_t base =
                ea_word(2) | static_cast<uint32_t>(read8(ea_segment, static_cast<uint16_t>(ea_offset + 4))) << 16;
            if (kind == 2) {
              d.gdt_limit = limit;
              d.gdt_base = base;
            } else {
              if (base != 0) return fault(kInvalid);
              d.idt_base = 0;
              d.idt_limit = limit;
            }
            break;
          }
          case 4: set_rm16(d.msw); break;
          case 6: {
            const uint16_t v = rm16();
            if ((v & 1) != 0) return fault(kInvalid);
            d.msw = static_cast<uint16_t>((d.msw & ~0x000E) | (v & 0x000E));
            break;
          }
          default: fault(kInvalid); break;
        }
        return;
      }
      case 0x06:
        d.msw &= static_cast<uint16_t>(~0x0008);
        charge(timing::kClts);
        return;
      case 0xFF: {
        const uint8_t number = fetch8();
        if (!c.escape) return fault(kInvalid);
        charge(timing::kEscape);
        r.ip = ip;
        settle_flags();
        leave_fast_loop();
        c.escape(c, number);
        ip = r.ip;
        refresh();
        return;
      }
      default: fault(kInvalid); return;
    }
  }

  ZOLTA_HOT void enter() {
    const uint16_t size = fetch16();
    const unsigned level = fetch8() & 0x1F;
    push(r.bp);
    const uint16_t frame = r.sp;
    if (level > 0) {
      for (unsigned i = 1; i < level; ++i) {
        r.bp = static_cast<uint16_t>(r.bp - 2);
        push(read16(kSs, r.bp));
      }
      push(frame);
    }
    r.bp = frame;
    r.sp = static_cast<uint16_t>(r.sp - size);
    charge(11 + (level == 1 ? 4 : 0) + (level >= 2 ? 4 * level - 3 : 0));
  }

  ZOLTA_HOT void execute();
};

#define ZOLTA_ALU_BLOCK(K)                                                       \
  case (K) * 8 + 0: {                                                            \
    decode_modrm();                                                              \
    const uint32_t v = alu<K, false>(rm8(), reg8(reg_field()));                  \
    if ((K) != 7) set_rm8(static_cast<uint8_t>(v));                              \
    op_cost(op);                                                                 \
    return;                                                                      \
  }                                                                              \
  case (K) * 8 + 1: {                                                            \
    decode_modrm();                                                              \
    const uint32_t v = alu<K, true>(rm16(), reg16(reg_field()));                 \
    if ((K) != 7) set_rm16(static_cast<uint16_t>(v));                            \
    op_cost(op);                                                                 \
    return;                                                                      \
  }                                                                              \
  case (K) * 8 + 2: {                                                            \
    decode_modrm();                                                              \
    const uint32_t v = alu<K, false>(reg8(reg_field()), rm8());                  \
    if ((K) != 7) reg8(reg_field()) = static_cast<uint8_t>(v);                   \
    op_cost(op);                                                                 \
    return;                                                                      \
  }                                                                              \
  case (K) * 8 + 3: {                                                            \
    decode_modrm();                                                              \
    const uint32_t v = alu<K, true>(reg16(reg_field()), rm16());                 \
    if ((K) != 7) reg16(reg_field()) = static_cast<uint16_t>(v);                 \
    op_cost(op);                                                                 \
    return;                                                                      \
  }                                                                              \
  case (K) * 8 + 4: {                                                            \
    const uint32_t v = alu<K, false>(al(), fetch8());                            \
    if ((K) != 7) al() = static_cast<uint8_t>(v);                                \
    op_cost(op);                                                                 \
    return;                                                                      \
  }                                                                              \
  case (K) * 8 + 5: {                                                            \
    const uint32_t v = alu<K, true>(r.ax, fetch16());                            \
    if ((K) != 7) r.ax = static_cast<uint16_t>(v);                               \
    op_cost(op);                                                                 \
    return;                                                                      \
  }

#define ZOLTA_JCC(N)                                  \
  case 0x70 + (N):                                    \
    jump_short(condition<N>(), op, timing::kJccTaken); \
    return;

#define ZOLTA_REG8(base, stmt) \
  case (base) + 0:             \
  case (base) + 1:             \
  case (base) + 2:             \
  case (base) + 3:             \
  case (base) + 4:             \
  case (base) + 5:             \
  case (base) + 6:             \
  case (base) + 7: {           \
    const unsigned n = op & 7; \
    stmt;                      \
    op_cost(op);               \
    return;                    \
  }

template <bool kPlainCode>
ZOLTA_HOT void Exec<kPlainCode>::execute() {
  unsigned prefixes = 0;
  for (;;) {
    const unsigned op = fetch8();
    switch (op) {
      ZOLTA_ALU_BLOCK(0)
      ZOLTA_ALU_BLOCK(1)
      ZOLTA_ALU_BLOCK(2)
      ZOLTA_ALU_BLOCK(3)
      ZOLTA_ALU_BLOCK(4)
      ZOLTA_ALU_BLOCK(5)
      ZOLTA_ALU_BLOCK(6)
      ZOLTA_ALU_BLOCK(7)

      case 0x06:
      case 0x0E:
      case 0x16:
      case 0x1E:
        push(sreg(op >> 3));
        op_cost(op);
        return;
      case 0x07:
      case 0x17:
      case 0x1F:
        sreg(op >> 3) = pop();
        if (op == 0x17) {
          d.irq_shadow = true;
          leave_fast_loop();
        }
        op_cost(op);
        return;
      case 0x0F: page_0f(); return;

      case 0x26:
      case 0x2E:
      case 0x36:
      case 0x3E:
        segment_override = static_cast<uint8_t>((op >> 3) & 3);
        break;
      case 0xF2:
      case 0xF3:
        rep_prefix = static_cast<uint8_t>(op);
        break;
      case 0xF0:
      case 0xF1:
        break;

      case 0x27: daa(); op_cost(op); return;
      case 0x2F: das(); op_cost(op); return;
      case 0x37: aaa_aas(false); op_cost(op); return;
      case 0x3F: aaa_aas(true); op_cost(op); return;

      ZOLTA_REG8(0x40, reg16(n) = static_cast<uint16_t>(inc<true>(reg16(n))))
      ZOLTA_REG8(0x48, reg16(n) = static_cast<uint16_t>(dec<true>(reg16(n))))
      ZOLTA_REG8(0x50, push(reg16(n)))
      ZOLTA_REG8(0x58, reg16(n) = pop())

      case 0x60: {
        const uint16_t sp = r.sp;
        push(r.ax);
        push(r.cx);
        push(r.dx);
        push(r.bx);
        push(sp);
        push(r.bp);
        push(r.si);
        push(r.di);
        op_cost(op);
        return;
      }
      case 0x61:
        r.di = pop();
        r.si = pop();
        r.bp = pop();
        r.sp = static_cast<uint16_t>(r.sp + 2);
        r.bx = pop();
        r.dx = pop();
        r.cx = pop();
        r.ax = pop();
        op_cost(op);
        return;
      case 0x62: {
        decode_modrm();
        if (!ea_is_memory) return fault(kInvalid);
        const auto value = static_cast<int16_t>(reg16(reg_field()));
        const auto lower = static_cast<int16_t>(rm16());
        const auto upper = static_cast<int16_t>(ea_word(2));
        if (value < lower || value > upper) return fault(kBound);
        op_cost(op);
        return;
      }
      case 0x68: push(fetch16()); op_cost(op); return;
      case 0x6A: push(fetch_simm8()); op_cost(op); return;
      case 0x69:
      case 0x6B: {
        decode_modrm();
        const auto a = static_cast<int16_t>(rm16());
        const auto imm = static_cast<int16_t>(op == 0x69 ? fetch16() : fetch_simm8());
        const int32_t p = static_cast<int32_t>(a) * imm;
        const auto low = static_cast<uint16_t>(p);
        reg16(reg_field()) = low;
        const uint32_t cf = p != static_cast<int16_t>(low) ? 1 : 0;
        set_result<true>(low, cf, cf << 11);
        op_cost(op);
        return;
      }
      case 0x6C: string<StrOp::ins, false>(op); return;
      case 0x6D: string<StrOp::ins, true>(op); return;
      case 0x6E: string<StrOp::outs, false>(op); return;
      case 0x6F: string<StrOp::outs, true>(op); return;

      ZOLTA_JCC(0)
      ZOLTA_JCC(1)
      ZOLTA_JCC(2)
      ZOLTA_JCC(3)
      ZOLTA_JCC(4)
      ZOLTA_JCC(5)
      ZOLTA_JCC(6)
      ZOLTA_JCC(7)
      ZOLTA_JCC(8)
      ZOLTA_JCC(9)
      ZOLTA_JCC(10)
      ZOLTA_JCC(11)
      ZOLTA_JCC(12)
      ZOLTA_JCC(13)
      ZOLTA_JCC(14)
      ZOLTA_JCC(15)

      case 0x80:
      case 0x82: {
        decode_modrm();
        charge(grp(timing::kGrp1));
        const unsigned kind = reg_field();
        const uint32_t v = alu_by<false>(kind, rm8(), fetch8());
        if (kind != 7) set_rm8(static_cast<uint8_t>(v));
        return;
      }
      case 0x81:
      case 0x83: {
        decode_modrm();
        charge(grp(timing::kGrp1));
        const unsigned kind = reg_field();
        const uint32_t a = rm16();
        const uint32_t b = op == 0x81 ? fetch16() : fetch_simm8();
        const uint32_t v = alu_by<true>(kind, a, b);
        if (kind != 7) set_rm16(static_cast<uint16_t>(v));
        return;
      }
      case 0x84: decode_modrm(); logic<false>(rm8() & reg8(reg_field())); op_cost(op); return;
      case 0x85: decode_modrm(); logic<true>(rm16() & reg16(reg_field())); op_cost(op); return;
      case 0x86: {
        decode_modrm();
        const uint8_t a = rm8();
        set_rm8(reg8(reg_field()));
        reg8(reg_field()) = a;
        op_cost(op);
        return;
      }
      case 0x87: {
        decode_modrm();
        const uint16_t a = rm16();
        set_rm16(reg16(reg_field()));
        reg16(reg_field()) = a;
        op_cost(op);
        return;
      }
      case 0x88: decode_modrm(); set_rm8(reg8(reg_field())); op_cost(op); return;
      case 0x89: decode_modrm(); set_rm16(reg16(reg_field())); op_cost(op); return;
      case 0x8A: decode_modrm(); reg8(reg_field()) = rm8(); op_cost(op); return;
      case 0x8B: decode_modrm(); reg16(reg_field()) = rm16(); op_cost(op); return;
      case 0x8C:
        decode_modrm();
        if (reg_field() >= 4) return fault(kInvalid);
        set_rm16(sreg(reg_field()));
        op_cost(op);
        return;
      case 0x8D:
        decode_modrm();
        if (!ea_is_memory) return fault(kInvalid);
        reg16(reg_field()) = ea_offset;
        op_cost(op);
        return;
      case 0x8E: {
        decode_modrm();
        const unsigned s = reg_field();
        if (s == kCs || s >= 4) return fault(kInvalid);
        sreg(s) = rm16();
        if (s == kSs) {
          d.irq_shadow = true;
          leave_fast_loop();
        }
        op_cost(op);
        return;
      }
      case 0x8F:
        decode_modrm();
        if (reg_field() != 0) return fault(kInvalid);
        set_rm16(pop());
        op_cost(op);
        return;

      case 0x90: op_cost(op); return;
      case 0x91:
      case 0x92:
      case 0x93:
      case 0x94:
      case 0x95:
      case 0x96:
      case 0x97: {
        const uint16_t a = r.ax;
        r.ax = reg16(op & 7);
        reg16(op & 7) = a;
        op_cost(op);
        return;
      }
      case 0x98: r.ax = static_cast<uint16_t>(static_cast<int8_t>(al())); op_cost(op); return;
      case 0x99: r.dx = (r.ax & 0x8000) != 0 ? 0xFFFF : 0; op_cost(op); return;
      case 0x9A: {
        const uint16_t off = fetch16();
        const uint16_t seg = fetch16();
        push(r.cs);
        push(ip);
        set_cs(seg);
        ip = off;
        op_cost(op);
        return;
      }
      case 0x9B: op_cost(op); return;
      case 0x9C: push(static_cast<uint16_t>((flags() & kFlagsImage) | 2)); op_cost(op); return;
      case 0x9D:
        set_flags(static_cast<uint16_t>((pop() & kFlagsImage) | 2));
        leave_fast_loop();
        op_cost(op);
        return;
      case 0x9E: {
        const uint16_t f = flags();
        set_flags(static_cast<uint16_t>((f & 0xFF00) | (ah() & 0xD5) | (f & 0x2A)));
        op_cost(op);
        return;
      }
      case 0x9F: ah() = static_cast<uint8_t>((flags() & 0xD5) | 2); op_cost(op); return;

      case 0xA0: { const uint16_t off = fetch16(); al() = read8(data_segment(), off); op_cost(op); return; }
      case 0xA1: { const uint16_t off = fetch16(); r.ax = read16(data_segment(), off); op_cost(op); return; }
      case 0xA2: { const uint16_t off = fetch16(); write8(data_segment(), off, al()); op_cost(op); return; }
      case 0xA3: { const uint16_t off = fetch16(); write16(data_segment(), off, r.ax); op_cost(op); return; }
      case 0xA4: string<StrOp::movs, false>(op); return;
      case 0xA5: string<StrOp::movs, true>(op); return;
      case 0xA6: string<StrOp::cmps, false>(op); return;
      case 0xA7: string<StrOp::cmps, true>(op); return;
      case 0xA8: logic<false>(al() & fetch8()); op_cost(op); return;
      case 0xA9: logic<true>(r.ax & fetch16()); op_cost(op); return;
      case 0xAA: string<StrOp::stos, false>(op); return;
      case 0xAB: string<StrOp::stos, true>(op); return;
      case 0xAC: string<StrOp::lods, false>(op); return;
      case 0xAD: string<StrOp::lods, true>(op); return;
      case 0xAE: string<StrOp::scas, false>(op); return;
      case 0xAF: string<StrOp::scas, true>(op); return;

      ZOLTA_REG8(0xB0, reg8(n) = fetch8())
      ZOLTA_REG8(0xB8, reg16(n) = fetch16())

      case 0xC0: group2<false>(0); return;
      case 0xC1: group2<true>(0); return;
      case 0xD0: group2<false>(1); return;
      case 0xD1: group2<true>(1); return;
      case 0xD2: group2<false>(2); return;
      case 0xD3: group2<true>(2); return;

      case 0xC2: {
        const uint16_t extra = fetch16();
        ip = pop();
        r.sp = static_cast<uint16_t>(r.sp + extra);
        op_cost(op);
        return;
      }
      case 0xC3: ip = pop(); op_cost(op); return;
      case 0xC4:
      case 0xC5: {
        decode_modrm();
        if (!ea_is_memory) return fault(kInvalid);
        const uint16_t off = rm16();
        sreg(op == 0xC4 ? kEs : kDs) = ea_word(2);
        reg16(reg_field()) = off;
        op_cost(op);
        return;
      }
      case 0xC6:
        decode_modrm();
        if (reg_field() != 0) return fault(kInvalid);
        set_rm8(fetch8());
        op_cost(op);
        return;
      case 0xC7:
        decode_modrm();
        if (reg_field() != 0) return fault(kInvalid);
        set_rm16(fetch16());
        op_cost(op);
        return;
      case 0xC8: enter(); return;
      case 0xC9: r.sp = r.bp; r.bp = pop(); op_cost(op); return;
      case 0xCA: {
        const uint16_t extra = fetch16();
        ip = pop();
        set_cs(pop());
        r.sp = static_cast<uint16_t>(r.sp + extra);
        op_cost(op);
        return;
      }
      case 0xCB:
        ip = pop();
        set_cs(pop());
        op_cost(op);
        return;
      case 0xCC: software_interrupt(3); op_cost(op); return;
      case 0xCD: software_interrupt(fetch8()); op_cost(op); return;
      case 0xCE:
        if (of()) {
          software_interrupt(4);
          charge(timing::kIntoTaken);
        } else {
          op_cost(op);
        }
        return;
      case 0xCF:
        ip = pop();
        set_cs(pop());
        set_flags(static_cast<uint16_t>((pop() & kFlagsImage) | 2));
        leave_fast_loop();
        op_cost(op);
        return;

      case 0xD4: {
        const uint8_t base = fetch8();
        if (base == 0) {
          set_arith(kSzp[al() >> 1]);
          return fault(kDivide);
        }
        const uint8_t v = al();
        ah() = static_cast<uint8_t>(v / base);
        al() = static_cast<uint8_t>(v % base);
        set_arith(kSzp[al()]);
        op_cost(op);
        return;
      }
      case 0xD5: {
        const uint8_t base = fetch8();
        al() = static_cast<uint8_t>(al() + ah() * base);
        ah() = 0;
        set_arith(kSzp[al()]);
        op_cost(op);
        return;
      }
      case 0xD6: al() = cf() ? 0xFF : 0x00; op_cost(op); return;
      case 0xD7: al() = read8(data_segment(), static_cast<uint16_t>(r.bx + al())); op_cost(op); return;
      case 0xD8:
      case 0xD9:
      case 0xDA:
      case 0xDB:
      case 0xDC:
      case 0xDD:
      case 0xDE:
      case 0xDF:
        decode_modrm();
        op_cost(op);
        return;

      case 0xE0: --r.cx; jump_short(r.cx != 0 && !zf(), op, timing::kLoopTaken); return;
      case 0xE1: --r.cx; jump_short(r.cx != 0 && zf(), op, timing::kLoopTaken); return;
      case 0xE2: --r.cx; jump_short(r.cx != 0, op, timing::kLoopTaken); return;
      case 0xE3: jump_short(r.cx == 0, op, timing::kLoopTaken); return;
      case 0xE4: al() = port_in8(fetch8()); op_cost(op); return;
      case 0xE5: r.ax = port_in16(fetch8()); op_cost(op); return;
      case 0xE6: port_out8(fetch8(), al()); op_cost(op); return;
      case 0xE7: port_out16(fetch8(), r.ax); op_cost(op); return;
      case 0xE8: {
        const uint16_t rel = fetch16();
        push(ip);
        ip = static_cast<uint16_t>(ip + rel);
        op_cost(op);
        return;
      }
      case 0xE9: {
        const uint16_t rel = fetch16();
        ip = static_cast<uint16_t>(ip + rel);
        op_cost(op);
        return;
      }
      case 0xEA: {
        const uint16_t off = fetch16();
        set_cs(fetch16());
        ip = off;
        op_cost(op);
        return;
      }
      case 0xEB: {
        const uint16_t rel = fetch_simm8();
        ip = static_cast<uint16_t>(ip + rel);
        op_cost(op);
        return;
      }
      case 0xEC: al() = port_in8(r.dx); op_cost(op); return;
      case 0xED: r.ax = port_in16(r.dx); op_cost(op); return;
      case 0xEE: port_out8(r.dx, al()); op_cost(op); return;
      case 0xEF: port_out16(r.dx, r.ax); op_cost(op); return;

      case 0xF4:
        c.halted = true;
        leave_fast_loop();
        no_trap = true;
        op_cost(op);
        return;
      case 0xF5: set_carry(!cf()); op_cost(op); return;
      case 0xF6: group3<false>(); return;
      case 0xF7: group3<true>(); return;
      case 0xF8: set_carry(false); op_cost(op); return;
      case 0xF9: set_carry(true); op_cost(op); return;
      case 0xFA: r.flags &= static_cast<uint16_t>(~kIf); op_cost(op); return;
      case 0xFB:
        r.flags |= kIf;
        d.irq_shadow = true;
        leave_fast_loop();
        op_cost(op);
        return;
      case 0xFC: r.flags &= static_cast<uint16_t>(~kDf); op_cost(op); return;
      case 0xFD: r.flags |= kDf; op_cost(op); return;
      case 0xFE: group4(); return;
      case 0xFF: group5(); return;

      default:  // 63h-67h
        fault(kInvalid);
        return;
    }
    // A prefix byte: the tenth one in a row abandons the instruction.
    if (++prefixes == 10) return fault(kGeneral);
  }
}

#undef ZOLTA_ALU_BLOCK
#undef ZOLTA_JCC
#undef ZOLTA_REG8

}  // namespace

namespace {

// One instruction on its own, outside a stretch: byte by byte from a code segment
// that reaches into the video window, otherwise plainly. Kept out of the run loop, so
// that the loop holds one copy of the decoder only.
template <bool kPlainCode>
__attribute__((noinline)) bool step(Cpu& cpu) {
  Exec<kPlainCode> exec(cpu);
  exec.begin();
  exec.execute();
  exec.settle_flags();
  cpu.regs.ip = exec.ip;
  return exec.no_trap;
}

}  // namespace

int64_t Cpu::run(int64_t budget) {
  stop = false;
  if (budget <= 0) return 0;
  const uint64_t start = cycles;
  const uint64_t target = start + static_cast<uint64_t>(budget);
  Impl& d = *impl;
  d.deadline = target;
  Exec<true> exec(*this);
  exec.in_stretch = true;
  do {
    bool nothing_due = false;  // the controller was asked (or IF is clear) and had nothing to take
    if (d.irq_shadow) {
      d.irq_shadow = false;
    } else if ((regs.flags & kIf) != 0 && pic != nullptr && pic->irq_pending()) {
      interrupt(pic->irq_acknowledge());
      cycles += timing::kHardwareInterrupt;
      continue;
    } else {
      nothing_due = true;
    }
    if (halted) [[unlikely]] {
      cycles = target;
      return budget;
    }
    if (d.has_hooks) [[unlikely]] {
      const uint32_t address = ((static_cast<uint32_t>(regs.cs) << 4) + regs.ip) & kMask;
      if (((d.hook_bits[address >> 3] >> (address & 7)) & 1) != 0) {
        nothing_due = false;  // the hook may have raised a request
        const bool taken_care_of = d.run_hook();
        exec.refresh();
        if (taken_care_of) {
          if (stop) break;
          continue;
        }
      }
    }
    const uint16_t flags_before = regs.flags;
    bool no_trap = false;
    d.fast_target = 1;  // zeroed by an instruction that calls outside the CPU or sets IF
    exec.sync_code_segment();
    no_trap = exec.code_careful ? step<false>(*this) : step<true>(*this);
    // Only an instruction that ended the stretch can have called code outside the CPU.
    if (d.fast_target == 0) {
      exec.refresh();
    } else {
      exec.sync_code_segment();
    }
    if ((flags_before & flag::kTrap) != 0 && !no_trap && !d.irq_shadow) [[unlikely]] {
      interrupt(1);
      cycles += timing::kSingleStep;
    }
    if (stop) [[unlikely]] break;
    // Outside an IRQ shadow, a trap or HLT, instructions run back to back with only
    // the interrupt poll and, in a code segment with hooks, the hook bit between
    // them, until an instruction changes that or calls code outside the CPU (which
    // may change the hook tables: that ends the stretch too); after a port access
    // the stretch goes on when the device neither stopped the run nor raised a request.
    if (cycles < target && !d.irq_shadow && !halted && (regs.flags & flag::kTrap) == 0) {
      const bool any_hooks = d.has_hooks;
      const uint8_t* const hook_bits = d.hook_bits.data();
      // A steady controller is asked once: its answer holds for the whole stretch, and
      // IF, once clear, is set again only by instructions that end the stretch. Nor is
      // it asked again when it was asked before the instruction just run and that
      // instruction neither called outside the CPU nor set IF.
      InterruptController* const controller = pic != nullptr && !pic->steady ? pic : nullptr;
      const bool still_nothing_due = nothing_due && d.fast_target != 0;
      if (pic != nullptr && pic->steady && (regs.flags & kIf) != 0 && !still_nothing_due && pic->irq_pending()) {
        continue;
      }
      exec.set_code_segment();  // also learns whether the code segment has hooks
      if (exec.code_careful) continue;
      d.fast_target = target;
      exec.ip = regs.ip;  // the registers' IP is written back when the stretch ends
      const bool checked = controller != nullptr || any_hooks;
      for (;;) {
        if (checked) [[unlikely]] {
          if (controller != nullptr && (regs.flags & kIf) != 0 && controller->irq_pending()) break;
          if (any_hooks && exec.code_hooked) {
            const uint32_t address = (exec.cs_base + exec.ip) & kMask;
            if (((hook_bits[address >> 3] >> (address & 7)) & 1) != 0) break;
          }
        }
        exec.begin_at_ip();
        exec.execute();
        if (cycles >= d.fast_target) break;
      }
      exec.settle_flags();
      regs.ip = exec.ip;
      if (stop) break;
    }
  } while (cycles < target);
  return static_cast<int64_t>(cycles - start);
}

}  // namespace zolta::host
