/*
 * Runs a fixture program on an emulated machine and checks that calls to certain code addresses
 * become queued, time-stamped music cues, and that those cues drive a second emulated machine
 * playing the songs. A test constructs Pc98MusicCues on the game's machine first, then has CueGame
 * call routines, and finally takes the cues out or applies them to a Pc98Sound. The last test lets
 * Pc98Backend do this inside render().
 */
#include "sound/pc98_backend.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sound/pc98_kit.h"
#include "support/game_machine.h"

namespace zolta::sound {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMailbox = 0x224A0 + 0x200;
// Linear base for the routines' 16-bit offsets: 0xC560 lies at 0x40090 + 0xC560 = 0x4C5F0.
constexpr uint32_t kCode = 0x40090;

struct CueGame {
  testing::GameMachine game{fs::path(ZOLTA_FIXTURE_DIR) / "PC98_CUE_GAME.EXE"};
  host::Machine& machine = *game.machine;

  CueGame() { game.run_ms(100); }

  // Calls a routine of the fake game through its mailbox and lets it run.
  void call(uint16_t offset) {
    // Low byte first, so 0xC560 is stored as 60 C5; no emulated time passes between the two
    // writes.
    machine.memory.write8(kMailbox, static_cast<uint8_t>(offset));
    machine.memory.write8(kMailbox + 1, static_cast<uint8_t>(offset >> 8));
    game.run_ms(150);
  }
};

std::unique_ptr<Pc98Sound> make_sound() {
  std::string error;
  auto sound = Pc98Sound::create(test::pc98_exe("usual"), 48000, error);
  EXPECT_TRUE(sound) << error;
  return sound;
}

TEST(Pc98MusicCues, EachCuePointQueuesItsCueWithItsTime) {
  CueGame g;
  Pc98MusicCues cues(g.machine);
  const uint16_t routines[] = {0xC560, 0xC61B, 0x0071, 0x00B0, 0x062F, 0xCA10, 0xCA27, 0xCEBD, 0xCEC3};
  std::vector<Pc98Cue> got;
  // Entry i of routines must be the one that queues kCues[i], so adding or reordering cues there
  // needs the same change here.
  for (size_t i = 0; i < kCues.size(); ++i) {
    const uint64_t before = g.machine.emulated_ns();
    g.call(routines[i]);
    const size_t had = got.size();
    cues.take(got);
    ASSERT_EQ(got.size(), had + 1) << std::hex << routines[i];
    EXPECT_EQ(got.back().cue, kCues[i].cue) << std::hex << routines[i];
    EXPECT_GT(got.back().time_ns, before);
    EXPECT_LE(got.back().time_ns, g.machine.emulated_ns());
  }
  got.clear();
  cues.take(got);
  EXPECT_TRUE(got.empty());
}

TEST(Pc98MusicCues, AnotherGameBuildQueuesNothing) {
  CueGame g;
  Pc98MusicCues cues(g.machine);
  // The stop cue's compared byte and the title call's target (now 9352h, also a RET).
  g.machine.memory.write8(kCode + 0xCA27 + 3, 0x2B);
  // A near call's displacement counts from the next instruction: 0xC563 + 0xCDEF wraps to 0x9352.
  // The patch comes after the cues object exists, so the code bytes must be checked when a cue
  // point is reached.
  g.machine.memory.write8(kCode + 0xC560 + 1, 0xEF);
  g.machine.memory.write8(kCode + 0xC560 + 2, 0xCD);
  g.call(0xCA27);
  g.call(0xC560);
  std::vector<Pc98Cue> got;
  cues.take(got);
  EXPECT_TRUE(got.empty());
}

TEST(Pc98MusicCues, QueueHoldsAtMost1024) {
  CueGame g;
  Pc98MusicCues cues(g.machine);
  g.call(0x2000);  // the title cue 1100 times
  std::vector<Pc98Cue> got;
  cues.take(got);
  // Nothing is taken during the run, so the cues beyond the limit are dropped.
  EXPECT_EQ(got.size(), kMaxCues);
}

TEST(Pc98MusicCues, WatchesGoWithTheCues) {
  CueGame g;
  { Pc98MusicCues cues(g.machine); }
  Pc98MusicCues later(g.machine);
  g.call(0xC560);
  std::vector<Pc98Cue> got;
  later.take(got);
  EXPECT_EQ(got.size(), 1u);
}

TEST(Pc98MusicCues, ApplyPlaysDirectlyAndStopsOnlyWhatPlays) {
  CueGame g;
  auto sound = make_sound();
  int commands = 0;
  // Counts entries into the driver on the sound's own machine, not the game's.
  sound->machine().cpu.add_watch(Pc98Sound::kDriverLinear + Pc98Sound::kCommandEntry, [&commands](host::Cpu&) { ++commands; });
  Pc98MusicCues cues(g.machine);
  g.call(0xC560);  // play title
  g.call(0xCEBD);  // play winner, no stop between
  cues.apply(*sound);
  EXPECT_EQ(commands, 2);
  EXPECT_EQ(sound->current(), Pc98Song::winner);
  EXPECT_TRUE(sound->playing());
  sound->stop();
  commands = 0;
  g.call(0xCEC3);  // a stop while nothing plays
  cues.apply(*sound);
  EXPECT_EQ(commands, 0);
  g.call(0xCA10);  // play loser, then stop
  g.call(0xCA27);
  cues.apply(*sound);
  EXPECT_EQ(commands, 2);
  EXPECT_FALSE(sound->playing());
}

TEST(Pc98Backend, CoversTheTunesAndRendersTheCuedSong) {
  CueGame g;
  Pc98Backend backend(g.machine, make_sound());
  EXPECT_TRUE(backend.covers("title_tune"));
  EXPECT_TRUE(backend.covers("win_tune"));
  EXPECT_FALSE(backend.covers("crash"));
  EXPECT_FALSE(backend.covers("no_such_sound"));
  g.call(0xC560);
  std::vector<float> out(4800, 0.25f);
  backend.render(out.data(), static_cast<int>(out.size()));
  EXPECT_TRUE(backend.playing("title_tune"));
  EXPECT_FALSE(backend.playing("win_tune"));
  float loudest = 0;
  for (const float v : out) loudest = std::max(loudest, std::fabs(v - 0.25f));
  EXPECT_GT(loudest, 0.01f) << "the song is added to what was there";
  // Only cues change the song; a direct start() leaves the title playing.
  backend.start("win_tune", nullptr);
  EXPECT_FALSE(backend.playing("win_tune"));
}

}  // namespace
}  // namespace zolta::sound
