// The city extraction on the city game booted in a machine: what the World holds, the
// compound structures, and each failure text.
#include <gtest/gtest.h>

#include <functional>

#include "enhanced/extract.h"
#include "enhanced/game_addresses.h"
#include "enhanced/tracer.h"
#include "tests/enhanced/city_support.h"

namespace zolta::enhanced {
namespace {

using namespace testing;

// The fixture's map is 2 x 2 big tiles of 16 x 16 cells, which gives the 1024 cells. They are
// stored column by column, 32 to a column, so index 32 is the cell at x 1, y 0, and index 16 is
// the first cell of the next big tile down. Each failed size check is an ASSERT because the lines
// after it index into the container.
TEST(ExtractWorld, ReadsTheCityGame) {
  CityMachine city;
  World world;
  std::string error;
  ASSERT_TRUE(extract_world(*city.machine, world, error)) << error;
  EXPECT_EQ(world.width, 2);
  EXPECT_EQ(world.height, 2);
  ASSERT_EQ(world.cells.size(), 1024u);
  EXPECT_EQ(world.cells[0].type, 2);
  EXPECT_EQ(world.cells[1].type, 1);
  EXPECT_EQ(world.cells[1].height, 1);
  EXPECT_EQ(world.cells[32].type, 3);
  EXPECT_EQ(world.cells[2].type, 0);
  EXPECT_EQ(world.cells[16].type, 1);  // big tile 1 (tx 0, ty 1)
  EXPECT_EQ(world.ground[0], 0x02);
  EXPECT_EQ(world.ground[3], 0x22);
  // Four big tiles fill ground entries 0 to 3; the entry after them stays 0.
  EXPECT_EQ(world.ground[4], 0);

  // Types 0 to 3 all occur among the cells checked above, while type 4 is on no cell. Its data
  // word is read all the same, but its lists stay empty.
  EXPECT_EQ(world.cell_type_count, 4);
  EXPECT_TRUE(world.types[3].used);
  EXPECT_FALSE(world.types[4].used);
  EXPECT_NE(world.types[4].data, 0);  // read for every type
  EXPECT_TRUE(world.types[4].lists[0].empty());
  EXPECT_EQ(world.types[1].slope, 2);
  EXPECT_EQ(world.types[1].attribute, 7);
  ASSERT_EQ(world.types[1].lists[0].size(), 2u);
  EXPECT_EQ(world.types[1].lists[0][0].routine, kDetail);
  EXPECT_EQ(world.types[1].lists[0][0].dy, 200);
  ASSERT_EQ(world.types[1].lists[1].size(), 1u);

  EXPECT_EQ(world.model_count, 2);
  EXPECT_TRUE(world.models[0].present);
  EXPECT_FALSE(world.models[2].present);
  // The far colour is filled in even for a slot that has no model.
  EXPECT_EQ(world.models[2].far_colour, 0x0C0D);
  EXPECT_EQ(world.models[0].near.faces.at(0).colour, 0x12);
  EXPECT_EQ(world.models[0].far.faces.at(0).colour, 0x0A);  // the far colour patch
  EXPECT_EQ(world.models[0].far.faces.at(0).outline, 0x0B);

  // Each routine once, sorted, the called one included.
  EXPECT_EQ(world.routine_count, 5);
  std::vector<uint16_t> ids;
  for (const Routine& r : world.routines) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{kConst, kDetail, kFlagB, kModel, kCaller}));
  EXPECT_EQ(world.failed_routine_count, 0);
  EXPECT_EQ(world.calling_routine_count, 1);
  // Six variants from five routines: one routine draws in two ways. It is the detail routine, as
  // the reused sandbox test below shows by patching its colour.
  EXPECT_EQ(world.variant_count, 6);
  EXPECT_EQ(world.positional_routine_count, 0);
  EXPECT_GT(world.probe_runs, 5u * 8);
  EXPECT_GT(world.extract_ms, 0);
  for (const Routine& r : world.routines) EXPECT_TRUE(r.error.empty()) << r.error;

  // Two cells draw the same structure: one instance listing both.
  ASSERT_EQ(world.compounds.size(), 1u);
  // The compound carries the id of the calling routine and one world position. Cells 0 and 32 have
  // types 2 and 3, so two different records lead to the same structure, and it must not be listed
  // twice.
  EXPECT_EQ(world.compounds[0].routine, kCaller);
  EXPECT_EQ(world.compounds[0].x, 2048);
  EXPECT_EQ(world.compounds[0].y, 0);
  EXPECT_EQ(world.compounds[0].cells, (std::vector<uint16_t>{0, 32}));
  EXPECT_TRUE(world.warnings.empty());
}

