// The AdLib sound bank: built-in values, the "adlib.ini" text both ways, limits,
// reported lines, and saving the file by replacing it whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "game/sfx.h"
#include "sound/sfx_bank.h"
#include "sound/sfx_bank_file.h"
#include "support/files.h"
#include "support/hostile_files.h"
#include "support/temp_dir.h"

namespace zolta::sound {
namespace {

using Pitch = SfxVoice::Pitch;

// Spot-checks the built-in values, so a change to a default has to be made here as well. The last
// check compares addresses: an unknown name, the empty one and the two section names "engine" and
// "fallback" must return the bank's own fallback object, not a copy of it.
TEST(SfxBank, BuiltInBank) {
  const SfxBank bank = SfxBank::defaults();
  // Every named sound but the engine has its own entry, and nothing else does.
  ASSERT_EQ(bank.sounds.size(), 21u);
  // Counting from 1 leaves out the engine, whose voice is held in bank.engine and not in the
  // sounds.
  for (int i = 1; i < game::kSfxCount; ++i) EXPECT_EQ(bank.sounds.count(game::kNames[i]), 1u) << game::kNames[i];

  EXPECT_EQ(bank.engine.volume, 70);
  EXPECT_EQ(bank.engine.patch.feedback, 6);
  EXPECT_EQ(bank.engine.patch.mod.level, 10);
  EXPECT_EQ(bank.engine.patch.car.release, 8);
  EXPECT_EQ(bank.fallback.patch.mod.level, 22);

  const SfxVoice& crash = bank.sound("crash");
  EXPECT_EQ(crash.pitch, Pitch::sweep);
  EXPECT_EQ(crash.hz, 140.0f);
  EXPECT_EQ(crash.to_hz, 45.0f);
  EXPECT_EQ(crash.time_ms, 500.0f);
  EXPECT_EQ(crash.patch.mod.multiple, 15);
  EXPECT_FALSE(crash.patch.mod.sustained);
  EXPECT_EQ(crash.patch.car.sustain, 6);

  const SfxVoice& skid = bank.sound("skid");
  EXPECT_TRUE(skid.patch.mod.vibrato && !skid.patch.mod.tremolo);
  EXPECT_TRUE(skid.patch.car.vibrato && skid.patch.car.tremolo && skid.patch.car.sustained);
  EXPECT_TRUE(bank.sound("horn").patch.additive);
  EXPECT_EQ(bank.sound("horn").patch.car.wave, 2);
  EXPECT_EQ(bank.sound("helicopter").patch.mod.wave, 1);
  EXPECT_EQ(bank.sound("helicopter").hz, 13.0f);
  EXPECT_TRUE(bank.sound("title_tune").retrigger);
  EXPECT_EQ(bank.sound("intro_logo").patch.mod.multiple, 11);

  // Anything without an entry of its own plays the fallback.
  for (const char* name : {"engine", "fallback", "no_such_sound", ""}) EXPECT_EQ(&bank.sound(name), &bank.fallback);
}

// The text is a file format that people edit by hand, so the order of sections and keys, the blank
// lines and the number format are pinned here.
TEST(SfxBank, SerializedText) {
  const std::string text = SfxBank::defaults().serialize();
  const std::string head =
      "# ZOLTA! 2026 AdLib sound bank: edit it with zolta_sfx (or by hand).\n"
      "# Sections: [engine], [fallback] (any sound not listed), then one per sound.\n"
      "\n[engine]\nenabled = yes\nratio = 1\ntranspose = 0\nvolume = 70\nfeedback = 6\nadditive = no\n"
      "mod.wave = 0\nmod.multiple = 1\nmod.level = 10\nmod.attack = 15\nmod.decay = 0\nmod.sustain = 0\n"
      "mod.release = 8\nmod.scale_level = 0\nmod.sustained = yes\nmod.vibrato = no\nmod.tremolo = no\n"
      "mod.scale_rate = no\ncar.wave = 0\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("\n\n[fallback]\nenabled = yes\npitch = original\ntranspose = 0\nhz = 440\nto_hz = 220\n"
                      "time_ms = 0\nretrigger = no\nvolume = 100\nfeedback = 6\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n\n[crash]\nenabled = yes\npitch = sweep\n"), std::string::npos);
  // The last 21 characters are the final key line with its newline, so no blank line follows the
  // last section.
  EXPECT_EQ(text.substr(text.size() - 21), "\ncar.scale_rate = no\n");
  // Sections follow the fallback in byte order of their names.
  EXPECT_LT(text.find("[countdown_beep]"), text.find("[countdown_go]"));
  // A name that is the beginning of another one sorts before it.
  EXPECT_LT(text.find("[crash]"), text.find("[crash_car]"));
  // find() gives npos for missing text, so this only asks that the section is there.
  EXPECT_LT(text.find("[win_tune]"), std::string::npos);

