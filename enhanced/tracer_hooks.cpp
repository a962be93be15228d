// The sandbox CPU's hooks on the game's drawing code: the vertex, face-visibility,
// polygon, line, model and object-call routines become recorded events.
//
// Game variables read (data segment 224Ah):
//   DS:3446 vertex count of a block or plain list    DS:331D-332E the vertex matrix
//   DS:344E, 3450, 3452 the plain list's tail words  DS:337D items, DS:337E list of a face test
//   DS:333D face visibility flags (written)          DS:3269 line list, DS:3337 line colour
//   DS:3220, 3222, 3224 object position              DS:3226, 3228, 322A model angles
//   DS:E0D8 model outline flag
#include <vector>

#include "enhanced/tracer.h"

namespace zolta::enhanced {

namespace {

constexpr uint32_t kCodeBase = static_cast<uint32_t>(kCodeSegment) * 16u;  // 40090h

// Every hooked address with the linear address the CPU sees it at.
const std::vector<GameAddress> kHooks = {
    {kCodeSegment, 0xFFF0, 0x50080}, {kCodeSegment, 0x3879, 0x43909}, {kCodeSegment, 0x393F, 0x439CF},
    {kCodeSegment, 0xB5B3, 0x4B643}, {kCodeSegment, 0xB5BC, 0x4B64C}, {kCodeSegment, 0xB636, 0x4B6C6},
    {kCodeSegment, 0xB63F, 0x4B6CF}, {kCodeSegment, 0x3B78, 0x43C08}, {kCodeSegment, 0x3BF5, 0x43C85},
    {kCodeSegment, 0x405E, 0x440EE}, {kCodeSegment, 0xB9BA, 0x4BA4A}, {kCodeSegment, 0xB9D6, 0x4BA66},
    {kCodeSegment, 0xB9E6, 0x4BA76}, {kCodeSegment, 0xB765, 0x4B7F5}, {kCodeSegment, 0x2A9C, 0x42B2C},
    {kCodeSegment, 0x2C7A, 0x42D0A}, {kCodeSegment, 0x3917, 0x439A7}, {kCodeSegment, 0x3DF9, 0x43E89},
    {kCodeSegment, 0x3987, 0x43A17}, {kCodeSegment, 0xA685, 0x4A715}, {kCodeSegment, 0xB4B2, 0x4B542},
    {kCodeSegment, 0x5170, 0x45200}, {kCodeSegment, 0x3A64, 0x43AF4}, {kCodeSegment, 0x3D2F, 0x43DBF},
    {kCodeSegment, 0x9F3B, 0x49FCB}, {kCodeSegment, 0xB6E1, 0x4B771},
};

uint32_t at(uint16_t offset) { return kCodeBase + offset; }

}  // namespace

const std::vector<GameAddress>& Tracer::hook_addresses() { return kHooks; }

void Tracer::install_hooks() {
  using host::Cpu;
  using Op = TraceEvent::Op;
  auto words_at = [this](uint16_t segment, uint16_t offset, uint64_t n, std::vector<int16_t>& out) {
    out.clear();
    for (uint64_t i = 0; i < n; ++i)
      out.push_back(static_cast<int16_t>(rd16(segment, static_cast<uint16_t>(offset + 2 * i))));
  };
  auto relative = [this](TraceEvent& e, int16_t x, int16_t y, int16_t z) {
    e.x = static_cast<int16_t>(x - origin[0]);
    e.y = static_cast<int16_t>(y - origin[1]);
    e.z = static_cast<int16_t>(z - origin[2]);
  };

  cpu->set_code_hook(at(kSentinel), [this](Cpu& c) {
    done = true;
    c.stop = true;
  });

  // Packed vertex block at DS:BX: position, then DS:3446 items of three packed words.
  cpu->set_code_hook(at(0x3879), [this, words_at, relative](Cpu& c) {
    const uint16_t ds = c.regs.ds, bx = c.regs.bx;
    TraceEvent e;
    e.op = Op::Block;
    e.addr = bx;
    e.count = rd16(kDataSegment, 0x3446);
    relative(e, static_cast<int16_t>(rd16(ds, bx)), static_cast<int16_t>(rd16(ds, static_cast<uint16_t>(bx + 2))),
             static_cast<int16_t>(rd16(ds, static_cast<uint16_t>(bx + 4))));
    std::vector<int16_t> payload;
    words_at(ds, static_cast<uint16_t>(bx + 6), 3ull * e.count, payload);
    record(e, payload.data(), payload.size());
    ret_near();
  });

  // Plain vertex list at DS:BX, DS:3446 vertices of three words.
  cpu->set_code_hook(at(0x393F), [this, words_at, relative](Cpu& c) {
    const uint16_t ds = c.regs.ds, bx = c.regs.bx;
    TraceEvent e;
    e.op = Op::PlainList;
    e.addr = bx;
    e.count = rd16(kDataSegment, 0x3446);
    e.extra = c.regs.cx;
    relative(e, object_pos[0], object_pos[1], object_pos[2]);
    e.angles = object_now;
    e.angle_ref = object_ref;
    e.angles_start = object_start;
    for (int i = 0; i < 9; ++i) e.matrix[i] = ds_word(static_cast<uint16_t>(0x331D + 2 * i));
    e.tail = {ds_word(0x344E), ds_word(0x3450), ds_word(0x3452)};
    std::vector<int16_t> payload;
    words_at(ds, bx, 3ull * e.count, payload);
    record(e, payload.data(), payload.size());
    ret_near();
  });

  // Polygon lists at DS:SI, colour AL: count u (at most 64), u + 1 vertex words.
  auto polygons = [this](Op op, bool table_in_bx) {
    return [this, op, table_in_bx](Cpu& c) {
      const uint16_t ds = c.regs.ds;
      uint16_t si = c.regs.si;
      TraceEvent e;
      e.op = op;
      e.aux = static_cast<uint8_t>(c.regs.ax & 0xFF);
      e.addr = si;
      e.extra = table_in_bx ? c.regs.bx : 0x266E;
      std::vector<int16_t> payload;
      for (int entry = 0; entry < 64; ++entry) {
        const uint16_t u = rd16(ds, si);
        if (u > 64) break;
        for (unsigned k = 0; k <= u + 1u; ++k)
          payload.push_back(static_cast<int16_t>(rd16(ds, static_cast<uint16_t>(si + 2 * k))));
        si = static_cast<uint16_t>(si + 2 * u + 4);
      }
      record(e, payload.data(), payload.size());
      ret_near();
    };
  };
  cpu->set_code_hook(at(0xB5B3), polygons(Op::Convex, false));
  cpu->set_code_hook(at(0xB5BC), polygons(Op::Convex, true));
  cpu->set_code_hook(at(0xB636), polygons(Op::Concave, false));
  cpu->set_code_hook(at(0xB63F), polygons(Op::Concave, true));

  // Face-visibility lists: DS:337D items at DS:[DS:337E]; every face reported visible
  // except the one the prober hides.
  auto faces = [this](Op op, unsigned item_bytes) {
    return [this, op, item_bytes](Cpu& c) {
      const uint8_t n = rd8(kDataSegment, 0x337D);
      const uint16_t list = rd16(kDataSegment, 0x337E);
      TraceEvent e;
      e.op = op;
      e.addr = list;
      e.count = n;
      std::vector<int16_t> payload;
      for (unsigned i = 0; i < item_bytes * n; ++i)
        payload.push_back(rd8(kDataSegment, static_cast<uint16_t>(list + i)));
      record(e, payload.data(), payload.size());
      const bool hiding = hide_call >= 0 && static_cast<int64_t>(cull_calls) == hide_call;
      for (int i = 0; i < n; ++i)
        wr8(kDataSegment, static_cast<uint16_t>(0x333D + i), hiding && i == hide_item ? 0 : 1);
      ++cull_calls;
      (void)c;
      ret_near();
    };
  };
  cpu->set_code_hook(at(0x3B78), faces(Op::Cull5, 5));
  cpu->set_code_hook(at(0x3BF5), faces(Op::Cull6, 6));

  // Line list at DS:[DS:3269]: byte count at +1, line words from +2; colour DS:3337.
  cpu->set_code_hook(at(0x405E), [this, words_at](Cpu&) {
    const uint16_t list = rd16(kDataSegment, 0x3269);
    TraceEvent e;
    e.op = Op::Lines;
    e.aux = rd8(kDataSegment, 0x3337);
    e.addr = list;
    e.count = rd8(kDataSegment, static_cast<uint16_t>(list + 1));
    std::vector<int16_t> payload;
    words_at(kDataSegment, static_cast<uint16_t>(list + 2), e.count, payload);
    record(e, payload.data(), payload.size());
    ret_near();
  });

  // Model draws: model AX at DS:3220-3224, angles DS:3226-322A by kind.
  auto model = [this, relative](uint16_t kind) {
    return [this, relative, kind](Cpu& c) {
      TraceEvent e;
      e.op = Op::Model;
      e.addr = c.regs.ax;
      e.extra = kind;
      relative(e, ds_word(0x3220), ds_word(0x3222), ds_word(0x3224));
      if (kind == 0) e.angles = {ds_word(0x3226), 0, 0};
      if (kind == 1) e.angles = {ds_word(0x3226), ds_word(0x3228), ds_word(0x322A)};
      e.flag = rd8(kDataSegment, 0xE0D8);
      record(e, nullptr, 0);
      ret_near();
    };
  };
  cpu->add_watch(at(0xB9BA), model(0));
  cpu->add_watch(at(0xB9D6), model(1));
  cpu->add_watch(at(0xB9E6), model(2));

  // The endless unsupported path: IP stays here, so nothing can leave it. Reported once
  // per run; the run then stops as one whose budget ran out would (did not return).
  cpu->set_code_hook(at(0xB765), [this](Cpu& c) {
    if (!stuck_reported) bad(0xB765);
    stuck_reported = true;
    c.stop = true;
  });

  // Calls of other object routines through BX: recorded and stepped over.
  auto object_call = [this, relative](Cpu& c) {
    TraceEvent e;
    e.op = Op::Call;
    e.addr = c.regs.bx;
    relative(e, ds_word(0x3220), ds_word(0x3222), ds_word(0x3224));
    record(e, nullptr, 0);
    c.regs.ip = static_cast<uint16_t>(c.regs.ip + 2);
  };
  cpu->set_code_hook(at(0x2A9C), object_call);
  cpu->set_code_hook(at(0x2C7A), object_call);

  cpu->add_watch(at(0x3917), [this](Cpu& c) {
    for (int i = 0; i < 3; ++i)
      object_pos[i] = static_cast<int16_t>(rd16(c.regs.ds, static_cast<uint16_t>(c.regs.si + 2 * i)));
  });
  cpu->add_watch(at(0x3DF9), [this](Cpu& c) {
    object_ref = c.regs.si;
    for (int i = 0; i < 3; ++i) {
      const uint16_t offset = static_cast<uint16_t>(c.regs.si + 2 * i);
      object_now[i] = static_cast<int16_t>(rd16(c.regs.ds, offset));
      const uint32_t base = static_cast<uint32_t>(c.regs.ds) * 16u;
      const uint8_t low = start_byte(base + offset);
      const uint8_t high = start_byte(base + static_cast<uint16_t>(offset + 1));
      object_start[i] = static_cast<int16_t>(low | high << 8);
    }
  });

  for (uint16_t offset : {0x3987, 0xA685, 0xB4B2, 0x5170, 0x3A64, 0x3D2F, 0x9F3B, 0xB6E1})
    cpu->add_watch(at(offset), [this, offset](Cpu&) { bad(offset); });
}

}  // namespace zolta::enhanced
