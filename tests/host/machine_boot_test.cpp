// The fake game booted in a whole machine: drawing, keys through INT 16h, the timer,
// the clock, files in the save folder, the speaker, and the fatal stop of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "assets/game_dir.h"
#include "support/hostile_files.h"
#include "tests/host/machine_rig.h"

namespace zolta::host::testing {
namespace {

namespace fs = std::filesystem;

// The length of one run_for call in FakeGame::run; end, fault and limit are checked only between
// calls, so a run can pass its limit by up to 10 ms.
constexpr uint64_t kChunk_ns = 10'000'000;
// Nineteen bytes, more than the 16 that come back in the record, so the last three show whether
// the saved copy keeps the part the game never reported.
const std::string kConfig = "ABCDEFGHIJKLMNOPQRS";

struct FakeGame {
  // Comes first because game and save are built from it, and so that the folder is removed only
  // after machine is destroyed.
  TempDir tmp;
  fs::path game = tmp / "Game";
  fs::path save = tmp / "save";
  std::unique_ptr<Machine> machine;
  std::vector<std::string> log;
  std::vector<int16_t> audio;

  explicit FakeGame(uint64_t cpu_hz = 12'000'000, const fs::path& exe = fake_game_exe()) {
    fs::create_directories(game);
    // The name is lower case while the boot messages say ZOLTA.EXE, so on a case-sensitive file
    // system booting also depends on a lookup that ignores case.
    fs::copy_file(exe, game / "zolta.exe");
    write_text(game / "CONFIG.DAT", kConfig);
    MachineConfig config;
    config.game_dir = game;
    config.save_dir = save;
    config.cpu_hz = cpu_hz;
    config.fixed_clock = RealTime{1989, 10, 23, 12, 0, 0, 0};
    machine = std::make_unique<Machine>(config);
    // Set before boot so that lines logged while booting are kept. The callback holds this, so a
    // FakeGame must stay where it was constructed.
    machine->set_log([this](const std::string& line) { log.push_back(line); });
    std::string error;
    // The ASSERT macros return from the function and cannot be used in a constructor; this records
    // the failure and lets the test go on.
    if (!machine->boot(error)) ADD_FAILURE() << error;
  }
  // Takes raw scan codes: a release is the press code with bit 7 set, as 1Eh and 9Eh, and E0h
  // prefixes a grey key.
  void keys(std::initializer_list<uint8_t> codes) {
    for (uint8_t c : codes) machine->key(c);
  }
  // Runs in 10 ms steps until the game ends, faults or limit_ns passes.
  void run(uint64_t limit_ns) {
    // limit_ns is compared with the total emulated time, not the time since this call, so a second
    // run needs a higher limit than the first.
    while (!machine->dos.exited && machine->fatal.empty() && machine->emulated_ns() < limit_ns) {
      machine->run_for(kChunk_ns);
      machine->take_audio(audio);
    }
  }
};

TEST(MachineBoot, MissingExecutable) {
  TempDir tmp;
  MachineConfig config;
  config.game_dir = tmp.path();
  Machine machine(config);
  std::string error;
  EXPECT_FALSE(machine.boot(error));
  EXPECT_EQ(error, "ZOLTA.EXE not found in " + tmp.path().string());
}

// A FIFO, a device, a folder or a file far too large named ZOLTA.EXE: the boot fails at
// once and says why.
TEST(MachineBoot, WhatIsNoExecutableIsRefusedAtOnce) {
  TempDir tmp;
  MachineConfig config;
  // Inside zolta::host::testing a plain testing:: finds this namespace, so the outer one is
  // spelled in full.
  config.game_dir = tmp.path();
  namespace hostile = zolta::testing;
  for (const hostile::Hostile kind : hostile::kHostileKinds) {
    SCOPED_TRACE(hostile::hostile_name(kind));
    hostile::make_hostile(tmp / "ZOLTA.EXE", kind, kGameFileLimit + 1);
    // The boot runs in a child so that one that blocks, as opening a FIFO can, yields no value
    // here instead of hanging the whole test program.
    const std::optional<std::string> said = hostile::in_child([&] {
      Machine machine(config);
      std::string error;
      return machine.boot(error) ? std::string("booted") : error;
    });
    ASSERT_TRUE(said) << "blocked, or read without end";
    EXPECT_EQ(*said, "ZOLTA.EXE could not be read from " + tmp.path().string() + " (" +
                         hostile::hostile_reason(kind, "16 MB") + ")");
  }
}

TEST(MachineBoot, FakeGameRunsToTheEnd) {
  FakeGame g;
  g.keys({0x1E, 0x9E, 0xE0, 0x48, 0xE0, 0xC8});  // a, then the grey arrow up
  g.run(5'000'000'000);
  Machine& m = *g.machine;
  ASSERT_TRUE(m.fatal.empty()) << m.fatal;
  ASSERT_TRUE(m.dos.exited);
  EXPECT_EQ(m.dos.exit_code, 7u);
  EXPECT_NE(std::find(g.log.begin(), g.log.end(), "console: FAKE GAME DONE"), g.log.end());

  // The record the game wrote, and the game folder left as it was.
  const std::vector<uint8_t> record = read_bytes(g.save / "RESULT.SAV");
  ASSERT_EQ(record.size(), 48u);
  // INT 16h key words hold the scan code high and the character low: 1Eh with 61h for a, then 48h
  // with 0 for the arrow, which has no character.
  EXPECT_EQ(word_at(record, 0x00), 0x1E61);
  EXPECT_EQ(word_at(record, 0x02), 0x4800);
  EXPECT_LT(word_at(record, 0x04), 2);
  EXPECT_EQ(word_at(record, 0x08), 18);
  EXPECT_EQ(word_at(record, 0x0A), 12 << 8);
  EXPECT_EQ(word_at(record, 0x0C) >> 8, 0);
  EXPECT_EQ(word_at(record, 0x0E), 1989);
  // The date comes from fixed_clock: the year as a whole word, then month and day as bytes, 0Ah
  // for October and 17h for the 23rd.
  EXPECT_EQ(word_at(record, 0x10), 0x0A17);
  EXPECT_EQ(record[0x12], 1);
  EXPECT_EQ(word_at(record, 0x14), 0x0FF0 + 0x3100 + 1);
  EXPECT_EQ(word_at(record, 0x16), 16);
  EXPECT_EQ(std::string(record.begin() + 0x18, record.begin() + 0x28), kConfig.substr(0, 16));
  EXPECT_EQ(word_at(record, 0x28), 0x0005);
  const std::vector<uint8_t> saved_config = read_bytes(g.save / "CONFIG.DAT");
  // The game overwrites only the first five bytes, so the saved file must be a full copy with its
  // tail intact while the original stays unchanged.
  EXPECT_EQ(std::string(saved_config.begin(), saved_config.end()), "ZOLTA" + kConfig.substr(5));
  const std::vector<uint8_t> game_config = read_bytes(g.game / "CONFIG.DAT");
  EXPECT_EQ(std::string(game_config.begin(), game_config.end()), kConfig);
  // Just zolta.exe and CONFIG.DAT: nothing new may appear in the game folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(g.game), fs::directory_iterator()), 2);

  // The picture: colour 4 over rows 0-19, colour 9 in the box at 160-319 x 100-109.
  Ega::Frame frame;
  m.ega.render(frame);
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 200);
  auto pixel = [&](int x, int y) { return frame.pixels[static_cast<size_t>(y) * 320 + x]; };
  // The points sit on both sides of each edge, so a fill that is one row or column off fails.
  EXPECT_EQ(pixel(0, 0), 4);
  EXPECT_EQ(pixel(319, 19), 4);
  EXPECT_EQ(pixel(0, 20), 0);
  EXPECT_EQ(pixel(160, 100), 9);
  EXPECT_EQ(pixel(319, 109), 9);
  EXPECT_EQ(pixel(159, 100), 0);
  EXPECT_EQ(pixel(160, 110), 0);
  EXPECT_EQ(frame.palette[4], 0xAA0000u);

  // The timer: about 18.2 ticks per emulated second in the BIOS data area.
  const double seconds = static_cast<double>(m.emulated_ns()) / 1e9;
  // The BIOS tick count at 46Ch rises once per 65536 timer clocks; 1.5 s gives about 27.3, and the
  // tolerance of one covers the unfinished tick.
  EXPECT_NEAR(hle::peek32(m.memory, 0x46C), seconds * 1193182.0 / 65536.0, 1.0);
  EXPECT_GT(seconds, 1.4);
  EXPECT_LT(seconds, 1.7);

  // The beep: a square wave near 1000 Hz for 9 ticks (about 0.49 s).
  const size_t expected_samples = static_cast<size_t>(seconds * 48000);
  // The tolerance of 480 samples is one 10 ms step at 48 kHz.
  EXPECT_NEAR(static_cast<double>(g.audio.size()), static_cast<double>(expected_samples), 480.0);
  auto loud = [](int16_t s) { return std::abs(s) > 4000; };
  const auto first = std::find_if(g.audio.begin(), g.audio.end(), loud);
  ASSERT_NE(first, g.audio.end());
  // base() of the reverse iterator points one past the last loud sample, so last - first counts
  // that sample too.
  const auto last = std::find_if(g.audio.rbegin(), g.audio.rend(), loud).base();
  const double beep_s = static_cast<double>(last - first) / 48000.0;
  EXPECT_NEAR(beep_s, 9 * 65536.0 / 1193182.0, 0.06);
  int crossings = 0;
  // A square wave changes sign twice a cycle, hence the halving below: about 989 crossings in
  // 0.494 s give 1000 Hz.
  for (auto it = first + 1; it < last; ++it) crossings += (*(it - 1) < 0) != (*it < 0);
  EXPECT_NEAR(crossings / 2.0 / beep_s, 1000.0, 25.0);
  EXPECT_GT(*std::max_element(first, last), 7000);

  // Nothing runs after the end.
  const uint64_t cycles = m.cpu.cycles;
  m.run_for(kChunk_ns);
  EXPECT_EQ(m.cpu.cycles, cycles);
}

TEST(MachineBoot, DivideErrorAndInvalidOpcodeStopTheRun) {
  struct Case {
    uint8_t scan_code;
    const char* message;
  };
  for (const Case c : {Case{0x20, "divide error at 4009:F"}, Case{0x16, "invalid opcode at 4009:F"}}) {
    FakeGame g;
    g.keys({c.scan_code});
    g.run(1'000'000'000);
    Machine& m = *g.machine;
    ASSERT_FALSE(m.fatal.empty()) << c.message;
    // rfind from position 0 matches only at the start, so the message may go on with more detail
    // after the address.
    EXPECT_EQ(m.fatal.rfind(c.message, 0), 0u) << m.fatal;
    EXPECT_FALSE(m.dos.exited);
    const uint64_t cycles = m.cpu.cycles;
    m.run_for(kChunk_ns);
    EXPECT_EQ(m.cpu.cycles, cycles);
    EXPECT_FALSE(fs::exists(g.save / "RESULT.SAV"));
  }
}

TEST(MachineBoot, TheFastClockRunsTheSameProgram) {
  FakeGame g(140'000'000);
  g.keys({0x1E, 0x9E, 0x1C, 0x9C});
  g.run(5'000'000'000);
  ASSERT_TRUE(g.machine->dos.exited) << g.machine->fatal;
  const std::vector<uint8_t> record = read_bytes(g.save / "RESULT.SAV");
  ASSERT_EQ(record.size(), 48u);
  EXPECT_EQ(word_at(record, 0x02), 0x1C0D);
  // The same 18 as at 12 MHz: this value must not depend on the CPU speed.
  EXPECT_EQ(word_at(record, 0x08), 18);
}

TEST(MachineBoot, BusyLoopDrawsFramesUntilEsc) {
  FakeGame g(12'000'000, fs::path(ZOLTA_FIXTURE_DIR) / "BUSY_GAME.EXE");
  g.run(300'000'000);
  Machine& m = *g.machine;
  ASSERT_TRUE(m.fatal.empty()) << m.fatal;
  ASSERT_FALSE(m.dos.exited);
  const uint32_t frames = hle::peek32(m.memory, 0x224A0);
  // At about 60 frames a second 300 ms holds 18; the lower bound leaves room for start-up.
  EXPECT_GE(frames, 10u);  // paced by the retrace: about 60 per second
  EXPECT_LE(frames, 19u);
  Ega::Frame frame;
  m.ega.render(frame);
  ASSERT_EQ(frame.width, 320);
  EXPECT_GT(std::count(frame.pixels.begin(), frame.pixels.begin() + 320 * 120, 1), 1000);
  EXPECT_GT(std::count(frame.pixels.begin(), frame.pixels.begin() + 320 * 120, 15), 10);
  g.keys({0x01, 0x81});
  // Leaves about 100 ms more for the game to see Esc and exit, as the first run already used 300
  // ms.
  g.run(400'000'000);
  EXPECT_TRUE(m.dos.exited);
  EXPECT_EQ(m.dos.exit_code, 0u);
}

}  // namespace
}  // namespace zolta::host::testing