  SfxBank bank = SfxBank::defaults();
  // 0.0625 and -3.25 are exact in binary and must come out without stray digits; 1234.5678 has
  // more digits than are written and loses some.
  bank.engine.ratio = 0.0625f;
  bank.fallback.transpose = -3.25f;
  bank.fallback.hz = 1234.5678f;
  const std::string edited = bank.serialize();
  EXPECT_NE(edited.find("ratio = 0.0625\n"), std::string::npos);
  EXPECT_NE(edited.find("transpose = -3.25\n"), std::string::npos);
  EXPECT_NE(edited.find("hz = 1234.57\n"), std::string::npos);  // six significant digits
}

TEST(SfxBank, RoundTrips) {
  // Parsing starts from the built-in bank and lays the text over it, so an empty text gives the
  // defaults.
  EXPECT_EQ(SfxBank::parse(""), SfxBank::defaults());
  EXPECT_EQ(SfxBank::parse(SfxBank::defaults().serialize()), SfxBank::defaults());

  // The edits move away from the defaults, because a key left out by serialize() would otherwise
  // be filled in by parse() and go unnoticed.
  SfxBank bank = SfxBank::defaults();
  bank.engine.enabled = false;
  bank.engine.ratio = 2.5f;
  bank.engine.transpose = -12;
  bank.engine.patch.car.wave = 3;
  bank.fallback.pitch = Pitch::fixed;
  bank.fallback.volume = 0;
  // The values fill the operator's fields in the order of their declaration, so reordering that
  // struct changes what this line sets.
  bank.fallback.patch.mod = {true, true, false, true, 15, 3, 63, 0, 15, 15, 0, 3};
  SfxVoice& crash = bank.sounds["crash"];
  crash.enabled = false;
  // 6000 Hz and, below, 60000 ms are the upper limits themselves and must come back unchanged.
  crash.to_hz = 6000;
  crash.time_ms = 60000;
  crash.retrigger = true;
  // The name holds brackets and an equals sign. The line has to be seen as a section before it is
  // split at "=", and the name must run to the last bracket: ending at the first one would leave
  // "my sound [2".
  bank.sounds["my sound [2] = x"] = bank.fallback;
  // A new voice with its own default values, while the fallback's volume is 0 by now. A new
  // section starts as a copy of the fallback when read, so a field missing from the text would
  // come back with the fallback's value.
  bank.sounds["zz"].transpose = 48;
  const SfxBank again = SfxBank::parse(bank.serialize());
  EXPECT_EQ(again, bank);
  // Equal texts as well as equal banks: saving a loaded bank again doesn't alter the file.
  EXPECT_EQ(again.serialize(), bank.serialize());
}

