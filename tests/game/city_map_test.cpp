// CityMap over guest memory: reading the game's city, writing a map back (journaled),
// the design checks, sharing, and the installed watch on the fake game's game-start point.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "game/city_map.h"
#include "game/city_kit.h"
#include "host/machine.h"
#include "support/game_machine.h"

namespace zolta::game::testing {
namespace {

namespace fs = std::filesystem;

TEST(CityMapAddresses, SegmentOffsetsAndLinearAgree) {
  // A real-mode address is segment * 16 + offset, so a data segment of 224Ah gives the linear base
  // 224A0h.
  EXPECT_EQ(kDataSegment * 16u, kDataLinear);
  EXPECT_EQ(kCodeSegment * 16u + kGameStartOffset, kGameStartLinear);
  // The game's segments as paragraphs of the load module at segment 1000h.
  EXPECT_EQ(host::Machine::kLoadSegment + 0x124A, kDataSegment);
  EXPECT_EQ(host::Machine::kLoadSegment + 0x3009, kCodeSegment);
  // The tests use both forms of these constants: put_word takes data-segment offsets, while direct
  // reads of memory.data take linear addresses. A pair that drifted apart would make them look at
  // different bytes.
  const struct {
    uint16_t offset;
    uint32_t linear;
  } kPairs[] = {{kMapDesignWords, kMapDesignWordsLinear}, {kMapGround, kMapGroundLinear},
                {kMapWidth, kMapWidthLinear},             {kMapHeight, kMapHeightLinear},
                {kMapDesigns, kMapDesignsLinear},         {kCellTypeTable, kCellTypeTableLinear}};
  for (const auto& pair : kPairs) EXPECT_EQ(data_linear(pair.offset), pair.linear) << std::hex << pair.offset;
  // The 12 designs of 200h bytes end exactly where the cell type table begins, which is why
  // ReadRejectsWhatIsNotTheCity uses kCellTypeTable as the first word past the designs.
  EXPECT_EQ(kMapDesigns + kDesigns * kDesignBytes, kCellTypeTable);
}

TEST(CityMap, ReadsTheCityAndWritesItBackUnchanged) {
  host::Memory memory;
  build_original_city(memory);
  std::string error;
  const std::optional<CityMap> map = CityMap::read(memory, error);
  ASSERT_TRUE(map) << error;
  EXPECT_TRUE(map->name.empty());
  // Tile 13 shows design 13 mod 12 = 1, tile 20 is the first of the northern row, and cell 6 of
  // design 5 has type 50h + 7 and elevation 6 & 3 = 2.
  EXPECT_EQ(map->layout[13], 1);
  EXPECT_EQ(map->ground[20], 9);
  EXPECT_EQ(map->designs[5][6], (CityMap::Cell{0x57, 2}));
  EXPECT_NE(map->serialize().find("\nname=\n"), std::string::npos);

  const std::vector<uint8_t> before = memory.data;
  std::vector<host::Memory::JournalEntry> journal;
  memory.journal = &journal;
  ASSERT_TRUE(map->write(memory));
  // Each of the 25 big tiles takes a two-byte design word and one ground byte, and each of the 12
  // designs 512 bytes: 75 + 6144 = 6219 entries. Bytes that keep their value are journaled too,
  // and the width and height are not written.
  EXPECT_EQ(journal.size(), 25u * 3 + 12u * 512);
  EXPECT_TRUE(memory.data == before);
}

TEST(CityMap, WritesEveryFieldThroughTheJournalButNotTheNameOrSize) {
  host::Memory memory;
  build_original_city(memory);
  const std::vector<uint8_t> before = memory.data;
  std::vector<host::Memory::JournalEntry> journal;
  memory.journal = &journal;
  const CityMap map = distinctive_map();
  ASSERT_TRUE(map.write(memory));
  std::string error;
  const std::optional<CityMap> back = CityMap::read(memory, error);
  ASSERT_TRUE(back) << error;
  CityMap expected = map;
  // Guest memory has no place for the name, so a map read back has an empty one.
  expected.name.clear();
  EXPECT_EQ(*back, expected);
  EXPECT_EQ(data_word(memory, kMapDesignWords + 2), kMapDesigns + 0x200 * 10);  // tile 1 shows design 10
  EXPECT_EQ(memory.data[kMapGroundLinear], 13);                                 // neither land nor water
  memory.undo_journal();
  EXPECT_TRUE(memory.data == before);  // every change went through the journal
}

TEST(CityMap, WriteRefusesALayoutBeyondTheDesigns) {
  host::Memory memory;
  build_original_city(memory);
  const std::vector<uint8_t> before = memory.data;
  CityMap map = distinctive_map();
  // Designs run from 0 to 11, so 12 is the first bad value. It sits in the last big tile so that a
  // write that checked tile by tile would already have changed the earlier ones; the unchanged
  // memory shows that the whole layout is checked first.
  map.layout[24] = 12;
  EXPECT_FALSE(map.write(memory));
  EXPECT_TRUE(memory.data == before);
  host::MachineConfig config;
  host::Machine machine(config);
  // The same layout is refused at installation, before any watch could meet it.
  EXPECT_FALSE(install_city_map(machine, map));
}

TEST(CityMap, ReadRejectsWhatIsNotTheCity) {
  const struct {
    const char* what;
    uint16_t width;
    int tile;
    uint16_t word;
    const char* error;  // null: accepted
  } kCases[] = {
      {"width 4", 4, 0, kMapDesigns, "the map isn't the original's 5 x 5 big tiles (or ZOLTA.EXE hasn't started yet)"},
      {"last design", 5, 7, kMapDesigns + 0x200 * 11, nullptr},
      {"past the designs", 5, 3, kCellTypeTable, "big tile 3 doesn't point at one of the 12 designs"},
      {"below the designs", 5, 24, kMapDesigns - 1, "big tile 24 doesn't point at one of the 12 designs"},
      {"between two designs", 5, 0, kMapDesigns + 1, "big tile 0 doesn't point at one of the 12 designs"},
  };
  for (const auto& c : kCases) {
    host::Memory memory;
    build_original_city(memory);
    // Each case starts from a fresh city and spoils one thing. In the "width 4" case the word put
    // into tile 0 is the one it already had, so only the width is wrong.
    put_word(memory, kMapWidth, c.width);
    put_word(memory, static_cast<uint16_t>(kMapDesignWords + 2 * c.tile), c.word);
    std::string error;
    const std::optional<CityMap> map = CityMap::read(memory, error);
    if (c.error == nullptr) {
      ASSERT_TRUE(map) << c.what << ": " << error;
      // Tile 7 normally shows design 7, so 11 can only come from the word put in above.
      EXPECT_EQ(map->layout[c.tile], 11) << c.what;
    } else {
      EXPECT_FALSE(map) << c.what;
      EXPECT_EQ(error, c.error) << c.what;
    }
  }
  host::Memory memory;  // nothing loaded yet
  std::string error;
  EXPECT_FALSE(CityMap::read(memory, error));
}

TEST(CityMap, Sharing) {
  CityMap map;
  map.layout.fill(3);
  EXPECT_EQ(map.sharing(3), 25);
  EXPECT_EQ(map.sharing(4), 0);
  // Moving one big tile to another design takes it from one count and adds it to the other.
  map.layout[10] = 4;
  EXPECT_EQ(map.sharing(3), 24);
  EXPECT_EQ(map.sharing(4), 1);
}

// The fake game in a machine: it builds its city and passes the game-start point twice.
struct CityGame {
  int passes() const { return data_word(game.machine->memory, 8); }
  void run_both_passes() {
    // At most 100 slices of 10 ms are run, so a game that never reaches its second pass fails the
    // test instead of hanging it.
    for (int i = 0; i < 100 && passes() < 2; ++i) game.run_ms(10);
    ASSERT_EQ(passes(), 2);
  }