// Each case damages one thing in an otherwise good image and expects the exact text, so a failure
// must be reported by the check that found it.
TEST(ExtractWorld, FailureTexts) {
  CityMachine city;
  // A reference to the machine's live memory, so what a case pokes is what the extraction reads.
  auto& memory = city.machine->memory.data;
  const std::vector<uint8_t> original = memory;
  struct Case {
    std::function<void()> change;
    const char* error;
  };
  // The second case changes the byte at 2A9D but expects 2A9C, as the text names the start of the
  // compared code and not the differing byte. The size 6 x 1 fails although it has only six tiles:
  // each side is limited, not just the area. Table offsets select the entry: 2 bytes per cell
  // type, so + 6 is type 3, and 8 per model, so + 8 is model 1.
  const Case cases[] = {
      {[&] { memory[code_linear(0x3879)] = 0; },
       "ZOLTA.EXE image not recognised (or not unpacked yet): code at 3009:3879 differs from DOS 1.1"},
      {[&] { memory[code_linear(0x2A9D)] = 0; },
       "ZOLTA.EXE image not recognised (or not unpacked yet): code at 3009:2A9C differs from DOS 1.1"},
      {[&] { poke16(memory, ds_linear(0x856F), 6), poke16(memory, ds_linear(0x8571), 5); }, "map size 6 x 5 big tiles"},
      {[&] { poke16(memory, ds_linear(0x856F), 0), poke16(memory, ds_linear(0x8571), 5); }, "map size 0 x 5 big tiles"},
      {[&] { poke16(memory, ds_linear(0x856F), 6), poke16(memory, ds_linear(0x8571), 1); }, "map size 6 x 1 big tiles"},
      {[&] { poke16(memory, ds_linear(0x9D73 + 6), 0xD200); }, "cell type 3: list not terminated"},
      {[&] { memory[code_linear(0xBA21)] = 0x90; }, "model far colour patch not recognised"},
      {[&] { poke16(memory, kModelTable + 8, 0x0200); }, "model 1: model header 0200: segment 0000, 0 vertices"},
  };
  for (const Case& c : cases) {
    // Undoes the previous case; otherwise its damage could be reported first.
    memory = original;
    c.change();
    World world;
    std::string error;
    EXPECT_FALSE(extract_world(*city.machine, world, error));
    EXPECT_EQ(error, c.error);
  }
  // 5 x 5 is accepted (the tiles past the fourth use whatever their pointers name).
  memory = original;
  poke16(memory, ds_linear(0x856F), 5);
  poke16(memory, ds_linear(0x8571), 5);
  World world;
  std::string error;
  EXPECT_TRUE(extract_world(*city.machine, world, error)) << error;
  // 5 x 5 big tiles x 256 cells.
  EXPECT_EQ(world.cells.size(), 6400u);
}

// The same World is passed twice. The second call fails at the far colour patch, and nothing read
// by the first may remain to be taken for its result.
TEST(ExtractWorld, ANewAttemptStartsFromAnEmptyWorld) {
  CityMachine city;
  World world;
  std::string error;
  ASSERT_TRUE(extract_world(*city.machine, world, error));
  city.machine->memory.data[code_linear(0xBA21)] = 0;
  EXPECT_FALSE(extract_world(*city.machine, world, error));
  EXPECT_TRUE(world.routines.empty());
  EXPECT_EQ(world.model_count, 0);
}

TEST(ExtractWorld, AReusedSandboxReadsEachImageAfresh) {
  CityMachine city;
  std::vector<uint8_t>& memory = city.machine->memory.data;
  const std::vector<uint8_t> original = memory;
  // A second image whose detail routine draws colour 12h at every level: one variant.
  std::vector<uint8_t> flat = original;
  // Looks for B0 22, the instruction mov al, 22h, within the routine's first 40h bytes. The index
  // stops on the opcode, so the colour is the byte after it; if nothing matches, the assertion
  // stops the test before a wrong byte is patched.
  size_t at = code_linear(kDetail);
  while (at < code_linear(kDetail) + 0x40 && !(flat[at] == 0xB0 && flat[at + 1] == 0x22)) ++at;
  ASSERT_LT(at, code_linear(kDetail) + 0x40u);
  flat[at + 1] = 0x12;

  // Variant counts in the order of the routines, so comparing two results compares them routine by
  // routine.
  const auto variants = [](const World& world) {
    std::vector<size_t> counts;
    for (const Routine& r : world.routines) counts.push_back(r.variants.size());
    return counts;
  };
  World fresh, fresh_flat, reused, reused_flat;
  std::string error;
  ASSERT_TRUE(extract_world(original.data(), fresh, error)) << error;
  ASSERT_TRUE(extract_world(flat.data(), fresh_flat, error)) << error;
  // The two images must give different counts, or a sandbox still holding the first image would go
  // unnoticed.
  ASSERT_NE(variants(fresh), variants(fresh_flat));

  // Made on the flat image and then given the original: code left over from the first run would
  // show as the flat image's counts in the second.
  Tracer sandbox(flat.data());
  ASSERT_TRUE(extract_world(flat.data(), &sandbox, reused_flat, error)) << error;
  ASSERT_TRUE(extract_world(original.data(), &sandbox, reused, error)) << error;
  EXPECT_EQ(variants(reused_flat), variants(fresh_flat));
  EXPECT_EQ(variants(reused), variants(fresh));
  EXPECT_EQ(reused.probe_runs, fresh.probe_runs);
  EXPECT_EQ(reused.variant_count, fresh.variant_count);
}

}  // namespace
}  // namespace zolta::enhanced