// A number out of range is moved to the nearest limit, and one for a whole-number field is
// rounded. A value that isn't wholly a finite number leaves the field as it was, so "inf" keeps
// the old pitch while "1e9" becomes 6000.
TEST(SfxBank, LimitsRoundsAndIgnoresValues) {
  struct Case {
    const char* lines;  // after "[fallback]"
    int volume;
    float hz;
    int mod_level;
    float transpose;
  };
  // The untouched defaults, used as the expected value wherever a line must change nothing.
  const SfxVoice d = SfxBank::defaults().fallback;
  // Halves round upwards here: 50.5 gives 51 and 2.5 gives 3, where rounding halves to even would
  // give 50 and 2.
  const Case cases[] = {
      {"volume = 150", 100, d.hz, d.patch.mod.level, 0},
      {"volume = 50.5", 51, d.hz, d.patch.mod.level, 0},
      {"volume = 2.5", 3, d.hz, d.patch.mod.level, 0},
      {"volume = -0.4", 0, d.hz, d.patch.mod.level, 0},
      {"volume = 5x", d.volume, d.hz, d.patch.mod.level, 0},
      {"volume =", d.volume, d.hz, d.patch.mod.level, 0},
      {"hz = 0", d.volume, 1, d.patch.mod.level, 0},
      {"hz = nan", d.volume, d.hz, d.patch.mod.level, 0},
      {"hz = inf", d.volume, d.hz, d.patch.mod.level, 0},
      {"hz = 1e9", d.volume, 6000, d.patch.mod.level, 0},
      {"hz = 300 hz", d.volume, d.hz, d.patch.mod.level, 0},
      {"mod.level = 99", d.volume, d.hz, 63, 0},
      {"mod.level = -5", d.volume, d.hz, 0, 0},
      {"transpose = -100", d.volume, d.hz, d.patch.mod.level, -48},
      {"transpose = 7.5", d.volume, d.hz, d.patch.mod.level, 7.5f},
  };
  // The four fields are compared for each line, so a key that changes the wrong field is caught
  // too.
  for (const Case& c : cases) {
    const SfxBank bank = SfxBank::parse(std::string("[fallback]\n") + c.lines);
    EXPECT_EQ(bank.fallback.volume, c.volume) << c.lines;
    EXPECT_EQ(bank.fallback.hz, c.hz) << c.lines;
    EXPECT_EQ(bank.fallback.patch.mod.level, c.mod_level) << c.lines;
    EXPECT_EQ(bank.fallback.transpose, c.transpose) << c.lines;
  }
  // Limits and repeated keys in other sections: ratio 0.01 rises to 0.0625, feedback 9 drops to 7,
  // 70000 ms drops to 60000.
  const SfxBank other = SfxBank::parse(
      "[engine]\nratio = 0.01\nhz = 300\nfeedback = 9\n[crash]\ntime_ms = 70000\npitch = Sweep\npitch = fixed\n"
      "enabled = Yes\nretrigger = on\ncar.wave = 2.5\n");
  EXPECT_EQ(other.engine.ratio, 0.0625f);
  EXPECT_EQ(other.engine.patch.feedback, 7);
  EXPECT_EQ(other.sound("crash").time_ms, 60000.0f);
  // Mode names are in small letters, and the valid line after the bad one takes effect.
  EXPECT_EQ(other.sound("crash").pitch, Pitch::fixed);
  // "Yes" with a capital isn't read as a boolean, so this is the built-in yes still standing; "on"
  // below is accepted.
  EXPECT_TRUE(other.sound("crash").enabled);
  EXPECT_TRUE(other.sound("crash").retrigger);
  EXPECT_EQ(other.sound("crash").patch.car.wave, 3);
  // "hz" is no engine key: nothing else changed.
  SfxBank expected = SfxBank::defaults();
  // Only the two valid engine keys are applied to the expected copy, so the comparison covers the
  // other engine fields as well.
  expected.engine.ratio = 0.0625f;
  expected.engine.patch.feedback = 7;
  EXPECT_EQ(other.engine, expected.engine);
}

// Section handling depends on the order of the lines: a new section copies the fallback at the
// moment its header is read, and later changes to the fallback don't reach it.
TEST(SfxBank, SectionsAndLines) {
  const SfxBank bank = SfxBank::parse(
      "volume = 1\n"                  // before any section: ignored
      "[my_sound]\nhz = 300\n"        // a new sound, copied from the fallback as it is now
      "[fallback]\nvolume = 40\n"
      "[later]\n"                     // copied from the changed fallback
      "[crash]\n"                     // a built-in entry keeps its own values
      "[  ]\nvolume = 2\n"            // a section without a name: ignored
      "  ; comment\n\t# comment\n"
      "[engine\nvolume = 3\n"         // no closing bracket: a key line of the current section
      "[ engine ]\n  volume = 55  \n");
  ASSERT_EQ(bank.sounds.count("my_sound"), 1u);
  // Built from the default fallback with its volume of 100, since [my_sound] was opened before the
  // fallback was set to 40.
  SfxVoice expected = SfxBank::defaults().fallback;
  expected.hz = 300;
  EXPECT_EQ(bank.sound("my_sound"), expected);
  EXPECT_EQ(bank.sound("later").volume, 40);
  EXPECT_EQ(bank.fallback.volume, 40);
  EXPECT_EQ(bank.sound("crash"), SfxBank::defaults().sound("crash"));
  // The unclosed "[engine" doesn't leave the nameless section, so the volume of 3 after it is
  // dropped too. Spaces inside the brackets and around the line are trimmed, and 55 is what
  // counts.
  EXPECT_EQ(bank.engine.volume, 55);
  // The 21 built-in sounds plus my_sound and later; the nameless section adds no entry.
  EXPECT_EQ(bank.sounds.size(), 23u);
  const std::string text = bank.serialize();
  // New sounds are sorted in among the built-in ones, not added at the end in the order they were
  // read.
  EXPECT_LT(text.find("[later]"), text.find("[my_sound]"));
  EXPECT_LT(text.find("[intro_logo]"), text.find("[later]"));
  EXPECT_LT(text.find("[my_sound]"), text.find("[pulled_over]"));
}

