// The draw tracker on a whole machine: the fake game's stand-ins for the drawing
// routines, called with their register arguments, give the expected tags and marks.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/game_dir_test_util.h"
#include "graphics/draw_tracker.h"
#include "host/machine.h"

namespace zolta::graphics {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kDriver = 0xE800;

struct TrackerGame {
  test::TempDir tmp;
  std::unique_ptr<host::Machine> machine;

  TrackerGame() {
    fs::create_directories(tmp / "game");
    fs::copy_file(fs::path(ZOLTA_FIXTURE_DIR) / "TRACKER_GAME.EXE", tmp / "game" / "ZOLTA.EXE");
    host::MachineConfig config;
    config.game_dir = tmp / "game";
    config.save_dir = tmp / "save";
    machine = std::make_unique<host::Machine>(config);
    std::string error;
    if (!machine->boot(error)) ADD_FAILURE() << error;
  }
  // Runs the driver from its start to its final loop.
  void drive() {
    machine->cpu.regs.cs = 0x4009;
    machine->cpu.regs.ip = kDriver;
    machine->cpu.halted = false;
    machine->cpu.run(20000);
  }
};

uint8_t font10(int c, int row) { return static_cast<uint8_t>(c ^ (row * 0x11)); }

TEST(DrawTrackerGame, TracksTheGamesDrawing) {
  TrackerGame game;
  DrawTracker tracker(*game.machine);
  std::vector<std::string> log;
  tracker.draw_log = [&](const std::string& line) { log.push_back(line); };
  game.drive();
  const auto tag = [&](size_t byte, size_t p) { return tracker.tags[byte * 8 + p]; };

  // "AB" at 0123h in colour 12.
  for (int row = 0; row < 10; ++row) {
    for (int ch = 0; ch < 2; ++ch) {
      const size_t byte = 0x123 + static_cast<size_t>(ch + 80 * row);
      const uint8_t bits = font10('A' + ch, row);
      for (size_t p = 0; p < 8; ++p) EXPECT_EQ(tag(byte, p), (bits & (0x80 >> p)) ? 12 : 0xFF) << byte << " " << p;
      EXPECT_EQ(tracker.marks[byte], 0x91 + row);
    }
  }
  // The fill, less the byte the 320-pixel unpacker cleared.
  EXPECT_EQ(tag(0x500, 0), 12);
  EXPECT_EQ(tag(0x5A1, 7), 12);
  EXPECT_EQ(tag(0x550, 0), 0xFF);
  EXPECT_EQ(tag(0x551, 0), 12);
  // The sprite from its call site; the one called from elsewhere is not tracked.
  EXPECT_EQ(tag(0x1000, 0), 0xFE);
  EXPECT_EQ(tag(0x1000, 4), 0xFF);
  EXPECT_EQ(tag(0x1001, 4), 0xFE);
  EXPECT_EQ(tag(0x1050, 7), 0xFE);
  EXPECT_EQ(tag(0x1051, 0), 0xFF);
  EXPECT_EQ(tag(0x2000, 0), 0xFF);
  // "hi" with the 8x7 font: 'h' reads the glyph of 'H' (48h), rows 48h + r.
  EXPECT_EQ(tracker.marks[0x800], 0x61);
  EXPECT_EQ(tracker.marks[0x801 + 40 * 6], 0x67);
  EXPECT_EQ(tag(0x800, 1), 5);  // 48h: bit 6
  EXPECT_EQ(tag(0x800, 0), 0xFF);
  // The patterned "Z" at row start 0A00h + 3: even rows keep the low nibble.
  EXPECT_EQ(tracker.marks[0xA03], 0x91);
  const uint8_t z0 = font10('Z', 0) & 0x0F, z1 = font10('Z', 1);
  for (size_t p = 0; p < 8; ++p) {
    EXPECT_EQ(tag(0xA03, p), (z0 & (0x80 >> p)) ? 9 : 0xFF);
    EXPECT_EQ(tag(0xA03 + 80, p), (z1 & (0x80 >> p)) ? 9 : 0xFF);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"mode set", "text88EB page A000 di 0123 colour 12: AB", "fill88AF 1280 2x3",
                                           "unpack320 1360 1x1", "text5D55 page A000 di 0800 colour 5: hi",
                                           "textF3E1"}));

  // The frame still shows 'A' in colour 12 but something else where 'B' was.
  std::vector<uint8_t> frame(640 * 200, 0);
  for (int row = 0; row < 10; ++row) {
    for (int p = 0; p < 8; ++p) frame[static_cast<size_t>((3 + row) * 640 + 51 * 8 + p)] = 12;
  }
  std::vector<uint8_t> tags, marks;
  ASSERT_TRUE(tracker.overlay(frame.data(), 640, 200, tags, marks));
  const size_t a_row0 = 3 * 640 + 51 * 8;  // page offset 0123h: row 3, byte 51 of a 640-pixel frame
  for (size_t p = 0; p < 8; ++p) {
    EXPECT_EQ(tags[a_row0 + p], (font10('A', 0) & (0x80 >> p)) ? 12 : 0xFF);
    EXPECT_EQ(tags[a_row0 + 8 + p], 0xFF);  // 'B': the frame shows colour 0 there
    EXPECT_EQ(marks[a_row0 + 8 + p], 0x91);
  }
  EXPECT_EQ(tags[(0x1000 / 80) * 640 + (0x1000 % 80) * 8], 0xFE);
}

TEST(DrawTrackerGame, NoWatchRunsOnceDestroyed) {
  TrackerGame game;
  std::vector<std::string> log;
  {
    DrawTracker tracker(*game.machine);
    tracker.draw_log = [&](const std::string& line) { log.push_back(line); };
  }
  game.drive();
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(game.machine->fatal.empty()) << game.machine->fatal;
  EXPECT_EQ(game.machine->cpu.regs.cs, 0x4009);
  EXPECT_GT(game.machine->cpu.regs.ip, kDriver);  // spinning at the driver's end

  DrawTracker second(*game.machine);
  second.draw_log = [&](const std::string& line) { log.push_back(line); };
  game.drive();
  EXPECT_EQ(log.size(), 6u);
}

}  // namespace
}  // namespace zolta::graphics
