// zolta2026 with `--music pc98`: the PC-98 version on a FAT12 floppy image in the game
// folder (the stand-in driver as its ZOLTA.EXE), its title song heard in the WAV in place
// of the speaker's tune from the fake game's title cue to its stop cue; without the PC-98
// version the speaker's tune.
#include <gtest/gtest.h>

#include <cmath>

#include "sound/signal_analysis.h"
#include "support/display.h"
#include "support/files.h"
#include "support/process.h"
#include "support/program.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(ZOLTA_FIXTURE_DIR);

int tool(const std::vector<std::string>& argv, const fs::path& rc) {
  RunOptions options;
  options.env = {"MTOOLS_SKIP_CHECK=1", "MTOOLSRC=" + rc.string()};
  return run_process(argv, options).exit_code;
}

// A PC-98 2HD floppy (77 x 2 x 8 sectors of 1024 bytes) with ZOLTA.EXE and a picture.
void make_floppy(const fs::path& image, const fs::path& scratch) {
  fs::create_directories(scratch);
  write_text(scratch / "mtoolsrc", "");
  write_bytes(scratch / "TITLE.PIC", Bytes(2000, 0x5A));
  ASSERT_EQ(tool({"mkfs.fat", "-S", "1024", "-s", "1", "-f", "2", "-r", "192", "-R", "1", "-M", "0xFE", "-g", "2/8",
                  "-F", "12", "-C", image.string(), "1232", "--invariant"},
                 scratch / "mtoolsrc"),
            0);
  for (const char* name : {"TITLE.PIC"}) {
    ASSERT_EQ(tool({"mcopy", "-i", image.string(), (scratch / name).string(), "::/TITLE.PIC"}, scratch / "mtoolsrc"), 0);
  }
  ASSERT_EQ(tool({"mcopy", "-i", image.string(), (kFixtures / "pc98_exe_usual.exe").string(), "::/ZOLTA.EXE"},
                 scratch / "mtoolsrc"),
            0);
}

sound::test::Samples seconds_of(const Wav& wav, double from_s, double to_s) {
  sound::test::Samples s;
  for (auto i = static_cast<size_t>(from_s * 48000); i < std::min(wav.samples(), static_cast<size_t>(to_s * 48000)); ++i) {
    s.push_back(static_cast<float>(wav.sample(i)) / 32768.0f);
  }
  return s;
}

class ProgramPc98MusicTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_display(); }
};

TEST_F(ProgramPc98MusicTest, TitleSongFromTheCueUntilTheStopCue) {
  // The sound game's title code at C560 starts the speaker's title tune (440 Hz first)
  // at the title cue; C61B stops it at the stop cue.
  ProgramFolder folder{kFixtures / "SOUND_GAME.EXE"};
  fs::create_directories(folder.game / "PC98");
  const fs::path image = folder.game / "PC98" / "zolta98.hdm";
  make_floppy(image, folder.dir / "floppy");
  // The mailbox at data:0200h: the title cue at 0.5 s, its stop cue at 1.5 s.
  const ProgramResult run = run_program(folder,
                                        {"--game", folder.game.string(), "--no-launcher", "--effects", "speaker", "--music", "pc98", "--wav",
                                         "sound.wav", "--poke", "0.5:0200:C560", "--poke", "1.5:0200:C61B",
                                         "--quit-after", "2.5"},
                                        Video::x11);
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("PC-98 music: from " + (folder.game / "PC98").string()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("music: PC-98 FM"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("PC-98 FM music"), std::string::npos) << "not among the features to come: " << run.err;

  const Wav wav(folder.work / "sound.wav");
  ASSERT_TRUE(wav.header_ok());
  const sound::test::Samples before = seconds_of(wav, 0.1, 0.45);
  EXPECT_LT(sound::test::peak(before), 0.005) << "quiet before the cue";
  // The title song's first FM note: F-number 1040, block 5 (880 Hz), for 8 steps of two
  // timer B periods (36.9 ms each); a cue is taken up to a pass of the race loop late.
  const sound::test::Samples song = seconds_of(wav, 0.62, 0.8);
  const double fm = sound::test::goertzel_amplitude(song, 48000, 1040.0 * 16 * (3993600.0 / 72) / 1048576.0);
  const double off = sound::test::goertzel_amplitude(song, 48000, 700.0);
  const double speaker = sound::test::goertzel_amplitude(song, 48000, 1193182.0 / 2712);
  EXPECT_GT(fm, 0.01);
  EXPECT_GT(fm, 10 * off);
  EXPECT_GT(fm, 10 * speaker) << "no speaker tune";
  EXPECT_GT(sound::test::rms(seconds_of(wav, 0.7, 1.4)), 0.01) << "the song goes on";
  EXPECT_LT(sound::test::rms(seconds_of(wav, 1.8, 2.4)), 0.002) << "silence after the stop cue";
}

TEST_F(ProgramPc98MusicTest, WithoutThePc98VersionTheSpeakerPlaysTheTune) {
  ProgramFolder folder{kFixtures / "SOUND_GAME.EXE"};
  // The sound game's title tune through its own player at 0.5 s: 10 ticks of 440 Hz first.
  const ProgramResult run = run_program(folder,
                                        {"--game", folder.game.string(), "--no-launcher", "--effects", "speaker", "--music", "pc98", "--wav",
                                         "sound.wav", "--pc", "286", "--poke", "0.4:0202:9304", "--poke",
                                         "0.5:0200:2030", "--quit-after", "1.5"},
                                        Video::x11);
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("PC-98 music: the PC-98 version isn't in the game folder"), std::string::npos) << run.err;
  const Wav wav(folder.work / "sound.wav");
  ASSERT_TRUE(wav.header_ok());
  const sound::test::Samples tune = seconds_of(wav, 0.5, 1.4);
  EXPECT_GT(sound::test::rms(tune), 0.01);
  const double hz = 1193182.0 / 2712;
  EXPECT_GT(sound::test::goertzel_amplitude(tune, 48000, hz), 3 * sound::test::goertzel_amplitude(tune, 48000, 700.0));
}

}  // namespace
}  // namespace zolta::testing