TEST(SfxBank, CrlfTextReadsLikeLf) {
  const std::string lf = "# bank\n[engine]\nvolume = 33\n\n[thud]\nhz = 99\nenabled = no\n";
  std::string crlf;
  // Turns each newline into a CR LF pair and copies the other characters, so both texts hold the
  // same lines.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(SfxBank::parse(crlf), SfxBank::parse(lf));
  EXPECT_EQ(SfxBank::parse(crlf).engine.volume, 33);
  EXPECT_FALSE(SfxBank::parse(crlf).sound("thud").enabled);
  EXPECT_EQ(SfxBank::parse("[thud]\r\nhz = 99").sound("thud").hz, 99.0f);  // no newline at the end
}

TEST(SfxBank, ReportsBadLinesWithTheirNumbers) {
  std::vector<SfxBank::Problem> problems;
  SfxBank::parse(
      "volume = 1\n"         // 1: before any section
      "[engine]\n"
      "hz = 300\n"           // 3: not an engine key
      "volume = 5x\n"        // 4: not a number
      "just words\n"         // 5: neither section nor key
      "\n"
      "[crash]\r\n"
      "volume = 150\r\n"     // 8: limited
      "enabled = Yes\r\n"    // 9: not a boolean
      "pitch = up\n"         // 10: not a pitch mode
      "mod.colour = 1\n"     // 11: no such operator key
      "[]\nvolume = 1\n"     // 13: section without a name
      "volume = 50\n",      // 14: still in it
      &problems);
  std::vector<int> lines;
  for (const auto& p : problems) {
    lines.push_back(p.line);
    EXPECT_FALSE(p.text.empty());
  }
  EXPECT_EQ(lines, (std::vector<int>{1, 3, 4, 5, 8, 9, 10, 11, 13, 14}));
  EXPECT_NE(problems[2].text.find("5x"), std::string::npos);
  EXPECT_NE(problems[4].text.find("100"), std::string::npos);

  // The file's own words are quoted printable and cut short.
  const std::string hostile = "\x1b]0;x\a\xE2\x81\xA6" + std::string(100, 'y');
  // Control characters become "?", and the three bytes of the one UTF-8 character become a single
  // "?". That makes 7 characters, and 33 of the y's fill up the 40 that are shown before the dots.
  const std::string quoted = "\"?]0;x??" + std::string(33, 'y') + "...\"";
  problems.clear();
  // One bad line for each kind of message. The section with the hostile name is itself valid, so
  // it gives no message, but its name is quoted in the one about the unknown key.
  SfxBank::parse(hostile + " = 1\n[" + hostile + "]\nvolume = " + hostile + "\nenabled = " + hostile + "\npitch = " +
                     hostile + "\n" + hostile + " = 1\n[]\n" + hostile + " = 1\n",
                 &problems);
  std::vector<std::string> texts;
  for (const auto& p : problems) texts.push_back(p.text);
  // A section name is cut and cleaned in the same way as a value but stands in brackets, so the
  // outer quotes are taken off the expected text.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       quoted + " comes before the first [section]",
                       quoted + " isn't a number for volume",
                       quoted + " isn't yes or no for enabled",
                       quoted + " isn't original, fixed or sweep",
                       "[" + quoted.substr(1, quoted.size() - 2) + "] has no key " + quoted,
                       quoted + " is in a section without a name",
                   }));

  problems.clear();
  // What serialize() writes must not be reported by parse(), or a file that nobody edited would
  // show problems.
  SfxBank::parse(SfxBank::defaults().serialize(), &problems);
  EXPECT_TRUE(problems.empty());
}

// A temporary folder of the test's own.
class BankFile : public ::testing::Test {
 protected:
  static std::string read(const std::filesystem::path& p) { return zolta::testing::read_text(p); }
  // Counts what is in the folder, which shows a temporary file that a save left behind. The empty
  // braces are the end iterator.
  size_t entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }

  zolta::testing::TempDir temp_{"zolta-bank"};
  // Declared after temp_ because members are initialised in that order and this one reads the
  // folder's path.
  const std::filesystem::path dir_ = temp_.path();
};

