// Installing a pack in the model game (tests/models/model_game.asm): write_models read
// back with read_model, its faults, the 64 KB limit, the journal, the watches at the
// start point over two passes, the object draws and run_until_started.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "game/models/install_pack.h"
#include "game/models/model_names.h"
#include "game/models/model_table.h"
#include "models/model_builder.h"
#include "support/game_machine.h"

namespace zolta::game {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kMovedSlot = 14;        // its data begins at 71D0h
constexpr uint16_t kMovedHeader = 0x7300;
constexpr uint16_t kObjectRoutine = 0x1230;  // draws its own bar

// A booted machine on one of the test's fake games, with its log kept.
struct Game {
  explicit Game(const char* exe = "MODEL_GAME.EXE") : booted(fs::path(ZOLTA_FIXTURE_DIR) / exe), machine(booted.machine) {
    machine->set_log([this](const std::string& line) { log.push_back(line); });
  }
  host::Memory& memory() { return machine->memory; }
  uint16_t ds(uint16_t offset) const {
    const auto& d = machine->memory.data;
    return static_cast<uint16_t>(d[linear(kModelSegment, offset)] | d[linear(kModelSegment, static_cast<uint16_t>(offset + 1))] << 8);
  }
  std::vector<uint16_t> ds_words(uint16_t offset, int n) const {
    std::vector<uint16_t> words;
    for (int i = 0; i < n; ++i) words.push_back(ds(static_cast<uint16_t>(offset + 2 * i)));
    return words;
  }
  size_t log_count(const std::string& line) const { return static_cast<size_t>(std::count(log.begin(), log.end(), line)); }

  zolta::testing::GameMachine booted;
  std::unique_ptr<host::Machine>& machine;
  std::vector<std::string> log;
};

// Object t as read_model reads it once slot 0 (empty in the model game) takes its entry.
std::optional<ModelData> read_object(host::Memory& memory, int t) {
  const uint32_t slot0 = linear(kModelSegment, kModelTable);
  const uint32_t entry = linear(kModelSegment, static_cast<uint16_t>(kTableEnd + 8 * t));
  const uint8_t low = memory.data[slot0], high = memory.data[slot0 + 1];
  memory.data[slot0] = memory.data[entry];
  memory.data[slot0 + 1] = memory.data[entry + 1];
  std::optional<ModelData> model = read_model(memory, 0);
  memory.data[slot0] = low;
  memory.data[slot0 + 1] = high;
  return model;
}

// The reference frame, `extra` more vertices, and a filled triangle plus a line, listed
// in face order in every octant (so that read_model numbers them the same).
ModelData model_with(int extra, uint8_t colour = 5) {
  ModelData m;
  m.vertices.assign(kReference.begin(), kReference.end());
  for (int v = 0; v < extra; ++v) {
    m.vertices.push_back({static_cast<int16_t>(v - 20), static_cast<int16_t>(-3 * v), static_cast<int16_t>(colour * v)});
  }
  m.faces.push_back({0x0001, colour, 0, {{4, 5, 6}}});
  m.faces.push_back({0x0004, colour, 1, {{4, 6}, {5, 6, 4}}});
  for (auto& order : m.orders) order = {0, 1};
  return m;
}

ModelPack objects_pack(int count) {
  ModelPack pack;
  for (int t = 0; t < count; ++t) pack.objects[static_cast<uint16_t>(0x1000 + 0x100 * t)] = model_with(3 + t, static_cast<uint8_t>(t));
  return pack;
}

TEST(WriteModels, ThreeObjectsAndTheMovedSlot) {
  Game g;
  const std::optional<ModelData> moved = read_model(g.memory(), kMovedSlot);
  const std::optional<ModelData> slot2 = read_model(g.memory(), 2);
  ASSERT_TRUE(moved && slot2);
  EXPECT_EQ(moved->vertices.size(), 40u);
  const std::vector<uint16_t> table_before = g.ds_words(kModelTable, 4 * kModelSlots);

  const ModelPack pack = objects_pack(3);
  std::string error;
  ASSERT_TRUE(write_models(g.memory(), pack, error)) << error;
  EXPECT_EQ(g.ds_words(0x71D0, 12), (std::vector<uint16_t>{0x71E8, 0x71E8, 0x71E8, 7, 0x71F0, 0x71F0, 0x71F0, 7,
                                                           0x71F8, 0x71F8, 0x71F8, 7}));
  int t = 0;
  for (const auto& [routine, model] : pack.objects) {
    SCOPED_TRACE(t);
    const uint16_t header = static_cast<uint16_t>(0x71E8 + 8 * t);
    EXPECT_EQ(g.ds(header), 0x8000);
    EXPECT_EQ(g.ds(header + 2), model.vertices.size());
    EXPECT_FALSE(read_model(g.memory(), 59 + t));  // past the game's slots
    const std::optional<ModelData> back = read_object(g.memory(), t);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == model);
    ++t;
  }
  // The model that stood after the table lives on in the model area under its header;
  // the table's own entries and the other slots are as they were.
  EXPECT_EQ(g.ds(kMovedHeader), 0x8000);
  EXPECT_EQ(g.ds(kMovedHeader + 4), 0x0000);  // written first: slots come before objects
  const std::optional<ModelData> moved_back = read_model(g.memory(), kMovedSlot);
  ASSERT_TRUE(moved_back);
  EXPECT_TRUE(*moved_back == *moved);
  EXPECT_EQ(g.ds_words(kModelTable, 4 * kModelSlots), table_before);
  EXPECT_TRUE(read_model(g.memory(), 2) == slot2);
  EXPECT_EQ(object_models(pack), (std::vector<std::pair<uint16_t, int>>{{0x1000, 59}, {0x1100, 60}, {0x1200, 61}}));
}

