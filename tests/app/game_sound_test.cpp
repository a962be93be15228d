// The race's game sound: the mixer's sources for each setting, when there is one at
// all with its log line, and the AdLib bank loaded, reloaded on a new file time only.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/game_sound.h"
#include "app/driving_aids.h"
#include "assets/game_versions.h"
#include "assets/paths.h"
#include "game/driving.h"
#include "host/machine.h"
#include "sound/sfx_bank_file.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

// Does nothing, because the test using it only compares which backend's address was chosen.
class NullBackend final : public sound::SfxBackend {
 public:
  void start(std::string_view, const sound::SpeakerProgram*) override {}
  void stop(std::string_view) override {}
  bool playing(std::string_view) const override { return false; }
  bool covers(std::string_view) const override { return true; }
  void engine(const Engine&) override {}
  void render(float*, int) override {}
};

TEST(GameSound, SourcesOfTheSettings) {
  NullBackend adlib, mac, pc98;
  struct Case {
    int32_t effects, music;
    bool with_mac;
    bool effects_off;
    sound::SfxBackend* effects_backend;
    bool music_off;
    sound::SfxBackend* music_backend;
  };
  // Effects 2 picks the AdLib and 3 the Macintosh, or the AdLib again when there is no mac; music
  // 2 picks the PC-98. A null backend alone doesn't mean silence: setting 1 gives null with the
  // off flag false, setting 0 gives null with it true, so the flag has to be looked at too.
  const Case cases[] = {
      {0, 1, true, true, nullptr, false, nullptr},   {1, 0, true, false, nullptr, true, nullptr},
      {2, 2, true, false, &adlib, false, &pc98},     {3, 1, true, false, &mac, false, nullptr},
      {3, 1, false, false, &adlib, false, nullptr},  {1, 2, true, false, nullptr, false, &pc98},
  };
  for (const Case& c : cases) {
    const auto s = sound_sources(c.effects, c.music, &adlib, c.with_mac ? &mac : nullptr, &pc98);
    EXPECT_EQ(s.effects_off, c.effects_off) << c.effects << c.music;
    EXPECT_EQ(s.effects, c.effects_backend) << c.effects << c.music;
    EXPECT_EQ(s.music_off, c.music_off) << c.effects << c.music;
    EXPECT_EQ(s.music, c.music_backend) << c.effects << c.music;
    EXPECT_EQ(s.fallback, &adlib);
  }
}

TEST(GameSound, MadeUnlessTheSpeakerPlaysEverything) {
  struct Case {
    int32_t effects, music;
    bool audio_open;
    bool made;
    const char* log;
  };
  // Effects and music both at 1 need no object, with or without open audio, but turning off just
  // one of them does. Closed audio doesn't decide it alone: the last case is made all the same,
  // and its log line only adds that the music isn't played.
  const Case cases[] = {
      {0, 0, false, false, "Sound effects: off; music: off"},
      {1, 1, true, false, "Sound effects: PC speaker; music: original"},
      {1, 1, false, false, "Sound effects: PC speaker; music: original (not played)"},
      {0, 1, true, true, "Sound effects: off; music: original"},
      {1, 0, true, true, "Sound effects: PC speaker; music: off"},
      {2, 1, true, true, "Sound effects: AdLib; music: original"},
      {3, 2, false, true, "Sound effects: Macintosh; music: PC-98 FM (not played)"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    host::Machine machine{host::MachineConfig{}};
    Settings settings;
    settings.effects = c.effects;
    settings.music = c.music;
    LogCapture log;
    const auto sound = make_game_sound(machine, settings, c.audio_open, dir / "adlib.ini", GameVersions{});
    EXPECT_EQ(sound != nullptr, c.made) << c.log;
    // Calling front() on an empty list is undefined, so the test stops here if nothing was logged.
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().front(), std::string("INFO: ") + c.log);
  }
}

TEST(GameSound, BankLoadAndReload) {
  TempDir dir;
  const fs::path path = dir / "adlib.ini";
  host::Machine machine{host::MachineConfig{}};
  Settings settings;
  settings.music = 0;
  LogCapture log;

  // No file: the built-in bank, nothing logged.
  GameSound sound(machine, settings, nullptr, nullptr, path);
  EXPECT_EQ(sound.adlib.sfx.bank(), sound::SfxBank::defaults());
  EXPECT_EQ(log.count("AdLib sound bank:"), 0u);
  sound.check_bank(0);
  EXPECT_EQ(log.count("AdLib sound bank:"), 0u);

  // A file that appears is read at the next check, not before.
  sound::SfxBank bank = sound::SfxBank::defaults();
  bank.engine.volume = 40;
  std::string error;
  ASSERT_TRUE(sound::save_sfx_bank(path, bank, error)) << error;
  // One nanosecond short of a full interval after the check at 0, so the file isn't looked at yet.
  sound.check_bank(GameSound::kBankCheckNs - 1);
  EXPECT_EQ(log.count("AdLib sound bank:"), 0u);
  sound.check_bank(GameSound::kBankCheckNs);
  EXPECT_EQ(log.count("AdLib sound bank: " + path_to_utf8(path)), 1u);
  EXPECT_EQ(sound.adlib.sfx.bank().engine.volume, 40);

  // The same time again: nothing; a new time: read again.
  sound.check_bank(3 * GameSound::kBankCheckNs);
  // Enough time has passed for a check, but the file's time hasn't changed since it was read, so
  // it isn't read again.
  EXPECT_EQ(log.count("AdLib sound bank:"), 1u);
  bank.engine.volume = 70;
  ASSERT_TRUE(sound::save_sfx_bank(path, bank, error)) << error;
  // Two saves close together can get the same file time, so the time is moved on by hand; without
  // this the new volume might go unnoticed.
  fs::last_write_time(path, sound.bank_time + std::chrono::seconds(3));
  sound.check_bank(4 * GameSound::kBankCheckNs);
  EXPECT_EQ(log.count("AdLib sound bank:"), 2u);
  EXPECT_EQ(sound.adlib.sfx.bank().engine.volume, 70);

  // Deleted: its time can't be read, so nothing is reloaded and the bank stays.
  fs::remove(path);
  sound.check_bank(6 * GameSound::kBankCheckNs);
  EXPECT_EQ(log.count("AdLib sound bank:"), 2u);
  EXPECT_EQ(sound.adlib.sfx.bank().engine.volume, 70);
}