TEST_F(BankFile, SavesAndLoads) {
  const auto path = dir_ / kSfxBankFileName;
  std::string error;
  SfxBank bank = SfxBank::defaults();
  bank.sounds["thud"].volume = 12;
  ASSERT_TRUE(save_sfx_bank(path, bank, error)) << error;
  EXPECT_EQ(read(path), bank.serialize());
  const auto loaded = load_sfx_bank(path, error);
  ASSERT_TRUE(loaded.has_value()) << error;
  EXPECT_EQ(*loaded, bank);
  EXPECT_EQ(entries(), 1u);  // no temporary file left behind

  // No file says nothing; a file that can't be read says why.
  EXPECT_FALSE(load_sfx_bank(dir_ / "missing.ini", error).has_value());
  // An empty error is how a caller tells a bank that isn't there, which is normal, from one that
  // can't be read.
  EXPECT_EQ(error, "");
  EXPECT_FALSE(load_sfx_bank(dir_, error).has_value());
  EXPECT_EQ(error, "Is a directory");
}

// What is no bank is refused at once with its reason; the real bank is far below the bound.
TEST_F(BankFile, WhatIsNoBankIsRefusedAtOnce) {
  const auto path = dir_ / kSfxBankFileName;
  for (const zolta::testing::Hostile kind : zolta::testing::kHostileKinds) {
    SCOPED_TRACE(zolta::testing::hostile_name(kind));
    // One byte over the limit, the smallest size that has to be refused.
    zolta::testing::make_hostile(path, kind, kSfxBankFileLimit + 1);
    // Loading runs in a child process, so a read that blocks or goes on without end gives an empty
    // result here and doesn't hang the test run. The child's answer comes back as text, with "a
    // bank" standing for a load that wrongly succeeded.
    const std::optional<std::string> said = zolta::testing::in_child([&] {
      std::string error;
      return load_sfx_bank(path, error).has_value() ? std::string("a bank") : error;
    });
    ASSERT_TRUE(said) << "blocked, or read without end";
    EXPECT_EQ(*said, zolta::testing::hostile_reason(kind, "1 MB"));
  }
  // Leaves room for growth: fifty times the built-in bank's text must still fit under the limit.
  EXPECT_LT(SfxBank::defaults().serialize().size() * 50, kSfxBankFileLimit);
}

// Saving has to put a new file in the old one's place, not write over it. On POSIX systems a
// reader that has the old file open then keeps its contents, so it can't see half a bank.
TEST_F(BankFile, SavingReplacesTheFileWhole) {
  const auto path = dir_ / kSfxBankFileName;
  std::string error;
  const SfxBank first = SfxBank::defaults();
  ASSERT_TRUE(save_sfx_bank(path, first, error)) << error;
  ::chmod(path.c_str(), 0640);

  // A reader that opened the old bank keeps reading it complete after the save.
  std::ifstream reader(path, std::ios::binary);
  SfxBank second = first;
  second.fallback.volume = 1;
  second.sounds["new_one"] = second.fallback;
  ASSERT_TRUE(save_sfx_bank(path, second, error)) << error;
  // The stream was opened before the second save but is read only now, so writing into the same
  // file would show the new text here.
  const std::string old_text((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
  EXPECT_EQ(old_text, first.serialize());
  EXPECT_EQ(read(path), second.serialize());

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the replaced file's permissions are kept
  EXPECT_EQ(entries(), 1u);
}

TEST_F(BankFile, FailedSaveLeavesNothing) {
  std::string error;
  // With the folder missing there is nowhere to write, and the system's own message is passed on.
  EXPECT_FALSE(save_sfx_bank(dir_ / "no_such_dir" / kSfxBankFileName, SfxBank::defaults(), error));
  EXPECT_EQ(error, "No such file or directory");
  // Renaming onto a folder fails: the folder stays and the temporary file goes.
  std::filesystem::create_directory(dir_ / kSfxBankFileName);
  EXPECT_FALSE(save_sfx_bank(dir_ / kSfxBankFileName, SfxBank::defaults(), error));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / kSfxBankFileName));
  // The one entry is the folder that stood in the way, so the temporary file written for the
  // second save has been removed.
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace zolta::sound
