// zolta2026 on a fake game that plays its title tune, a crash and a plain beep through
// stand-ins of the game's sound code: `--effects off` and `--music off` heard in the
// WAV recording window by window, "adlib.ini" reloaded when it changes mid-race, the
// countdown beep heard once, and a build of the game the program doesn't know heard
// through its own speaker.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

#include "assets/paths.h"
#include "mac_game_files.h"
#include "sound/sfx_bank.h"
#include "sound/sfx_bank_file.h"
#include "support/display.h"
#include "support/files.h"
#include "support/hostile_files.h"
#include "support/program.h"
#include "support/wav_measure.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSoundGame = fs::path(ZOLTA_FIXTURE_DIR) / "SOUND_GAME.EXE";
const fs::path kOtherBuild = fs::path(ZOLTA_FIXTURE_DIR) / "OTHER_BUILD_GAME.EXE";

class ProgramSoundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_display(); }

  ProgramFolder folder{kSoundGame};
};

// The mailbox of the fake game: data:0200h the routine to call, 0202h its AX. The
// title tune at 0.5 s (55 ticks, 0.76 s), a crash at 1.6 s (1500 noise pulses, about
// half a second at 12 MHz), a 1000 Hz beep straight on the speaker at 2.5 s (20 ticks).
const std::vector<std::string> kScript = {"--pc",    "286",           "--poke", "0.4:0202:9304", "--poke",
                                          "0.5:0200:2030", "--poke", "1.6:0200:2000", "--poke", "2.5:0200:A000",
                                          "--quit-after", "3"};

// What a stretch of the recording holds, in 50 ms windows: how many are loud, and
// whether one of them is a steady tone of `hz`. A call of the mailbox happens up to a
// pass of the race loop after its poke, so the stretches are generous.
struct Stretch {
  int loud = 0;
  bool tone = false;
};

Stretch listen(const Wav& wav, double from_s, double to_s, double hz) {
  Stretch s;
  for (double t = from_s; t + 0.05 <= to_s; t += 0.05) {
    if (rms(wav, t, t + 0.05) > 300) ++s.loud;
    if (std::fabs(tone_hz(wav, t, t + 0.05) - hz) < hz * 0.01) s.tone = true;
  }
  return s;
}

TEST_F(ProgramSoundTest, EffectsOffAndMusicOffInTheRecording) {
  struct Case {
    const char* option;
    const char* log;
    bool tune, crash;
  };
  for (const Case c : {Case{"--effects", "Sound effects: off; music: original", true, false},
                       Case{"--music", "Sound effects: PC speaker; music: off", false, true}}) {
    SCOPED_TRACE(c.option);
    std::vector<std::string> args = {"--game", folder.game.string(), "--no-launcher", c.option, "off",
                                     "--wav",  "sound.wav"};
    if (std::string(c.option) == "--music") args.insert(args.end(), {"--effects", "speaker"});
    args.insert(args.end(), kScript.begin(), kScript.end());
    const ProgramResult run = run_program(folder, args, Video::x11);
    ASSERT_FALSE(run.timed_out) << run.err;
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find(c.log), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("sound effects off"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("music off"), std::string::npos) << run.err;

    const Wav wav(folder.work / "sound.wav");
    ASSERT_TRUE(wav.header_ok());
    EXPECT_LT(rms(wav, 0.1, 0.45), 30) << "quiet before the tune";
    // Where a sound is shut, at most the speaker's own fading edge is heard as it
    // opens again after the sound.
    const Stretch tune = listen(wav, 0.5, 1.6, 1193182.0 / 2712);  // 0.76 s, first note 440 Hz
    const Stretch crash = listen(wav, 1.6, 2.5, 0);                // about 0.55 s of noise
    const Stretch beep = listen(wav, 2.5, 3.0, 1193182.0 / 1193);  // 0.27 s at 1000 Hz
    if (c.tune) {
      EXPECT_GE(tune.loud, 12);
      EXPECT_TRUE(tune.tone);
    } else {
      EXPECT_LE(tune.loud, 2);
    }
    if (c.crash) EXPECT_GE(crash.loud, 8);
    else EXPECT_LE(crash.loud, 2);
    EXPECT_GE(beep.loud, 4) << "the plain beep is the speaker's own";
    EXPECT_TRUE(beep.tone);
  }
}