// The bank replaced mid-race by what is no bank: the next check refuses it at once, says
// so naming the file, and the race plays the built-in sounds.
TEST(GameSound, ReloadRefusesWhatIsNoBank) {
  TempDir dir;
  const fs::path path = dir / "adlib.ini";
  for (const Hostile kind : kHostileKinds) {
    SCOPED_TRACE(hostile_name(kind));
    sound::SfxBank bank = sound::SfxBank::defaults();
    bank.engine.volume = 40;
    std::error_code ec;
    // The round before left its hostile item at the path, and that must go before a good bank can
    // be saved there.
    fs::remove_all(path, ec);
    std::string error;
    ASSERT_TRUE(sound::save_sfx_bank(path, bank, error)) << error;
    // The lambda hands back one string with the volume before, the outcome and the last log line,
    // which is checked outside. No string at all means that the check didn't come to an end.
    const std::optional<std::string> said = in_child([&] {
      host::Machine machine{host::MachineConfig{}};
      Settings settings;
      settings.music = 0;
      GameSound sound(machine, settings, nullptr, nullptr, path);
      // A 40 here shows that the good bank was loaded first, so finding the built-in one later is
      // a change that the check made.
      const int before = sound.adlib.sfx.bank().engine.volume;
      // The size passed is one past the limit, the smallest that exceeds it.
      make_hostile(path, kind, sound::kSfxBankFileLimit + 1);
      // Capturing starts after the good bank was loaded, so the last line can only come from the
      // check.
      LogCapture log;
      sound.check_bank(GameSound::kBankCheckNs);
      const bool built_in = sound.adlib.sfx.bank() == sound::SfxBank::defaults();
      return std::to_string(before) + (built_in ? " then built-in: " : " then kept: ") +
             (log.lines().empty() ? std::string() : log.lines().back());
    });
    ASSERT_TRUE(said) << "blocked, or read without end";
    EXPECT_EQ(*said, "40 then built-in: WARN: AdLib sound bank " + path_to_utf8(path) + " couldn't be read (" +
                         hostile_reason(kind, "1 MB") + "): the built-in sounds play");
  }
}

TEST(GameSound, DrivingAidsReportTheThud) {
  TempDir dir;
  host::Machine machine{host::MachineConfig{}};
  const uint8_t fingerprint[6] = {0x2E, 0x80, 0x3E, 0x77, 0x92, 0x00};
  for (uint32_t i = 0; i < 6; ++i) machine.memory.write8(0x493CE + i, fingerprint[i]);
  machine.memory.write8(0x49307, 1);
  Settings settings;
  // Effects are off, yet the events below still arrive: they are noted whatever this setting says.
  settings.effects = 0;
  GameSound sound(machine, settings, nullptr, nullptr, dir / "adlib.ini");
  game::Driving driving(machine, {true, false}, driving_tuning());
  // Links the two objects, so that a landing told to driving shows up as a thud in the events of
  // sound. It has to come before the landing.
  connect_driving_aids(sound, driving);
  game::SoundEvents& events = sound.audio->events();
  std::vector<game::SoundEvent> got;

  // A hard landing that the aids report.
  driving.on_landing(60.0f);
  events.take(got);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sfx, game::Sfx::thud);

  // A nose drop between two frames: the frames' own test, unless the car flies or
  // has just landed.
  const auto frames = [&](bool airborne, bool landed) {
    // Both flags are set before the first frame and the pitch goes back to 0 on each call, so the
    // three calls below differ only in the flags.
    driving.airborne = airborne;
    driving.landed = landed;
    machine.memory.write8(game::kDataBase + 0x2D43, 200);  // speed
    machine.memory.write8(game::kDataBase + 0x2D3D, 0);    // pitch
    events.on_frame();
    // The pitch jumps from 0 to 20 between two frames at speed 200, which the frames' own test
    // takes for a nose drop.
    machine.memory.write8(game::kDataBase + 0x2D3D, 20);
    events.on_frame();
    // Clearing the list first makes its size count this call's events alone.
    got.clear();
    events.take(got);
    return got.size();
  };
  EXPECT_EQ(frames(false, false), 1u);
  // With either flag set the same drop gives nothing, which keeps one landing from making two
  // thuds, one from the aids and one from the frames.
  EXPECT_EQ(frames(true, false), 0u);
  EXPECT_EQ(frames(false, true), 0u);
}

}  // namespace
}  // namespace zolta::testing
