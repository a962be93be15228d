// The routine prober on the city game's routines: which inputs change a drawing, the
// variants and their masks, face tests, reorders, plain-list yaw sources and build errors.
#include <gtest/gtest.h>

#include "enhanced/routine_prober.h"
#include "tests/enhanced/city_support.h"

namespace zolta::enhanced {
namespace {

using namespace testing;
using Op = TraceEvent::Op;

// Checks the prober at two levels: probe() fills a Routine with its finished variants, while
// build_one() makes a single run and hands that recording to build(), so parts and error texts can
// be checked alone. Later tests pass hand-written traces to build(), or compare traces by
// signature and context. The rig holds the image, tracer, world and prober that work on each
// other, and recordings and warnings gather in it, so a test that counts them starts with a new
// rig.
struct ProberRig {
  // The members are initialised in this order: the tracer needs the image's bytes, and the prober
  // needs both the tracer and the world. Moving one up would hand out something not yet
  // constructed.
  std::vector<uint8_t> image = city_image();
  Tracer tracer{image.data()};
  World world;
  RoutineProber prober{tracer, world};

  ProberRig() {
    // A draw of a model that isn't present is a build error, as model 59 shows in BuildTexts, so
    // the models the test routines draw are marked here.
    world.models[0].present = true;
    world.models[1].present = true;
  }
  Routine probe(uint16_t id) {
    Routine r;
    r.id = id;
    prober.probe(r);
    return r;
  }
  // Builds the recording of one run under the base probe.
  bool build_one(uint16_t id, Variant& v, std::string& error) {
    prober.routine = id;
    // With the earlier recordings gone, begin() below can only be the run made here.
    prober.found.clear();
    prober.run(Probe{}, false);
    return prober.build(prober.found.begin()->second, v, error);
  }
};

TEST(RoutineProber, ConstantRoutineGivesOneVariantForEveryState) {
  ProberRig rig;
  const Routine r = rig.probe(kConst);
  EXPECT_TRUE(r.error.empty()) << r.error;
  ASSERT_EQ(r.variants.size(), 1u);
  const Variant& v = r.variants[0];
  // A mask has one bit for each value of its input: 3 takes both states of a flag, and 1Eh has
  // bits 1 to 4 for detail levels 1 to 4. The loop at the end also asks for levels 0 and 5, which
  // have no bit here and must still find the variant.
  EXPECT_EQ(v.masks, (std::array<uint8_t, 5>{3, 3, 3, 0x1E, 3}));
  EXPECT_FALSE(r.positional);
  EXPECT_EQ(v.positional, 0);
  EXPECT_EQ(v.near, 0);
  EXPECT_EQ(v.far, 0);
  EXPECT_EQ(v.sets_flag_b, -1);
  EXPECT_EQ(v.drawn, 1u);
  EXPECT_GT(v.probes, 0);
  ASSERT_EQ(v.parts.size(), 1u);
  const Part& p = v.parts[0];
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.vertices, (std::vector<std::array<int32_t, 3>>{{0, 0, 0}, {0, 1024, 0}, {1024, 1024, 0}}));
  EXPECT_EQ(p.indices, (std::vector<uint16_t>{0, 1, 2}));
  ASSERT_EQ(p.prims.size(), 1u);
  EXPECT_EQ(p.prims[0].colour, 0x12);
  EXPECT_EQ(p.prims[0].cull, 0);
  // Every state selects it.
  for (int detail = 0; detail <= 5; ++detail)
    for (bool a : {false, true})
      for (bool b : {false, true}) EXPECT_EQ(r.select({detail, a, b}), &r.variants[0]);
}

TEST(RoutineProber, DetailRoutineSplitsByLevel) {
  ProberRig rig;
  const Routine r = rig.probe(kDetail);
  ASSERT_EQ(r.variants.size(), 2u);
  // 06h is bits 1 and 2, 18h is bits 3 and 4, so the two variants share no level and leave none of
  // 1 to 4 out. Level 4 tests bit 10h, which is only in the second.
  EXPECT_EQ(r.variants[0].masks[kMaskDetail], 0x06);
  EXPECT_EQ(r.variants[1].masks[kMaskDetail], 0x18);
  EXPECT_EQ(r.variants[0].number, 0);
  EXPECT_EQ(r.variants[1].number, 1);
  EXPECT_EQ(r.select({4, true, false})->parts[0].prims[0].colour, 0x22);
  EXPECT_EQ(r.select({1, true, false})->parts[0].prims[0].colour, 0x12);
  EXPECT_FALSE(r.positional);
}

TEST(RoutineProber, CameraRoutineIsPositional) {
  ProberRig rig;
  // The run counter adds up over the prober's life, so the cost of this probe is taken as a
  // difference.
  const uint64_t before = rig.prober.runs;
  const Routine r = rig.probe(kCamera);
  EXPECT_TRUE(r.positional);
  ASSERT_EQ(r.variants.size(), 2u);
  for (const Variant& v : r.variants) EXPECT_EQ(v.positional, 1);
  // Equal drawn counts: the nearer first. Colour 1 (east) is seen from 512 on.
  EXPECT_EQ(r.variants[0].near, 512);
  EXPECT_EQ(r.variants[0].parts[0].prims[0].colour, 1);
  EXPECT_EQ(r.variants[0].far, 14848);
  // A lower bound on the runs: a drawing that depends on the camera's place has to be tried from
  // many places, and a cut in their number would show here.
  EXPECT_GE(rig.prober.runs - before, 900u);
}

TEST(RoutineProber, ToggleSeenOnlyAwayFromTheBaseProbe) {
  ProberRig rig;
  const Routine r = rig.probe(kToggle);
  EXPECT_TRUE(r.positional);
  ASSERT_EQ(r.variants.size(), 2u);
  // The variant is looked up by its colour because its place in the list isn't part of what is
  // tested. The ASSERT_NE stops the test before a null pointer is read.
  const Variant* colour3 = nullptr;
  for (const Variant& v : r.variants)
    if (v.parts[0].prims[0].colour == 3) colour3 = &v;
  ASSERT_NE(colour3, nullptr);
  EXPECT_EQ(colour3->masks[kMaskToggle35c3], 2);  // only with DS:35C3 set
  EXPECT_GT(colour3->near, 3000);
}

TEST(RoutineProber, FlagBWriterAndNonWriter) {
  ProberRig rig;
  // 0 is a value the routine writes, so a routine that writes nothing needs the separate -1. at(0)
  // throws if the probe gave no variant, where [0] would read past the end.
  EXPECT_EQ(rig.probe(kFlagB).variants.at(0).sets_flag_b, 0);
  EXPECT_EQ(rig.probe(kConst).variants.at(0).sets_flag_b, -1);
}

TEST(RoutineProber, FaceTestsGoToThePrimsTheyHide) {
  ProberRig rig;
  const Routine r = rig.probe(kCull);
  ASSERT_EQ(r.variants.size(), 1u) << r.error;
  const Part& p = r.variants[0].parts.at(0);
  ASSERT_EQ(p.prims.size(), 2u);
  // Each prim carries its own face test, naming vertices of the part in cull_part: the first
  // starts with 0 and 1, the second with 2 and 3. Hiding one leaves the order of the other alone,
  // hence no reorders.
  EXPECT_EQ(p.prims[0].cull, 1);
  EXPECT_EQ(p.prims[0].cull_part, 0);
  EXPECT_EQ(p.prims[0].cull_v[0], 0);
  EXPECT_EQ(p.prims[0].cull_v[1], 1);
  EXPECT_EQ(p.prims[1].cull_v[0], 2);
  EXPECT_EQ(p.prims[1].cull_v[1], 3);
  EXPECT_TRUE(r.variants[0].reorders.empty());
}

TEST(RoutineProber, HiddenFaceThatChangesTheOrderGivesAReorder) {
  ProberRig rig;
  const Routine r = rig.probe(kReorder);
  ASSERT_EQ(r.variants.size(), 1u) << r.error;
  const Variant& v = r.variants[0];
  // Neither prim may carry a face test here, since the test changes the order of drawing and hides
  // nothing. It's kept in the reorder instead, with its own direction, part and three vertices.
  for (const Prim& prim : v.parts.at(0).prims) EXPECT_EQ(prim.cull, 0);
  ASSERT_EQ(v.reorders.size(), 1u);
  EXPECT_EQ(v.reorders[0].cull, 2);
  EXPECT_EQ(v.reorders[0].part, 0);
  EXPECT_EQ(v.reorders[0].v, (std::array<uint16_t, 3>{1, 2, 3}));
  using Pair = std::pair<uint16_t, uint16_t>;
  // The second numbers are swapped against the usual order: 1 now comes before 0.
  EXPECT_EQ(v.reorders[0].order, (std::vector<Pair>{{0, 1}, {0, 0}}));
}

TEST(RoutineProber, PlainListYawSources) {
  struct Case {
    uint16_t routine;
    uint8_t source;
    int16_t yaw, yaw_offset;
    bool warns;
  };
  const Case cases[] = {
      {kYawFixed, 1, 45, 0, false},
      {kYawCamera, 2, 0, 0, false},
      {kYawStored, 3, 110, 10, true},
  };
  for (const Case& c : cases) {
    // A new rig for each case keeps the warning count to that case: only the stored yaw adds one.
    ProberRig rig;
    Variant v;
    std::string error;
    ASSERT_TRUE(rig.build_one(c.routine, v, error)) << error;
    ASSERT_EQ(v.parts.size(), 1u);
    const Part& p = v.parts[0];
    EXPECT_EQ(p.kind, 1);
    EXPECT_EQ(p.source, c.source) << std::hex << c.routine;
    EXPECT_EQ(p.yaw, c.yaw) << std::hex << c.routine;
    EXPECT_EQ(p.yaw_offset, c.yaw_offset);
    EXPECT_EQ(p.yaw_ref, 0xC06A);  // city_angles
    EXPECT_EQ(p.vertices.size(), 3u);
    EXPECT_EQ(rig.world.warnings.size(), c.warns ? 1u : 0u);
  }
}

TEST(RoutineProber, ModelsAndCalls) {
  ProberRig rig;
  Variant v;
  std::string error;
  ASSERT_TRUE(rig.build_one(kModel, v, error)) << error;
  ASSERT_EQ(v.parts.size(), 2u);
  EXPECT_EQ(v.parts[0].kind, 2);
  EXPECT_EQ(v.parts[0].source, 1);
  EXPECT_EQ(v.parts[0].yaw, 90);
  EXPECT_EQ(v.parts[1].model, 1);
  EXPECT_EQ(v.parts[1].source, 0);
  EXPECT_EQ(v.drawn, 2u);
  // The variant is used again after the model routine, which made no calls, so the one call found
  // belongs to this build. It's kept as the called routine's number with its place.
  ASSERT_TRUE(rig.build_one(kCaller, v, error)) << error;
  ASSERT_EQ(v.calls.size(), 1u);
  EXPECT_EQ(v.calls[0].routine, kConst);
  EXPECT_EQ(v.calls[0].x, 100);
}

TEST(RoutineProber, BuildTexts) {
  struct Case {
    uint16_t routine;
    const char* error;
  };
  const Case cases[] = {
      {kModel59, "routine 1380: draws missing model 59"},
      {kLoop, "routine 1520: did not return (CS:IP 4009:1520)"},
      {kUnhooked, "routine 1500: unhooked renderer path 3009:3987"},
  };
  // The texts give addresses in hex without a prefix. For the routine that doesn't return, CS:IP
  // is where the run was stopped, here still at the routine's own start.
  for (const Case& c : cases) {
    ProberRig rig;
    Variant v;
    std::string error;
    EXPECT_FALSE(rig.build_one(c.routine, v, error));
    EXPECT_EQ(error, c.error);
  }
}

// Recordings made by hand: the checks on the lists' vertex numbers.
TEST(RoutineProber, BuildRejectsListsPastTheirVertices) {
  ProberRig rig;
  rig.prober.routine = 0x2000;
  // An event owns payload_count words of the trace's shared payload from payload_index on. Its
  // count field is separate and has to be set by hand where it matters.
  auto event = [](Op op, uint16_t addr, uint32_t index, uint32_t count) {
    TraceEvent e;
    e.op = op;
    e.addr = addr;
    e.payload_index = index;
    e.payload_count = count;
    return e;
  };
  struct Case {
    std::vector<TraceEvent> events;
    std::vector<int16_t> payload;
    const char* error;
  };
  TraceEvent block = event(Op::Block, 0xC000, 0, 6);
  // Each counted vertex takes three words and one more vertex has none, so count 2 uses six words
  // and gives vertices 0 to 2.
  block.count = 2;
  const std::vector<int16_t> block_words = {6, 0, 0, 0, 0, 6};  // three vertices
  // The block's six words stay in front, which is why the lists that follow start at payload index
  // 6.
  auto with = [&](std::vector<int16_t> more) {
    std::vector<int16_t> words = block_words;
    words.insert(words.end(), more.begin(), more.end());
    return words;
  };
  // Lists name vertices in steps of 4. In the polygon 12 / 4 = 3, and in the line word 0C04h the
  // high byte 0Ch is also 3, one past the last vertex, 2. The third case has good numbers but no
  // block before it.
  const Case cases[] = {
      {{block, event(Op::Convex, 0xC100, 6, 5)}, with({3, 0, 4, 12, 0}), "routine 2000: polygon list C100 indexes past its vertices"},
      {{block, event(Op::Lines, 0xC200, 6, 1)}, with({0x0C04}), "routine 2000: line list C200 indexes past its vertices"},
      {{event(Op::Convex, 0xC100, 0, 5)}, {3, 0, 4, 8, 0}, "routine 2000: draws without a vertex set"},
      {{event(Op::Block, 0xC300, 0, 3)}, {0x86, 0, 0}, "routine 2000: bad packed vertex word in block C300"},
  };
  for (const Case& c : cases) {
    Found f;
    f.trace.events = c.events;
    f.trace.payload = c.payload;
    // This block has only three words, so its count is 1.
    if (f.trace.events[0].addr == 0xC300) f.trace.events[0].count = 1;
    Variant v;
    std::string error;
    EXPECT_FALSE(rig.prober.build(f, v, error));
    EXPECT_EQ(error, c.error);
  }
  // Face tests naming a vertex past their set, or a face list not met yet. The hidden
  // runs (of a routine that draws nothing) lose every event, so each is attributed.
  rig.prober.routine = kPlace;
  TraceEvent cull = event(Op::Cull5, 0xC400, 6, 5);
  cull.count = 1;
  // The fourth word of the face test names a vertex in steps of 6: 30 / 6 = 5 is past the block's
  // three, while 6 / 6 = 1 fits. The polygon's own words start at index 11, after the test's five.
  const std::vector<int16_t> far_face = with({0, 0, 0, 30, 0, 3, 0, 4, 8, 0});
  const std::vector<int16_t> near_face = with({0, 0, 0, 6, 0, 3, 0, 4, 8, 0});
  const Case culls[] = {
      {{block, cull, event(Op::Convex, 0xC100, 11, 5)}, far_face, "routine 1000: culls past its vertices"},
      {{block, event(Op::Convex, 0xC100, 11, 5), cull}, near_face, "routine 1000: culls past its vertices"},
  };
  for (const Case& c : culls) {
    Found f;
    f.trace.events = c.events;
    f.trace.payload = c.payload;
    Variant v;
    std::string error;
    EXPECT_FALSE(rig.prober.build(f, v, error));
    EXPECT_EQ(error, c.error);
  }
  Found fits;
  // The words are those of the second case above, and only the order differs: the face test now
  // comes before the list it applies to, and the build succeeds.
  fits.trace.events = {block, cull, event(Op::Convex, 0xC100, 11, 5)};
  fits.trace.payload = near_face;
  Variant culled;
  std::string cull_error;
  ASSERT_TRUE(rig.prober.build(fits, culled, cull_error)) << cull_error;
  EXPECT_EQ(culled.parts[0].prims[0].cull, 1);
  EXPECT_EQ(culled.parts[0].prims[0].cull_v[1], 1);
  rig.prober.routine = 0x2000;

  // An empty recording builds an empty variant; a line word 0C04h names vertices 1 and 3.
  Found empty;
  Variant v;
  std::string error;
  EXPECT_TRUE(rig.prober.build(empty, v, error));
  EXPECT_TRUE(v.parts.empty() && v.calls.empty() && v.reorders.empty());
  Found lines;
  // A third group of words adds vertex 3, so the line word refused in the table above is good
  // here. The list moves to payload index 9.
  TraceEvent four = block;
  four.count = 3;
  four.payload_count = 9;
  lines.trace.events = {four, event(Op::Lines, 0xC200, 9, 1)};
  lines.trace.payload = {6, 0, 0, 0, 0, 6, 0, 0, 6, 0x0C04};
  ASSERT_TRUE(rig.prober.build(lines, v, error)) << error;
  EXPECT_EQ(v.parts[0].indices, (std::vector<uint16_t>{1, 3}));
}

TEST(RoutineProber, SignatureAndContext) {
  Trace a;
  TraceEvent e;
  e.op = Op::PlainList;
  a.events.push_back(e);
  Trace b = a;
  // The matrix of a plain list stays out of the signature, so runs that differ only there count as
  // the same drawing.
  b.events[0].matrix[4] = 99;
  EXPECT_EQ(a.signature(), b.signature());
  a.payload = {1};
  b.payload = {2};
  // The words need an event that claims them, so both counts are set before the payloads are
  // compared.
  a.events[0].payload_count = b.events[0].payload_count = 1;
  EXPECT_NE(a.signature(), b.signature());
  // The heading enters for kind 0 model draws only.
  Trace m0, m1;
  TraceEvent model;
  model.op = Op::Model;
  m0.events = {model};
  m1.events = {model};
  m1.events[0].angles[0] = 5;
  EXPECT_NE(m0.signature(), m1.signature());
  m0.events[0].extra = m1.events[0].extra = 1;
  EXPECT_EQ(m0.signature(), m1.signature());
  // The value for no events is pinned, so a change to how the hash starts shows here.
  EXPECT_EQ(Trace{}.signature(), 0xCBF29CE484222325ull);
  // Same event, different context: not the same.
  TraceEvent poly;
  poly.op = Op::Convex;
  Trace x, y;
  x.events = {poly};
  y.events = {e, poly};
  // The lists give for each event the index of the event it depends on, or -1 for none. The
  // polygon in y depends on event 0 in the first call and on nothing in the second, where it
  // matches x's though it's at index 1 and not 0.
  EXPECT_FALSE(same_in_context(x, {-1}, 0, y, {-1, 0}, 1));
  EXPECT_TRUE(same_in_context(x, {-1}, 0, y, {-1, -1}, 1));
}

}  // namespace
}  // namespace zolta::enhanced
