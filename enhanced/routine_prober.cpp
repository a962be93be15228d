// Running a routine under game states, filing recordings and compiling them to variants.
//
// Game state written for a probe (data segment 224Ah unless said):
//   DS:3220-3224 object position          DS:2C71-2C75 camera position
//   DS:2C77 camera heading, 2C79, 2C7B    DS:2BEB, DS:2AC0, DS:2B87 cleared
//   DS:35C3, DS:35C4 toggle bytes         4009:259E a code word the routines test
//   DS:2ABE flag A, DS:38D7 flag B        DS:2CD5 detail level
//   DS:0018, DS:0019, DS:2AD4 cleared
#include "enhanced/routine_prober.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "enhanced/model_mesh.h"

namespace zolta::enhanced {

namespace {

using Op = TraceEvent::Op;

// Keeps the low 16 bits, so the result has four digits and fits the buffer: 1234h gives "1234".
std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

bool places(Op op) { return op == Op::Block || op == Op::PlainList || op == Op::Model; }
bool draws(Op op) { return op == Op::Convex || op == Op::Concave || op == Op::Lines; }
bool culls(Op op) { return op == Op::Cull5 || op == Op::Cull6; }

// For each event, the index of the last placing event before it, or -1. A placing event gets its
// predecessor, not itself, because the entry is stored before `last` moves on: Block, Convex,
// PlainList, Lines gives -1, 0, 0, 2.
std::vector<int> contexts(const Trace& t) {
  std::vector<int> out(t.events.size(), -1);
  int last = -1;
  for (size_t i = 0; i < t.events.size(); ++i) {
    out[i] = last;
    if (places(t.events[i].op)) last = static_cast<int>(i);
  }
  return out;
}

// Compares what two events do, payload word by word, across two traces. Angles are left out, so
// two plain lists that differ only in rotation count as equal.
bool events_equal(const Trace& a, const TraceEvent& x, const Trace& b, const TraceEvent& y) {
  if (x.op != y.op || x.aux != y.aux || x.addr != y.addr || x.count != y.count || x.extra != y.extra || x.x != y.x ||
      x.y != y.y || x.z != y.z || x.payload_count != y.payload_count)
    return false;
  for (uint32_t k = 0; k < x.payload_count; ++k) {
    const size_t ia = x.payload_index + k, ib = y.payload_index + k;
    // A payload that runs past the end of its trace matches only one that runs out at the same
    // word.
    if (ia >= a.payload.size() || ib >= b.payload.size()) return ia >= a.payload.size() && ib >= b.payload.size();
    if (a.payload[ia] != b.payload[ib]) return false;
  }
  return true;
}

// Reads outside the event's payload, or outside the trace's, give 0. The index is widened first so
// that the sum cannot wrap at 32 bits.
int16_t payload_at(const Trace& t, const TraceEvent& e, uint32_t k) {
  const size_t index = size_t{e.payload_index} + k;
  return k < e.payload_count && index < t.payload.size() ? t.payload[index] : 0;
}

// The pointers lead into `t.events`, so the list must be built again whenever the trace is
// refilled.
std::vector<const TraceEvent*> plain_lists(const Trace& t) {
  std::vector<const TraceEvent*> out;
  for (const TraceEvent& e : t.events)
    if (e.op == Op::PlainList) out.push_back(&e);
  return out;
}

// The face named by item i of a face-visibility event: its vertex numbers.
std::array<uint16_t, 3> face_vertices(const Trace& t, const TraceEvent& e, int item) {
  // A face record takes five words in a Cull5 event and six in a Cull6 event. Vertices are stored
  // as offsets in steps of 6, so 18 means vertex 3. The inner cast keeps offsets above 7FFFh from
  // turning negative before the division. The third vertex stays 0 for five-word records.
  const uint32_t size = e.op == Op::Cull6 ? 6 : 5;
  const uint32_t base = size * static_cast<uint32_t>(item);
  std::array<uint16_t, 3> v{};
  v[0] = static_cast<uint16_t>(static_cast<uint16_t>(payload_at(t, e, base + 2)) / 6);
  v[1] = static_cast<uint16_t>(static_cast<uint16_t>(payload_at(t, e, base + 3)) / 6);
  if (size == 6) v[2] = static_cast<uint16_t>(static_cast<uint16_t>(payload_at(t, e, base + 4)) / 6);
  return v;
}

// A face test may name only vertices of a vertex set.
bool face_fits(const std::vector<Part>& parts, int part, uint8_t cull, const std::array<uint16_t, 3>& v) {
  // Kind 2 is a model part, which has no vertex list here. Only cull 2 uses the third vertex, so
  // it is not checked for cull 1.
  if (part < 0 || static_cast<size_t>(part) >= parts.size() || parts[part].kind == 2) return false;
  const size_t n = parts[part].vertices.size();
  const int used = cull == 2 ? 3 : 2;
  for (int k = 0; k < used; ++k)
    if (v[k] >= n) return false;
  return true;
}

}  // namespace

// Writes the probe into the game's memory; it must run between the tracer's begin() and run(). The
// object stays at a fixed place and the probe's x, y and z are the camera's offset from it: x =
// -256 puts the camera at 3F00h.
void apply(Tracer& tracer, const Probe& probe) {
  const uint16_t ds = kDataSegment;
  tracer.wr16(ds, 0x3220, 0x4000);
  tracer.wr16(ds, 0x3222, 0x4000);
  tracer.wr16(ds, 0x3224, 0x0400);
  tracer.wr16(ds, 0x2C71, static_cast<uint16_t>(probe.x + 0x4000));
  tracer.wr16(ds, 0x2C73, static_cast<uint16_t>(probe.y + 0x4000));
  tracer.wr16(ds, 0x2C75, static_cast<uint16_t>(probe.z + 0x0400));
  tracer.wr16(ds, 0x2C77, static_cast<uint16_t>(probe.heading));
  tracer.wr16(ds, 0x2C79, 0);
  tracer.wr16(ds, 0x2C7B, 0);
  tracer.wr16(ds, 0x2BEB, 0);
  tracer.wr8(ds, 0x35C3, probe.toggle_35c3);
  tracer.wr8(ds, 0x35C4, 0);
  // Toggle 0 writes 0100h and toggle 1 writes 0900h, so the two differ in one bit.
  tracer.wr16(kCodeSegment, 0x259E, static_cast<uint16_t>(probe.toggle_259e * 2048 + 256));
  // Turns 1 into FFh and leaves 0 as 0; flag B below is written the same way.
  tracer.wr8(ds, 0x2ABE, static_cast<uint8_t>(0 - probe.flag_a));
  tracer.wr16(ds, 0x2CD5, probe.detail);
  tracer.wr8(ds, 0x38D7, static_cast<uint8_t>(0 - probe.flag_b));
  tracer.wr16(ds, 0x2AC0, 0);
  tracer.wr8(ds, 0x0018, 0);
  tracer.wr8(ds, 0x0019, 0);
  tracer.wr16(ds, 0x2B87, 0);
  tracer.wr8(ds, 0x2AD4, 0);
  // Presets three consecutive words at an address chosen by the caller; address 0 means none. This
  // comes last, so it wins where it overlaps a write above.
  if (probe.context != 0) {
    for (int i = 0; i < 3; ++i)
      tracer.wr16(ds, static_cast<uint16_t>(probe.context + 2 * i), static_cast<uint16_t>(probe.context_words[i]));
  }
}

// True when both events are equal and follow equal placing events, or when neither follows one.
// The placing events are compared by content, not index, so traces still match when hiding a face
// has removed earlier events.
bool same_in_context(const Trace& a, const std::vector<int>& context_a, uint64_t i, const Trace& b,
                     const std::vector<int>& context_b, uint64_t j) {
  if (i >= a.events.size() || j >= b.events.size()) return false;
  if (!events_equal(a, a.events[i], b, b.events[j])) return false;
  const int ca = i < context_a.size() ? context_a[i] : -1;
  const int cb = j < context_b.size() ? context_b[j] : -1;
  if (ca < 0 || cb < 0) return ca < 0 && cb < 0;
  return events_equal(a, a.events[ca], b, b.events[cb]);
}

// Runs a probe without filing it in `found`, for the comparison runs of rotations() and build().
// Those must not change the masks, ranges and run counts of the recordings.
void RoutineProber::trace_once(const Probe& probe, Trace& out) {
  ++runs;
  tracer.begin();
  apply(tracer, probe);
  tracer.run(routine, kOrigin, out);
  tracer.end();
}

// Runs a probe and files the trace under its signature, which it returns. Probes with the same
// signature share one entry: the first supplies the trace and the probe to repeat later, the
// others only widen the masks and ranges.
uint64_t RoutineProber::run(const Probe& probe, bool measure) {
  ++runs;
  tracer.begin();
  apply(tracer, probe);
  const bool ok = tracer.run(routine, kOrigin, trace);
  // Read between run() and end(), so that this is the flag as the routine left it.
  const bool wrote_flag = tracer.wrote(kDataSegment, 0x38D7);
  const uint8_t flag = tracer.rd8(kDataSegment, 0x38D7);
  tracer.end();
  // Only the first error is kept here. The failed trace is still filed with its own error text,
  // and build() refuses it.
  if (!ok && first_error.empty()) first_error = trace.error;
  const uint64_t signature = trace.signature();
  auto it = found.find(signature);
  if (it == found.end()) {
    Found entry;
    entry.trace = trace;
    entry.probe = probe;
    // The size before insertion, so entries are numbered 0, 1, 2 in order of discovery.
    entry.order = found.size();
    it = found.emplace(signature, std::move(entry)).first;
  }
  Found& f = it->second;
  ++f.runs;
  // Bit v of masks[k] says that value v of input k led to this trace. Detail 0 and 2 give masks[3]
  // = 5. Values of 8 and up do not fit the byte and are left out.
  const uint8_t values[5] = {probe.toggle_35c3, probe.toggle_259e, probe.flag_a, probe.detail, probe.flag_b};
  for (int k = 0; k < 5; ++k)
    if (values[k] < 8) f.masks[k] = static_cast<uint8_t>(f.masks[k] | 1u << values[k]);
  if (measure) {
    // Distance is the larger of |x| and |y|; z does not count. x = -300, y = 120 gives 300.
    // Widening to 32 bits lets -32768 become 32768.
    const int32_t m = std::max(std::abs(int32_t{probe.x}), std::abs(int32_t{probe.y}));
    f.near = std::min(f.near, m);
    f.far = std::max(f.far, m);
  }
  // Stays as it was when the routine did not write the flag; otherwise the latest run that wrote
  // it decides.
  if (wrote_flag) f.sets_flag_b = flag != 0 ? 1 : 0;
  return signature;
}

// Finds where each plain list's angles come from by changing one input at a time: heading 0
// against heading 123, then changed angle words in memory. Lists are paired by their position in
// the traces, and `parts` gets one entry for each list of the first run, in order, as build()
// expects.
void RoutineProber::rotations(const Found& found_entry, std::vector<Part>& parts) {
  parts.clear();
  Probe a = found_entry.probe;
  a.heading = 0;
  Probe b = found_entry.probe;
  b.heading = 123;
  Trace run_a, run_b, run_c;
  trace_once(a, run_a);
  trace_once(b, run_b);
  const auto lists_a = plain_lists(run_a);
  const auto lists_b = plain_lists(run_b);
  for (size_t k = 0; k < lists_a.size(); ++k) {
    const TraceEvent& e = *lists_a[k];
    Part part;
    // With no angle address, or no partner in the second run, there is nothing to compare. The
    // part is still added to keep the numbering in step.
    if (e.angle_ref == 0 || k >= lists_b.size()) {
      part.source = 4;
      parts.push_back(part);
      continue;
    }
    part.yaw_ref = e.angle_ref;
    Probe c_probe = a;
    c_probe.context = e.angle_ref;
    // Moves the three starting angles by 40. An angle that comes out unchanged was set by the
    // routine and does not depend on what memory held.
    for (int i = 0; i < 3; ++i) c_probe.context_words[i] = static_cast<int16_t>(e.angles_start[i] + 40);
    trace_once(c_probe, run_c);
    const auto lists_c = plain_lists(run_c);
    const TraceEvent* c = k < lists_c.size() ? lists_c[k] : nullptr;
    const int d = int{lists_b[k]->angles[0]} - int{e.angles[0]};
    // Yaw that moved by 123, modulo 360, follows the camera heading. From 300 to 63, d is -237,
    // and -237 - 123 = -360 passes. This test must come before the next one: runs a and c both use
    // heading 0, so a yaw that follows the heading would look constant there.
    if (((d - 123) % 360 + 360) % 360 == 0) {
      part.source = 2;
      part.yaw = e.angles[0];
    } else if (c != nullptr && c->angles[0] == e.angles[0]) {
      part.source = 1;
      part.yaw = e.angles[0];
    } else if (e.angles[0] == e.angles_start[0]) {
      part.source = 4;
    } else {
      part.source = 3;
      part.yaw = e.angles[0];
      // The yaw depends on memory but is not the starting value, so the difference is kept: start
      // 90 and drawn 180 give 90.
      part.yaw_offset = static_cast<int16_t>(e.angles[0] - e.angles_start[0]);
    }
    const bool pitch = c != nullptr && c->angles[1] == e.angles[1];
    const bool roll = c != nullptr && c->angles[2] == e.angles[2];
    part.pitch = pitch ? e.angles[1] : 0;
    part.roll = roll ? e.angles[2] : 0;
    if (!pitch || !roll)
      world.warnings.push_back("routine " + hex4(routine) +
                               ": a plain list's pitch/roll come from stale memory (taken as 0)");
    parts.push_back(part);
  }
}

// Compiles a recording into parts, primitives and face tests, running the routine again for each
// face. On false, `error` holds the reason and `variant` may be partly filled, so it must not be
// used.
bool RoutineProber::build(const Found& f, Variant& variant, std::string& error) {
  const Trace& t = f.trace;
  variant = Variant{};
  variant.signature = t.signature();
  variant.masks = f.masks;
  variant.positional = f.positional;
  variant.near = f.near;
  variant.far = f.far;
  variant.sets_flag_b = static_cast<int8_t>(f.sets_flag_b);
  variant.probes = f.runs;
  auto fail = [&](const std::string& reason) {
    error = "routine " + hex4(routine) + ": " + reason;
    return false;
  };
  if (!t.error.empty()) return fail(t.error);

  // Face attribution: hide each face in turn and see which events disappear.
  const std::vector<int> context = contexts(t);
  std::vector<int> cull_events;  // event index of each face-visibility event
  for (size_t i = 0; i < t.events.size(); ++i)
    if (culls(t.events[i].op)) cull_events.push_back(static_cast<int>(i));
  // For each event, the number of the face test and the item that controls it, or -1. The test
  // number counts face-visibility events only, not all events.
  std::vector<std::pair<int, int>> attribution(t.events.size(), {-1, -1});
  std::vector<Alternative> alternatives;
  for (size_t c = 0; c < cull_events.size(); ++c) {
    for (int item = 0; item < t.events[cull_events[c]].count; ++item) {
      Trace hidden;
      // Reports one face as hidden for this run only. Both fields go back to -1 at once, since
      // rotations() and later runs need the normal trace.
      tracer.hide_call = static_cast<int32_t>(c);
      tracer.hide_item = item;
      trace_once(f.probe, hidden);
      tracer.hide_call = -1;
      tracer.hide_item = -1;
      const std::vector<int> hidden_context = contexts(hidden);
      // Each event of the hidden run can pair with one original event only. Without this, two
      // equal draws would both match the single one left, and the loss would go unnoticed.
      std::vector<bool> matched(hidden.events.size(), false);
      for (size_t k = 0; k < t.events.size(); ++k) {
        bool hit = false;
        for (size_t j = 0; j < hidden.events.size() && !hit; ++j) {
          if (matched[j] || !same_in_context(t, context, k, hidden, hidden_context, j)) continue;
          matched[j] = true;
          hit = true;
        }
        // The first face whose hiding removes the event keeps it; later faces do not replace it.
        if (!hit && attribution[k].first < 0) attribution[k] = {static_cast<int>(c), item};
      }
      // Checks whether the hidden run is the original with events left out, in the same order. For
      // A B C, the run A C passes; C A stops with `next` at 1 of 2, so it is kept as an
      // alternative order.
      size_t next = 0;
      for (size_t k = 0; k < t.events.size() && next < hidden.events.size(); ++k)
        if (same_in_context(t, context, k, hidden, hidden_context, next)) ++next;
      if (next < hidden.events.size())
        alternatives.push_back({static_cast<int32_t>(c), item, std::move(hidden)});
    }
  }

  std::vector<Part> prototypes;
  if (!plain_lists(t).empty()) rotations(f, prototypes);

  struct CullList {
    int part;
    bool six;
    const TraceEvent* event;
  };
  struct EventPrims {
    int part = -1;
    size_t first = 0, count = 0;
  };
  std::vector<CullList> cull_lists;
  // Records which primitives each draw event produced, so that the reorders at the end can turn
  // events into primitive numbers.
  std::vector<EventPrims> event_prims(t.events.size());
  const AxisTable table = ideal_axis_table();
  size_t next_prototype = 0;
  // The part whose vertices the next draws index; -1 before the first vertex set and after a
  // model.
  int current = -1;
  for (size_t k = 0; k < t.events.size(); ++k) {
    const TraceEvent& e = t.events[k];
    switch (e.op) {
      case Op::Block: {
        Part part;
        part.kind = 0;
        part.x = e.x, part.y = e.y, part.z = e.z;
        part.addr = e.addr;
        for (uint32_t w = 0; w < e.payload_count; ++w) part.words.push_back(payload_at(t, e, w));
        std::vector<std::array<int16_t, 3>> points;
        // Three words are needed for each vertex. The count is tested first, so unpacking does not
        // start on a short list.
        if (part.words.size() < 3ull * e.count ||
            !unpack_vertices({e.x, e.y, e.z}, part.words.data(), e.count, table, points))
          return fail("bad packed vertex word in block " + hex4(e.addr));
        for (const auto& p : points) part.vertices.push_back({p[0], p[1], p[2]});
        variant.parts.push_back(std::move(part));
        current = static_cast<int>(variant.parts.size()) - 1;
        break;
      }
      case Op::PlainList: {
        // Takes the angle source and angles found by rotations() for the list at the same
        // position; the fields set below do not touch them.
        Part part = next_prototype < prototypes.size() ? prototypes[next_prototype] : Part{};
        ++next_prototype;
        part.kind = 1;
        part.x = e.x, part.y = e.y, part.z = e.z;
        part.addr = e.addr;
        for (uint32_t w = 0; w + 3 <= e.payload_count; w += 3)
          part.vertices.push_back({payload_at(t, e, w), payload_at(t, e, w + 1), payload_at(t, e, w + 2)});
        variant.parts.push_back(std::move(part));
        current = static_cast<int>(variant.parts.size()) - 1;
        break;
      }
      case Op::Model: {
        // The range test must come first, because the number then indexes the model table.
        if (e.addr > 58 || !world.models[e.addr].present) return fail("draws missing model " + std::to_string(e.addr));
        Part part;
        part.kind = 2;
        part.source = e.extra == 2 ? 0 : 1;
        part.yaw = e.angles[0], part.pitch = e.angles[1], part.roll = e.angles[2];
        part.model = static_cast<uint8_t>(e.addr);
        part.x = e.x, part.y = e.y, part.z = e.z;
        part.addr = e.addr;
        variant.parts.push_back(std::move(part));
        ++variant.drawn;
        // A model brings no vertex list, so a draw that follows needs a new block or plain list
        // first.
        current = -1;
        break;
      }
      case Op::Call:
        variant.calls.push_back({e.addr, e.x, e.y, e.z});
        break;
      case Op::Cull5:
      case Op::Cull6:
        // Added for each face event in trace order, even without a vertex set, so that positions
        // here agree with the test numbers in `attribution`.
        cull_lists.push_back({current, e.op == Op::Cull6, &e});
        break;
      case Op::Convex:
      case Op::Concave:
      case Op::Lines: {
        if (current < 0) return fail("draws without a vertex set");
        // Serves as the template for this event's primitives: each copies the same face test, or
        // none if no face controls the event.
        Prim test;
        if (attribution[k].first >= 0) {
          const auto [c, item] = attribution[k];
          // The list holds only the tests met so far, so a draw tied to a later test is refused.
          if (static_cast<size_t>(c) >= cull_lists.size()) return fail("culls past its vertices");
          const CullList& list = cull_lists[c];
          if (list.part < 0) return fail("culls without a vertex set");
          test.cull = list.six ? 2 : 1;
          test.cull_part = static_cast<int16_t>(list.part);
          test.cull_v = face_vertices(t, *list.event, item);
          if (!face_fits(variant.parts, list.part, test.cull, test.cull_v)) return fail("culls past its vertices");
        }
        Part& part = variant.parts[current];
        const size_t n = part.vertices.size();
        EventPrims& mine = event_prims[k];
        mine.part = current;
        mine.first = part.prims.size();
        if (e.op == Op::Lines) {
          for (uint32_t w = 0; w < e.payload_count; ++w) {
            const uint16_t word = static_cast<uint16_t>(payload_at(t, e, w));
            // Bits 2-7 hold one vertex and bits 10-15 the other: 1408h joins vertices 2 and 5.
            const uint16_t a = (word >> 2) & 0x3F, b = word >> 10;
            if (a >= n || b >= n) return fail("line list " + hex4(e.addr) + " indexes past its vertices");
            Prim prim = test;
            prim.kind = 2;
            prim.colour = e.aux;
            prim.first = static_cast<uint32_t>(part.indices.size());
            prim.count = 2;
            part.indices.push_back(a);
            part.indices.push_back(b);
            part.prims.push_back(prim);
            ++variant.drawn;
          }
        } else {
          uint32_t at = 0;
          while (at < e.payload_count) {
            const uint16_t count = static_cast<uint16_t>(payload_at(t, e, at));
            Prim prim = test;
            prim.kind = e.op == Op::Convex ? 0 : 1;
            prim.colour = e.aux;
            prim.first = static_cast<uint32_t>(part.indices.size());
            prim.count = count;
            for (uint32_t i = 1; i <= count; ++i) {
              // Vertex words hold the number times four, so 12 means vertex 3. The cast makes the
              // shift unsigned.
              const uint16_t vertex = static_cast<uint16_t>(static_cast<uint16_t>(payload_at(t, e, at + i)) >> 2);
              if (vertex >= n) return fail("polygon list " + hex4(e.addr) + " indexes past its vertices");
              part.indices.push_back(vertex);
            }
            part.prims.push_back(prim);
            ++variant.drawn;
            // Skips the count, the vertices and one more word: a triangle takes five. Even a count
            // of 0 moves on by two, so the loop ends.
            at += uint32_t{count} + 2;
          }
        }
        mine.count = part.prims.size() - mine.first;
        break;
      }
      case Op::Unhooked:
        return fail("unhooked renderer path 3009:" + hex4(e.addr));
    }
  }

  // For each face whose hiding changed the order, stores the primitives in the order of the hidden
  // run, together with the face that selects it.
  for (const Alternative& alt : alternatives) {
    const TraceEvent& ce = t.events[cull_events[alt.call]];
    Variant::Reorder reorder;
    reorder.cull = ce.op == Op::Cull6 ? 2 : 1;
    reorder.v = face_vertices(t, ce, alt.item);
    // Each block, plain list and model added exactly one part, so the number of placing events
    // before the test, less one, is the part it refers to.
    int placed = 0;
    for (int k = 0; k < cull_events[alt.call]; ++k)
      if (places(t.events[k].op)) ++placed;
    reorder.part = static_cast<uint16_t>(std::max(placed - 1, 0));
    if (!face_fits(variant.parts, reorder.part, reorder.cull, reorder.v)) return fail("culls past its vertices");
    const std::vector<int> hidden_context = contexts(alt.trace);
    std::vector<bool> used(t.events.size(), false);
    for (size_t j = 0; j < alt.trace.events.size(); ++j) {
      for (size_t k = 0; k < t.events.size(); ++k) {
        // Each original draw is used once, so equal draws in the hidden run take successive
        // originals instead of repeating the first.
        if (used[k] || !draws(t.events[k].op) || !same_in_context(t, context, k, alt.trace, hidden_context, j))
          continue;
        used[k] = true;
        const EventPrims& p = event_prims[k];
        // One event may stand for several primitives: first 4 and count 3 add 4, 5 and 6 of that
        // part, keeping their order within the event.
        for (size_t q = 0; q < p.count; ++q)
          reorder.order.push_back({static_cast<uint16_t>(p.part), static_cast<uint16_t>(p.first + q)});
        break;
      }
    }
    variant.reorders.push_back(std::move(reorder));
  }
  return true;
}

}  // namespace zolta::enhanced