TEST(WriteModels, ModelsOnlyChangeJustTheirHeaders) {
  Game g;
  const std::vector<uint8_t> before = g.memory().data;
  ModelPack pack;
  pack.models[4] = model_with(60, 4);
  pack.models[4].orders = {};  // built by make_orders on the way in
  std::string error;
  ASSERT_TRUE(write_models(g.memory(), pack, error)) << error;
  const std::optional<ModelData> back = read_model(g.memory(), 4);
  ASSERT_TRUE(back);
  ModelData expected = pack.models[4];
  make_orders(expected);
  EXPECT_EQ(back->vertices, expected.vertices);
  EXPECT_EQ(back->faces.size(), 2u);
  for (uint32_t a = linear(kModelSegment, kModelTable); a < linear(kModelSegment, 0xFFFF); ++a) {
    const bool slot4_header = a >= linear(kModelSegment, 0x7310) && a < linear(kModelSegment, 0x7318);
    if (!slot4_header && g.memory().data[a] != before[a]) ADD_FAILURE() << std::hex << "changed at " << a;
  }
}

TEST(WriteModels, Faults) {
  struct Case {
    const char* name;
    ModelPack pack;
    std::function<void(Game&)> change;
    std::string error;
    bool writes_nothing;
  };
  auto with_model = [](ModelPack pack, int slot, ModelData model) {
    pack.models[slot] = std::move(model);
    return pack;
  };
  auto no_model_after_table = [](Game& g) { g.memory().write8(linear(kModelSegment, kMovedHeader + 4), 0xD2); };
  std::vector<Case> cases = {
      {"42 objects", objects_pack(42), nullptr, "more than 41 objects", true},
      {"20 objects", objects_pack(20), nullptr, "no room for 20 objects in this game's model table", true},
      {"an empty slot", with_model(objects_pack(1), 1, model_with(3)), nullptr,
       "Falcora (yours): not in this game's model table", true},
      {"a slot of FFFFh", with_model({}, 6, model_with(3)), nullptr, "Porsche: not in this game's model table", true},
      {"a header of segment 0", with_model({}, 7, model_with(3)), nullptr, "Police car: not in this game's model table", true},
      {"a model that fails its check", with_model({}, 0 + 2, ModelData{}), nullptr, "Cable car: it has no vertices", true},
      {"objects with nothing after the table", objects_pack(2), no_model_after_table,
       "no room for the objects in this game's model table", true},
      {"objects and models with nothing after the table", with_model(objects_pack(2), 4, model_with(3)),
       no_model_after_table, "", false},
      {"an unreadable model after the table", objects_pack(1),
       [](Game& g) { g.memory().write8(linear(kModelSegment, kMovedHeader + 2), 3); },
       "Chinatown gate couldn't be moved to make room for the objects", true},
  };
  // Objects move the model after the table into the area: the pack fits alone, not with it.
  const size_t moved_bytes = area_bytes(*read_model(Game().memory(), kMovedSlot));
  ModelPack full = objects_pack(1);
  full.models[2] = testing::model_of_bytes(65536 - area_bytes(full.objects.begin()->second) - moved_bytes + 2);
  cases.push_back({"objects whose moved model passes the area", full, nullptr,
                   "the edited models are more than the 64 KB the game has room for", true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game g;
    if (c.change) c.change(g);
    const std::vector<uint8_t> before = g.memory().data;
    std::string error;
    EXPECT_EQ(write_models(g.memory(), c.pack, error), c.error.empty());
    EXPECT_EQ(error, c.error);
    if (c.writes_nothing) {
      EXPECT_TRUE(g.memory().data == before);
    }
  }
  // A failing object is named by its routine.
  Game g;
  ModelPack pack = objects_pack(2);
  pack.objects[0x01B3] = ModelData{};
  std::string error;
  EXPECT_FALSE(write_models(g.memory(), pack, error));
  EXPECT_EQ(error, "object 01B3: it has no vertices");
}

TEST(WriteModels, SixtyFourKilobytesFitAndNoMore) {
  // Models that take exactly the bytes asked for: the area holds 65536 of them, in one
  // model or two, and not two more.
  struct Case {
    const char* name;
    size_t slot2_bytes;
    size_t slot4_bytes;  // 0: no model 4
    std::string error;
  };
  const std::string full = "the edited models are more than the 64 KB the game has room for";
  for (const Case& c : {Case{"one model", 65536, 0, ""}, Case{"one model too large", 65538, 0, "Cable car: " + full},
                        Case{"two models", 32768, 32768, ""}, Case{"two models too large", 32768, 32770, full}}) {
    SCOPED_TRACE(c.name);
    Game g;
    ModelPack pack;
    pack.models[2] = testing::model_of_bytes(c.slot2_bytes);
    if (c.slot4_bytes != 0) pack.models[4] = testing::model_of_bytes(c.slot4_bytes);
    std::string error;
    EXPECT_EQ(write_models(g.memory(), pack, error), c.error.empty());
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(g.memory().data[0x8FFFE] & g.memory().data[0x8FFFF], 0xFF);  // octant 7's closing FFFFh
      EXPECT_EQ(read_model(g.memory(), c.slot4_bytes != 0 ? 4 : 2)->faces.size(), 257u);
    }
  }
}

