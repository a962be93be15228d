// The race's game sound: the mixer's sources for each setting, when there is one at
// all with its log line, and the AdLib bank loaded, reloaded on a new file time only.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/game_sound.h"
#include "assets/paths.h"
#include "host/machine.h"
#include "sound/sfx_bank_file.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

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
    const auto sound = make_game_sound(machine, settings, c.audio_open, dir / "adlib.ini");
    EXPECT_EQ(sound != nullptr, c.made) << c.log;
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
  EXPECT_EQ(sound.bank, sound::SfxBank::defaults());
  EXPECT_EQ(log.count("AdLib sound bank:"), 0u);
  sound.check_bank(0);
  EXPECT_EQ(log.count("AdLib sound bank:"), 0u);

  // A file that appears is read at the next check, not before.
  sound::SfxBank bank = sound::SfxBank::defaults();
  bank.engine.volume = 40;
  std::string error;
  ASSERT_TRUE(sound::save_sfx_bank(path, bank, error)) << error;
  sound.check_bank(GameSound::kBankCheckNs - 1);
  EXPECT_EQ(log.count("AdLib sound bank:"), 0u);
  sound.check_bank(GameSound::kBankCheckNs);
  EXPECT_EQ(log.count("AdLib sound bank: " + path_to_utf8(path)), 1u);
  EXPECT_EQ(sound.bank.engine.volume, 40);

  // The same time again: nothing; a new time: read again.
  sound.check_bank(3 * GameSound::kBankCheckNs);
  EXPECT_EQ(log.count("AdLib sound bank:"), 1u);
  bank.engine.volume = 70;
  ASSERT_TRUE(sound::save_sfx_bank(path, bank, error)) << error;
  fs::last_write_time(path, sound.bank_time + std::chrono::seconds(3));
  sound.check_bank(4 * GameSound::kBankCheckNs);
  EXPECT_EQ(log.count("AdLib sound bank:"), 2u);
  EXPECT_EQ(sound.bank.engine.volume, 70);

  // Deleted: its time can't be read, so nothing is reloaded and the bank stays.
  fs::remove(path);
  sound.check_bank(6 * GameSound::kBankCheckNs);
  EXPECT_EQ(log.count("AdLib sound bank:"), 2u);
  EXPECT_EQ(sound.bank.engine.volume, 70);
}

}  // namespace
}  // namespace zolta::testing