TEST_F(ProgramSoundTest, BankReloadsWhenItsFileChanges) {
  const fs::path bank = folder.home / "ZOLTA2026" / "config" / "adlib.ini";
  fs::create_directories(bank.parent_path());
  write_text(bank, "[engine]\n");
  // Once the first load is logged, the file is saved again with a new time.
  std::atomic<bool> rewritten = false;
  std::thread editor([&] {
    for (int i = 0; i < 1500 && !rewritten; ++i) {
      if (read_text(folder.dir / "stderr.txt").find("AdLib sound bank:") != std::string::npos) {
        // Saved as the editor saves it: whole, by a rename, with its new time already set.
        const fs::path saved = bank.string() + ".new";
        write_text(saved, "[skid]\nvolume = 50\n");
        fs::last_write_time(saved, fs::last_write_time(bank) + std::chrono::seconds(5));
        fs::rename(saved, bank);
        rewritten = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const ProgramResult run = run_program(
      folder, {"--game", folder.game.string(), "--no-launcher", "--music", "off", "--mute", "--quit-after", "4"},
      Video::x11);
  rewritten = true;
  editor.join();
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string line = "AdLib sound bank: " + path_to_utf8(bank);
  size_t count = 0;
  for (size_t at = run.err.find(line); at != std::string::npos; at = run.err.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 2u) << run.err;
  EXPECT_NE(run.err.find("Sound effects: AdLib; music: off (not played)"), std::string::npos) << run.err;
}

// A bank that can't be read (a folder, a FIFO, a link to /dev/zero, a file far too
// large), and one of random bytes, are said once in the log as the race's sound loads
// them, and the race goes on.
TEST_F(ProgramSoundTest, BankProblemsAreLogged) {
  const fs::path bank = folder.home / "ZOLTA2026" / "config" / "adlib.ini";
  const std::string path = path_to_utf8(bank);
  std::mt19937 random(2026);
  std::string junk(4000, '\0');
  for (char& c : junk) c = static_cast<char>(random() & 0xFF);
  std::vector<sound::SfxBank::Problem> problems;
  sound::SfxBank::parse(junk, &problems);
  ASSERT_GT(problems.size(), 10u);

  struct Case {
    const char* name;
    std::function<void()> make;
    std::vector<std::string> said;
  };
  const auto refused = [&](Hostile kind) {
    return Case{hostile_name(kind), [&bank, kind] { make_hostile(bank, kind, sound::kSfxBankFileLimit + 1); },
                {"AdLib sound bank " + path + " couldn't be read (" + hostile_reason(kind, "1 MB") +
                 "): the built-in sounds play"}};
  };
  const std::vector<Case> cases = {
      refused(Hostile::folder),
      refused(Hostile::fifo),
      refused(Hostile::dev_zero),
      refused(Hostile::oversized),
      {"random bytes", [&] { write_text(bank, junk); },
       {"AdLib sound bank: " + path,
        "AdLib sound bank, line " + std::to_string(problems[0].line) + ": " + problems[0].text,
        "AdLib sound bank, line " + std::to_string(problems[9].line) + ": " + problems[9].text,
        "AdLib sound bank, " + std::to_string(problems.size() - 10) + " more lines not understood"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(bank);
    fs::create_directories(bank.parent_path());
    c.make();
    const ProgramResult run = run_program(
        folder, {"--game", folder.game.string(), "--no-launcher", "--music", "off", "--mute", "--quit-after", "1.5"},
        Video::x11);
    ASSERT_FALSE(run.timed_out) << run.err;
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const std::string& line : c.said) {
      const size_t at = run.err.find(line);
      EXPECT_NE(at, std::string::npos) << line << "\n" << run.err;
      EXPECT_EQ(run.err.find(line, at + 1), std::string::npos) << "said twice: " << line;
    }
  }
}

// crash_rail through the fake game's wall caller (CS:7EC5) at `at_s`: a clean tone of
// `hz` for its 0.7 s with no speaker noise in it, then only the release.
void expect_rail_tone(const Wav& wav, double at_s, double hz) {
  const double start = onset_s(wav, at_s);
  ASSERT_GT(start, 0) << "nothing heard after " << at_s << " s";
  EXPECT_LT(start - at_s, 0.3);  // the poke lands with the pass that reaches its time: up to 250 ms later
  const double level = rms(wav, start + 0.05, start + 0.65);
  for (double t = start + 0.05; t + 0.05 <= start + 0.65; t += 0.05) {
    EXPECT_NEAR(fundamental_hz(wav, t, t + 0.05), hz, hz * 0.01) << "at " << t << " s";
    EXPECT_GT(rms(wav, t, t + 0.05), level * 0.5) << "at " << t << " s";
  }
  EXPECT_LT(rms(wav, start + 0.8, start + 0.9), level * 0.5) << "released after 0.7 s";
}

TEST_F(ProgramSoundTest, AdlibEffectsPlayTheBankInstrument) {
  const ProgramResult run = run_program(folder,
                                        {"--game", folder.game.string(), "--no-launcher", "--effects", "adlib",
                                         "--music", "off", "--wav", "sound.wav", "--pc", "286", "--poke",
                                         "0.5:0200:7EC5", "--quit-after", "2.2"},
                                        Video::x11);
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("Sound effects: AdLib; music: off"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("AdLib sound effects"), std::string::npos) << "no longer to come: " << run.err;
  const Wav wav(folder.work / "sound.wav");
  ASSERT_TRUE(wav.header_ok());
  EXPECT_LT(rms(wav, 0.1, 0.45), 30) << "quiet before the crash";
  expect_rail_tone(wav, 0.5, 220);
}

TEST_F(ProgramSoundTest, AdlibBankEditedBetweenTwoSounds) {
  const fs::path bank = folder.home / "ZOLTA2026" / "config" / "adlib.ini";
  fs::create_directories(bank.parent_path());
  // A plain sine for the crash, so that only its pitch changes.
  const std::string sine = "[crash_rail]\nmod.level = 63\nfeedback = 0\ncar.multiple = 1\n";
  write_text(bank, sine + "hz = 330\n");
  // A second and a half after the first load, between the two crashes, the bank
  // is saved with a new pitch.
  std::atomic<bool> done = false;
  std::thread editor([&] {
    for (int i = 0; i < 1500 && !done; ++i) {
      if (read_text(folder.dir / "stderr.txt").find("AdLib sound bank:") != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const fs::path saved = bank.string() + ".new";
        write_text(saved, sine + "hz = 440\n");
        fs::last_write_time(saved, fs::last_write_time(bank) + std::chrono::seconds(5));
        fs::rename(saved, bank);
        done = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const ProgramResult run = run_program(folder,
                                        {"--game", folder.game.string(), "--no-launcher", "--music", "off", "--wav",
                                         "sound.wav", "--pc", "286", "--poke", "0.3:0200:7EC5", "--poke",
                                         "4:0200:7EC5", "--quit-after", "5.5"},
                                        Video::x11);
  done = true;
  editor.join();
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Wav wav(folder.work / "sound.wav");
  ASSERT_TRUE(wav.header_ok());
  expect_rail_tone(wav, 0.3, 330);
  expect_rail_tone(wav, 4, 440);
}

// A countdown step (CS:2060: the countdown at CS:BB00 with the value 1, then the beep
// through the sequence player at CS:95AD) with AdLib effects: the bank's beep, a
// 1500 Hz sine for 0.3 s, is all that is heard; the speaker's own beep (466 Hz for
// 82 ms) stays shut, and no second beep follows.
TEST_F(ProgramSoundTest, CountdownBeepIsHeardOnce) {
  const fs::path bank = folder.home / "ZOLTA2026" / "config" / "adlib.ini";
  fs::create_directories(bank.parent_path());
  write_text(bank,
             "[countdown_beep]\npitch = fixed\nhz = 1500\ntime_ms = 300\nmod.level = 63\nfeedback = 0\n"
             "car.multiple = 1\n");
  const ProgramResult run = run_program(folder,
                                        {"--game", folder.game.string(), "--no-launcher", "--effects", "adlib",
                                         "--music", "off", "--wav", "sound.wav", "--pc", "286", "--poke",
                                         "0.3:2AD8:0001", "--poke", "0.5:0200:2060", "--quit-after", "1.5"},
                                        Video::x11);
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Wav wav(folder.work / "sound.wav");
  ASSERT_TRUE(wav.header_ok());
  EXPECT_LT(rms(wav, 0.1, 0.45), 30) << "quiet before the countdown";
  const double start = onset_s(wav, 0.45);
  ASSERT_GT(start, 0) << "no beep";
  EXPECT_LT(start - 0.5, 0.3);
  for (double t = start + 0.01; t + 0.04 <= start + 0.28; t += 0.04) {
    EXPECT_NEAR(fundamental_hz(wav, t, t + 0.04), 1500, 15) << "at " << t << " s";
  }
  EXPECT_LT(rms(wav, start + 0.45, wav.seconds()), 30) << "one beep, and then quiet";
}

// A ZOLTA.EXE whose sound code isn't the supported build's: its sound switch can't
// be read and its calls aren't recognised, so whatever the effects setting says, its
// speaker is heard as it is: the plain 1000 Hz beep at 0.5 s for 20 ticks.
TEST_F(ProgramSoundTest, AnUnknownBuildIsHeardThroughItsSpeaker) {
  const ProgramFolder other{kOtherBuild};
  for (const char* effects : {"adlib", "off"}) {
    SCOPED_TRACE(effects);
    const ProgramResult run = run_program(other,
                                          {"--game", other.game.string(), "--no-launcher", "--effects", effects,
                                           "--wav", "sound.wav", "--pc", "286", "--poke", "0.5:0200:A000",
                                           "--quit-after", "1.3"},
                                          Video::x11);
    ASSERT_FALSE(run.timed_out) << run.err;
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Wav wav(other.work / "sound.wav");
    ASSERT_TRUE(wav.header_ok());
    EXPECT_LT(rms(wav, 0.1, 0.45), 30) << "quiet before the beep";
    const Stretch beep = listen(wav, 0.5, 1.3, 1193182.0 / 1193);
    EXPECT_GE(beep.loud, 4);
    EXPECT_TRUE(beep.tone);
  }
}

TEST_F(ProgramSoundTest, MacEffectsPlayTheRecordings) {
  test_mac::write_file(folder.game / "Mac" / "ZOLTA!.Data.bin", mac_data_macbinary(true));
  // A car crash (CS:7F79) at 0.3 s; at 1.6 s the race with the engine at idle.
  const ProgramResult run = run_program(folder,
                                        {"--game", folder.game.string(), "--no-launcher", "--effects", "mac",
                                         "--music", "off", "--wav", "sound.wav", "--pc", "286", "--poke",
                                         "0.3:0200:7F79", "--poke", "1.6:0200:2040", "--quit-after", "3"},
                                        Video::x11);
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("Sound effects: Macintosh; music: off"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Mac sound: 2 sounds from "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Macintosh sound effects"), std::string::npos) << "no longer to come: " << run.err;
  const Wav wav(folder.work / "sound.wav");
  ASSERT_TRUE(wav.header_ok());

  // The 500 Hz crash recording at its own pitch for 0.9975 s, then a 10 ms fade.
  const double start = onset_s(wav, 0.3);
  ASSERT_GT(start, 0);
  EXPECT_LT(start - 0.3, 0.15);
  const double level = rms(wav, start + 0.05, start + 0.95);
  EXPECT_GT(level, 5000);
  for (double t = start + 0.05; t + 0.1 <= start + 0.98; t += 0.1) {
    EXPECT_NEAR(tone_hz(wav, t, t + 0.1), 500, 5) << "at " << t << " s";
    EXPECT_GT(rms(wav, t, t + 0.1), level * 0.8) << "at " << t << " s";
  }
  EXPECT_LT(rms(wav, start + 1.02, 1.55), 30) << "over after 0.9975 s";

  // The 1 kHz engine recording at the idle rate of 4584.3 Hz: about 412 Hz.
  const double engine = onset_s(wav, 1.55);
  ASSERT_GT(engine, 0);
  EXPECT_NEAR(tone_hz(wav, engine + 0.1, engine + 1.0), 1000 * 4584.295 / 11127.272727272728, 3);
  EXPECT_GT(rms(wav, engine + 0.1, engine + 1.0), 5000);
}

}  // namespace
}  // namespace zolta::testing