TEST(WriteModels, TheJournalUndoesEveryWrite) {
  Game g;
  const std::vector<uint8_t> before = g.memory().data;
  std::vector<host::Memory::JournalEntry> journal;
  g.memory().journal = &journal;
  ModelPack pack = objects_pack(3);
  pack.models[4] = model_with(50);
  std::string error;
  ASSERT_TRUE(write_models(g.memory(), pack, error)) << error;
  EXPECT_FALSE(g.memory().data == before);
  EXPECT_GT(journal.size(), 1000u);
  g.memory().undo_journal();
  EXPECT_TRUE(g.memory().data == before);
}

// The installed pack over the game's two passes of its start point.
struct TwoPasses {
  explicit TwoPasses(Game& g, const ModelPack& pack) {
    install_model_pack(*g.machine, pack);
    g.machine->cpu.add_watch(kStartPointLinear, [this](host::Cpu& cpu) {
      const auto& d = cpu.memory.data;
      images.emplace_back(d.begin() + linear(kModelSegment, 0), d.begin() + linear(kModelSegment, 0xFFFF) + 1);
      images.back().insert(images.back().end(), d.begin() + 0x80000, d.begin() + 0x90000);
    });
    for (int step = 0; step < 50 && images.size() < 2; ++step) g.machine->run_for(10'000'000);
  }
  std::vector<std::vector<uint8_t>> images;  // the model segment and area after each pass
};

