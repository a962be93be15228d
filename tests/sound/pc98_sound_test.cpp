#include "sound/pc98_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "assets/pc98_files.h"
#include "sound/pc98_kit.h"
#include "sound/signal_analysis.h"
#include "support/temp_dir.h"

namespace zolta::sound {
namespace {

using test::at_driver;
using test::pc98_exe;
using test::put_word;

constexpr int kRate = 48000;
// The error texts are compared whole, so a reworded message in the library has to be changed here
// too.
constexpr const char* kNoDriver = "ZOLTA.EXE has no PC-98 FM driver (the PC-98 version 1.02J is needed)";
constexpr const char* kDamaged = "ZOLTA.EXE's FM song list is damaged";
constexpr const char* kStalled = "the PC-98 FM driver stopped responding";

// Builds a player from the usual executable. A value-returning function can't use gtest's ASSERT
// macros, so a failed create() is recorded here with its error text.
std::unique_ptr<Pc98Sound> make(int rate = kRate) {
  std::string error;
  auto sound = Pc98Sound::create(pc98_exe("usual"), rate, error);
  EXPECT_TRUE(sound) << error;
  return sound;
}

// Native chip samples for one output sample. At four clocks of 3993600 Hz a native sample, this is
// 998400 / 48000 = 20.8.
double ratio() { return FmChip::native_rate_of(FmChip::Type::YM2203) / static_cast<double>(kRate); }

// Native samples between two timer B interrupts at a setting: 16 x 72 x (256 - B)
// chip clocks, 4 clocks a native sample.
double timer_b_native(int setting) { return 288.0 * (256 - setting); }

// A paragraph is 16 bytes: the driver at 2000h starts on one, the same driver at 2008h lies eight
// bytes past one and must be refused.
TEST(Pc98Sound, FindsTheDriverOnItsParagraphOnly) {
  struct Case {
    const char* variant;
    bool found;
  };
  for (const Case& c : {Case{"usual", true}, Case{"moved", true}, Case{"offgrid", false}}) {
    std::string error;
    auto sound = Pc98Sound::create(pc98_exe(c.variant), kRate, error);
    EXPECT_EQ(sound != nullptr, c.found) << c.variant << ": " << error;
    if (!c.found) {
      EXPECT_EQ(error, kNoDriver);
    }
  }
  // find_driver() takes the load image, so the 32-byte EXE header is cut off first and the result
  // is an offset in the image, not in the file.
  const std::vector<uint8_t> moved = pc98_exe("moved");
  EXPECT_EQ(Pc98Sound::find_driver(std::span(moved).subspan(32)), 0x2000u);
}

TEST(Pc98Sound, CreateErrors) {
  using Patch = std::function<void(std::vector<uint8_t>&)>;
  // Takes a plain file offset, whereas word_at below takes a driver offset and adds the header and
  // the driver's place itself.
  auto byte_at = [](size_t at, uint8_t v) { return Patch([at, v](std::vector<uint8_t>& b) { b[at] = v; }); };
  auto word_at = [](uint32_t off, uint16_t v) {
    return Patch([off, v](std::vector<uint8_t>& b) { put_word(b, at_driver(off), v); });
  };
  struct Case {
    const char* what;
    int rate;
    Patch patch;
    std::string error;
  };
  const std::string no_start = "the PC-98 FM driver didn't start";
  // The four song records start at 2B4h, are 900 bytes long up to the last, and must end exactly
  // at 11B1h, where the init code begins. The bad values sit just over a limit: a fourth word of
  // 877 plus 24 is 901, one past 900, and the shortened last record ends at 11B0h. The word FEEBh
  // is stored low byte first as EB FE, an x86 jump to itself, so init runs until its budget ends.
  const std::vector<Case> cases = {
      {"rate 7999", 7999, nullptr, "unsupported output rate"},
      {"rate 384001", 384001, nullptr, "unsupported output rate"},
      {"31 bytes", kRate, [](std::vector<uint8_t>& b) { b.resize(31); }, "ZOLTA.EXE isn't an EXE file"},
      {"no MZ", kRate, byte_at(1, 'Y'), "ZOLTA.EXE isn't an EXE file"},
      {"header past the end", kRate, [](std::vector<uint8_t>& b) { put_word(b, 8, 0xFFFF); }, "ZOLTA.EXE is truncated"},
      {"init pattern", kRate, byte_at(at_driver(0x11B1 + 8), 0xC1), kNoDriver},
      {"command pattern", kRate, byte_at(at_driver(0x1292 + 13), 0x01), kNoDriver},
      {"timer pattern", kRate, byte_at(at_driver(0x1671), 0xFA), kNoDriver},
      {"track end pattern", kRate, byte_at(at_driver(0x1890 + 8), 0x68), kNoDriver},
      {"busy wait pattern", kRate, byte_at(at_driver(0x1C9D + 7), 0xCB), kNoDriver},
      {"a record shorter than 32", kRate, word_at(0x2B4, 31), kDamaged},
      {"second word not below the length", kRate, word_at(0x2B4 + 2, 900), kDamaged},
      {"third word not below the length", kRate, word_at(0x2B4 + 900 + 4, 900), kDamaged},
      {"fourth word + 24 past the length", kRate, word_at(0x2B4 + 6, 900 - 23), kDamaged},
      {"last record short of 11B1h", kRate, word_at(0x2B4 + 2700, 0x11B1 - 0x2B4 - 2700 - 1), kDamaged},
      {"an early record reaching 11B1h", kRate, word_at(0x2B4, 0x11B1 - 0x2B4), kDamaged},
      {"init leaves 02B1h at 0", kRate, byte_at(at_driver(0x11BE), 0), no_start},
      {"init never returns", kRate, word_at(0x11BA, 0xFEEB), no_start + ": " + kStalled},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one patch can't cause the next case's error.
    std::vector<uint8_t> exe = pc98_exe("usual");
    if (c.patch) c.patch(exe);
    std::string error;
    EXPECT_EQ(Pc98Sound::create(exe, c.rate, error), nullptr) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  std::string error;
  EXPECT_EQ(Pc98Sound::create(assets::Pc98Files{}, kRate, error), nullptr);
  EXPECT_EQ(error, "no ZOLTA.EXE in the PC-98 files");
}

TEST(Pc98Sound, PlaysTheDriversFmAndSsgNotes) {
  auto sound = make();
  sound->play(Pc98Song::title);
  EXPECT_TRUE(sound->playing());
  const test::Samples all = test::render(*sound, kRate / 5);
  // After the first step, before the next note (the SSG's comes after six steps of
  // two timer B periods, 221 ms).
  const test::Samples s = test::slice(all, kRate / 20, kRate / 5);
  // FM: F-number 1040 in block 5 is 1040 x 2^4 x (3993600 / 72) / 2^20 Hz (880 Hz);
  // SSG: tone period 125 on the chip's SSG clock of 3993600 / 2, divided by 16 (998.4 Hz).
  const double fm_hz = 1040.0 * 16 * (3993600.0 / 72) / 1048576.0;
  const double ssg_hz = 3993600.0 / 2 / 16 / 125;
  const double fm = test::goertzel_amplitude(s, kRate, fm_hz);
  const double ssg = test::goertzel_amplitude(s, kRate, ssg_hz);
  const double off = test::goertzel_amplitude(s, kRate, 700.0);
  // A tone generator clocked at half the rate would sound here, at 499.2 Hz, so this pins the
  // SSG's clock divider.
  const double octave_low = test::goertzel_amplitude(s, kRate, ssg_hz / 2);
  EXPECT_GT(fm, 0.01);
  EXPECT_GT(ssg, 0.01);
  EXPECT_GT(fm, 20 * off);
  EXPECT_GT(ssg, 20 * off);
  EXPECT_GT(ssg, 20 * octave_low);
}

// Renders one sample at a time, so the register change is dated to a single output sample. One
// period at C0h is 18432 native samples, or about 886 output samples: the title's 17th interrupt
// comes near 15065, the winner's 4th near 886 + 3 x 1772 = 6203.
TEST(Pc98Sound, StepsWhenTimerBSays) {
  struct Case {
    Pc98Song song;
    int timer_b;
    int interrupt;  // the interrupt whose step writes the second note
    uint8_t block;  // its register A4h value
  };
  for (const Case& c : {Case{Pc98Song::title, 0xC0, 17, 0x24}, Case{Pc98Song::winner, 0x80, 4, 0x2C}}) {
    auto sound = make();
    sound->play(c.song);
    int changed_at = -1;
    float sample = 0;
    for (int i = 0; i < kRate * 2 && changed_at < 0; ++i) {
      sound->render(&sample, 1);
      if (sound->machine().shadow[0xA4] == c.block) changed_at = i;
    }
    // The timer was loaded with C0h at the start; a new setting counts from its next period.
    const double expected = (timer_b_native(0xC0) + (c.interrupt - 1) * timer_b_native(c.timer_b)) / ratio();
    // The tolerance is 256 native samples, about 12 output samples, plus 2 for rounding.
    EXPECT_NEAR(changed_at, expected, 256 / ratio() + 2) << pc98_song_name(c.song);
  }
}

TEST(Pc98Sound, LoopsCountsTheSlowestTrack) {
  struct Case {
    Pc98Song song;
    int steps_per_interrupt;
    int first_step;  // the step at which the longest track has played once
    int length;      // its length in steps
  };
  // The title's step 17 begins at interrupt 16 x 2 + 1 = 33, the loser's step 7 at interrupt 7.
  // Later loops are a full length apart, without that first interrupt.
  for (const Case& c : {Case{Pc98Song::loser, 1, 7, 6}, Case{Pc98Song::title, 2, 17, 16}}) {
    auto sound = make();
    sound->play(c.song);
    std::vector<int> reached;
    float sample = 0;
    for (int i = 0; i < kRate * 4 && reached.size() < 2; ++i) {
      sound->render(&sample, 1);
      if (sound->loops() > static_cast<int>(reached.size())) reached.push_back(i);
    }
    ASSERT_EQ(reached.size(), 2u) << pc98_song_name(c.song);
    const double per_step = c.steps_per_interrupt * timer_b_native(0xC0) / ratio();
    const double first_interrupt = (c.first_step - 1) * c.steps_per_interrupt + 1;
    EXPECT_NEAR(reached[0], first_interrupt * timer_b_native(0xC0) / ratio(), 256 / ratio() + 2);
    EXPECT_NEAR(reached[1] - reached[0], c.length * per_step, 256 / ratio() + 2);
  }
}

TEST(Pc98Sound, PlayIgnoresSongsOutsideOneToFour) {
  auto sound = make();
  for (int n : {0, 5}) {
    sound->play(static_cast<Pc98Song>(n));
    EXPECT_FALSE(sound->current());
    EXPECT_FALSE(sound->playing());
    EXPECT_STREQ(pc98_song_name(static_cast<Pc98Song>(n)), "?");
  }
  EXPECT_TRUE(sound->start(game::Sfx::win_tune));
  EXPECT_EQ(sound->current(), Pc98Song::winner);
  // A sound with no song of its own is turned down and leaves the winner's song playing, as does a
  // stop for a different tune.
  EXPECT_FALSE(sound->start(game::Sfx::crash));
  sound->stop(game::Sfx::title_tune);
  EXPECT_TRUE(sound->playing());
  sound->stop(game::Sfx::win_tune);
  EXPECT_FALSE(sound->playing());
  EXPECT_FALSE(sound->current());
}

TEST(Pc98Sound, FadeOutEndsTheSongAfterItsSamples) {
  auto sound = make();
  sound->play(Pc98Song::title);
  test::render(*sound, 100);
  // Half a second is 24000 samples: 12000 bring the volume to one half, 11999 more leave it just
  // above zero, and the last one ends the song.
  sound->fade_out(0.5);
  test::render(*sound, 12000);
  EXPECT_NEAR(sound->volume(), 0.5, 1e-3);
  test::render(*sound, 11999);
  EXPECT_TRUE(sound->playing());
  EXPECT_GT(sound->volume(), 0.0f);
  test::render(*sound, 1);
  EXPECT_FALSE(sound->playing());
  EXPECT_FALSE(sound->current());
  EXPECT_EQ(sound->loops(), 0);
}

TEST(Pc98Sound, DcBlockerDecaysNearTenHertz) {
  auto sound = make();
  sound->machine().dc_out = 1.0f;  // a step left in the filter, silence coming in
  const test::Samples s = test::render(*sound, kRate / 10);
  // The filter keeps this share of its output at each sample: 1 - 2 pi x 10 / 48000, about
  // 0.99869. Sample i is therefore r to the power i + 1, which gives about 0.533 at sample 480 and
  // 0.002 at 4799.
  const double r = 1.0 - 62.8318530717958 / kRate;
  for (size_t i : {size_t{0}, size_t{480}, size_t{4799}}) EXPECT_NEAR(s[i], std::pow(r, i + 1), 1e-4) << i;
}

TEST(Pc98Sound, EscapesAndInterruptsStayInsideTheSmallMachine) {
  testing::TempDir tmp;
  const std::filesystem::path was = std::filesystem::current_path();
  // The working folder is moved to an empty one, so a file that the escape code managed to create
  // on the host would show up there. It is put back before the checks.
  std::filesystem::current_path(tmp.path());
  auto sound = make();
  EXPECT_TRUE(sound->call(0x0700, 0));
  std::filesystem::current_path(was);
  // The marker shows that the driver ran on past the escape command; without it, the missing files
  // would prove nothing.
  EXPECT_EQ(sound->machine().memory.data[Pc98Sound::kDriverLinear + test::kMarker], 1);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "PC98ESC.TXT"));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "pc98esc.txt"));
}

TEST(Pc98Sound, ADriverSpendingItsBudgetAtEveryInterruptFailsIntoSilence) {
  auto sound = make();
  ASSERT_TRUE(sound->call(0x0806, 0));  // about 3 million cycles per interrupt
  sound->play(Pc98Song::title);
  // At C0h the interrupts come near samples 886, 1772 and 2658: these 1000 samples hold one, the
  // next 2000 hold two more.
  test::render(*sound, 1000);  // the first interrupt fits in the starting allowance
  EXPECT_FALSE(sound->failed());
  test::render(*sound, 2000);
  EXPECT_TRUE(sound->failed());
  EXPECT_EQ(sound->error(), kStalled);
  EXPECT_FALSE(sound->playing());
  const test::Samples tail = test::render(*sound, kRate);
  // Only the second half second is measured, which gives what is left in the output filter time to
  // die away.
  EXPECT_LT(test::peak(test::slice(tail, kRate / 2, kRate)), 1e-3);
}

}  // namespace
}  // namespace zolta::sound