  // This member must stay ahead of the reference below, which binds to its machine; members are
  // initialised in the order of declaration.
  zolta::testing::GameMachine game{fs::path(ZOLTA_FIXTURE_DIR) / "CITY_GAME.EXE"};
  std::unique_ptr<host::Machine>& machine = game.machine;
};

TEST(CityMapInstall, WritesTheMapAtEveryPassOfTheGameStart) {
  CityGame game;
  std::vector<host::Memory::JournalEntry> journal;
  game.machine->memory.journal = &journal;
  CityMap map = distinctive_map();
  ASSERT_TRUE(install_city_map(*game.machine, map));
  map.layout[0] = 99;  // the watch holds its own copy
  const CityMap expected = [] {
    CityMap m = distinctive_map();
    m.name.clear();
    return m;
  }();

  // A watch added later runs after the installed one and sees what it wrote.
  std::vector<std::optional<CityMap>> seen;
  // The first cell of design 0 has type 07h in the game's city and 20h in the map. If the game did
  // not rebuild its city between the passes, the second value would be 20h.
  std::vector<uint8_t> old_first_type;
  game.machine->cpu.add_watch(kGameStartLinear, [&](host::Cpu& cpu) {
    std::string error;
    seen.push_back(CityMap::read(cpu.memory, error));
    // The journal remembers the game's own byte that the map replaced at this pass.
    for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
      // The search runs from the newest entry back, so it stops at the latest write to this byte,
      // the map's own, and not at an earlier one.
      if (it->address == kMapDesignsLinear) {
        old_first_type.push_back(it->old_value);
        break;
      }
    }
    // Emptying the journal keeps the second pass from finding an entry of the first.
    journal.clear();
  });
  game.run_both_passes();
  // A failed ASSERT inside run_both_passes leaves only that helper, so the number of passes is
  // checked again here.
  ASSERT_EQ(seen.size(), 2u);
  for (const std::optional<CityMap>& pass : seen) {
    ASSERT_TRUE(pass);
    EXPECT_EQ(*pass, expected);
  }
  // Both passes replaced the freshly built city's first cell (type 07h) with the map's.
  EXPECT_EQ(old_first_type, (std::vector<uint8_t>{0x07, 0x07}));
  // The journal is declared after the game and is destroyed before it, so the machine's memory
  // must let go of the pointer first.
  game.machine->memory.journal = nullptr;
}

TEST(CityMapInstall, LeavesAMapThatIsNotFiveByFiveAlone) {
  CityGame game;
  // Runs before the installed watch: the second pass finds a width of 4.
  int pass = 0;
  game.machine->cpu.add_watch(kGameStartLinear, [&](host::Cpu& cpu) {
    // The width is a little-endian word holding 5, so replacing its low byte is enough to make it
    // 4.
    if (++pass == 2) cpu.memory.write8(kMapWidthLinear, 4);
  });
  // The map itself is valid, so installing it succeeds. The width goes wrong only at the second
  // pass, so the installed watch has to check the size each time it fires.
  ASSERT_TRUE(install_city_map(*game.machine, distinctive_map()));
  std::vector<std::vector<uint8_t>> map_area;
  game.machine->cpu.add_watch(kGameStartLinear, [&](host::Cpu& cpu) {
    map_area.emplace_back(cpu.memory.data.begin() + kMapDesignWordsLinear,
                          cpu.memory.data.begin() + kCellTypeTableLinear);
  });
  game.run_both_passes();
  ASSERT_EQ(map_area.size(), 2u);
  host::Memory original;
  build_original_city(original);
  // The expected bytes get the same width that the first watch puts into the guest, so that the
  // two areas can be compared byte for byte.
  put_word(original, kMapWidth, 4);
  const std::vector<uint8_t> untouched(original.data.begin() + kMapDesignWordsLinear,
                                       original.data.begin() + kCellTypeTableLinear);
  EXPECT_NE(map_area[0], untouched);
  // This also relies on the game rebuilding its city before the second pass; otherwise the map
  // written at the first would still be there.
  EXPECT_EQ(map_area[1], untouched);
}

}  // namespace
}  // namespace zolta::game::testing