TEST(InstallModelPack, LaterPassesWriteTheSame) {
  for (const ModelPack& pack : {objects_pack(2), [] {
                                  ModelPack p = objects_pack(1);
                                  p.models[4] = model_with(60);
                                  return p;
                                }()}) {
    SCOPED_TRACE(pack.models.size());
    Game g;
    const std::optional<ModelData> moved = read_model(g.memory(), kMovedSlot);
    ::testing::internal::CaptureStderr();
    const TwoPasses passes(g, pack);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(passes.images.size(), 2u);
    EXPECT_TRUE(passes.images[0] == passes.images[1]);
    EXPECT_TRUE(read_model(g.memory(), kMovedSlot) == moved);
    EXPECT_TRUE(read_object(g.memory(), 0) == pack.objects.begin()->second);
    for (const std::string& line : g.log) EXPECT_EQ(line.rfind("Objects:", 0), std::string::npos) << line;
  }
}

TEST(InstallModelPack, AFailureIsReportedAndTheGamesRoutineRuns) {
  Game g;
  ModelPack pack = objects_pack(1);
  pack.models[1] = model_with(3);  // the table leaves slot 1 empty
  ::testing::internal::CaptureStderr();
  const TwoPasses passes(g, pack);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string line = "Objects: Falcora (yours): not in this game's model table";
  EXPECT_EQ(err, "");                 // nothing around the log
  EXPECT_EQ(g.log_count(line), 1u);  // the machine's log once, however often the game passes
}

// Which models 4009:B9E6 is asked to draw, and how often the object's own body runs.
struct Draws {
  explicit Draws(host::Machine& machine) {
    machine.cpu.add_watch(linear(kCodeSegment, kDrawModel), [this](host::Cpu& c) {
      EXPECT_EQ(c.regs.cs, kCodeSegment);
      models.push_back(c.regs.ax);
    });
    machine.cpu.add_watch(linear(kCodeSegment, kObjectRoutine + 1), [this](host::Cpu&) { ++own; });
  }
  bool drew(uint16_t model) const { return std::find(models.begin(), models.end(), model) != models.end(); }
  std::vector<uint16_t> models;
  int own = 0;
};

TEST(InstallModelPack, ObjectRoutinesDrawTheirModelsOnlyWhileInstalled) {
  ModelPack good;
  good.objects[kObjectRoutine] = model_with(46);
  ModelPack failing = good;
  failing.models[1] = model_with(3);
  for (const auto& [pack, installed] : std::vector<std::pair<ModelPack, bool>>{{good, true}, {failing, false}}) {
    SCOPED_TRACE(installed);
    Game g;
    ::testing::internal::CaptureStderr();
    install_model_pack(*g.machine, pack);
    Draws draws(*g.machine);
    g.machine->run_for(200'000'000);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(draws.drew(4) && draws.drew(14));
    EXPECT_EQ(draws.drew(59), installed);
    EXPECT_EQ(draws.own > 0, !installed);
  }
}

TEST(RunUntilStarted, StopsAtTheStartPointOrTheLimit) {
  Game g;
  EXPECT_FALSE(run_until_started(*g.machine, 0));
  EXPECT_EQ(g.machine->emulated_ns(), 0u);
  EXPECT_TRUE(run_until_started(*g.machine, 1'000'000'000));
  EXPECT_GE(g.machine->emulated_ns(), 10'000'000u);  // one step
  EXPECT_LT(g.machine->emulated_ns(), 20'000'000u);

  Game never("FAKE_GAME.EXE");  // waits for a key without passing 4009:0025
  EXPECT_FALSE(run_until_started(*never.machine, 25'000'000));
  EXPECT_GE(never.machine->emulated_ns(), 30'000'000u);  // three steps
  EXPECT_LT(never.machine->emulated_ns(), 40'000'000u);
}

}  // namespace
}  // namespace zolta::game
