// The editor's commands: quitting, unsaved changes, copy/paste/revert, saving and the audio pass.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "sfx/editor.h"
#include "sound/sfx_bank_file.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace zolta::sfx {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

struct Rig {
  TempDir dir{"zolta-sfx-editor"};
  Editor editor{dir / "config" / "adlib.ini", make_entries()};
  Rig() { editor.load(); }
  KeyResult press(Key k, bool shift = false, bool ctrl = false, bool repeat = false) {
    return editor.key(k, repeat, shift, ctrl);
  }
};

TEST(SfxEditor, EscapeQuitsAtOnceOrAfterAskingTwice) {
  Rig rig;
  EXPECT_EQ(rig.editor.status.rfind("New bank (built-in sounds). S saves it to ", 0), 0u);
  EXPECT_EQ(rig.press(Key::escape), KeyResult::quit);

  rig.press(Key::enter);
  rig.press(Key::right);
  EXPECT_TRUE(rig.editor.changed());
  rig.press(Key::escape);  // back to the list
  EXPECT_FALSE(rig.editor.in_settings);
  EXPECT_EQ(rig.press(Key::escape), KeyResult::none);
  EXPECT_EQ(rig.editor.status, "Unsaved changes: S saves, Esc again quits without saving.");
  rig.press(Key::down);  // cancels
  EXPECT_EQ(rig.press(Key::escape), KeyResult::none);
  EXPECT_EQ(rig.press(Key::escape, false, false, true), KeyResult::none);  // a repeat cancels too
  EXPECT_EQ(rig.press(Key::escape), KeyResult::none);
  EXPECT_EQ(rig.press(Key::escape), KeyResult::quit);

  // With a pad connected the question names the pad's buttons too.
  Rig pad;
  pad.editor.pad_connected = true;
  pad.press(Key::enter);
  pad.press(Key::right);
  pad.press(Key::escape);
  EXPECT_EQ(pad.press(Key::escape), KeyResult::none);
  EXPECT_EQ(pad.editor.status, "Unsaved changes: S (pad Y) saves, Esc (pad Back) again quits without saving.");
}

// The close button and a quit signal ask like the first Esc, from either pane; a
// second request, or Esc after one, quits.
TEST(SfxEditor, QuitRequestAsksFirstWithUnsavedChanges) {
  Rig rig;
  EXPECT_EQ(rig.editor.quit_request(), KeyResult::quit);
  rig.press(Key::enter);
  rig.press(Key::right);
  EXPECT_EQ(rig.editor.quit_request(), KeyResult::none);
  EXPECT_EQ(rig.editor.status, "Unsaved changes: S saves, Esc again quits without saving.");
  EXPECT_TRUE(rig.editor.in_settings);
  EXPECT_EQ(rig.editor.quit_request(), KeyResult::quit);
  rig.press(Key::down);  // cancels
  EXPECT_EQ(rig.editor.quit_request(), KeyResult::none);
  EXPECT_EQ(rig.press(Key::escape), KeyResult::none);  // back to the list
  EXPECT_EQ(rig.press(Key::escape), KeyResult::quit);
}

TEST(SfxEditor, UndoByHandLeavesNoChange) {
  Rig rig;
  rig.press(Key::tab);
  rig.press(Key::down);
  rig.press(Key::down);  // Transpose of the engine
  rig.press(Key::right);
  EXPECT_TRUE(rig.editor.changed());
  rig.press(Key::left);
  EXPECT_FALSE(rig.editor.changed());
}

TEST(SfxEditor, NavigationWraps) {
  Rig rig;
  rig.press(Key::up);
  EXPECT_EQ(rig.editor.row, 22);
  rig.press(Key::down);
  EXPECT_EQ(rig.editor.row, 0);
  rig.press(Key::tab);
  rig.press(Key::up);
  EXPECT_EQ(rig.editor.field, 30);
  rig.press(Key::tab);
  rig.press(Key::down);
  EXPECT_EQ(rig.editor.field, 0);
}

TEST(SfxEditor, CopyPasteRevert) {
  Rig rig;
  rig.editor.status = "before";
  rig.press(Key::v, false, true);
  EXPECT_EQ(rig.editor.status, "before");
  EXPECT_FALSE(rig.editor.changed());

  rig.editor.row = 3;
  rig.editor.voice().patch.feedback = 5;
  rig.press(Key::c);  // without Ctrl: nothing
  EXPECT_FALSE(rig.editor.clipboard);
  rig.press(Key::c, false, true);
  EXPECT_EQ(rig.editor.status, "Instrument copied.");
  rig.editor.row = 0;
  rig.press(Key::v, false, true);
  EXPECT_EQ(rig.editor.status, "Instrument pasted.");
  EXPECT_EQ(rig.editor.bank.engine.patch.feedback, 5);

  rig.press(Key::r, false, true);
  EXPECT_EQ(rig.editor.status, "Reverted to the saved bank.");
  EXPECT_EQ(rig.editor.bank, sound::SfxBank::defaults());
  EXPECT_FALSE(rig.editor.changed());
}

TEST(SfxEditor, SaveWritesReadableBankAndFailureKeepsChanges) {
  Rig rig;
  rig.editor.row = 4;
  rig.editor.voice().hz = 1234.0f;
  rig.press(Key::s, false, true);  // Ctrl still saves
  EXPECT_EQ(rig.editor.status,
            "Saved " + rig.editor.bank_path.string() + ". The game uses it from the next sound on.");
  EXPECT_FALSE(rig.editor.changed());
  std::string error;
  const auto read = sound::load_sfx_bank(rig.editor.bank_path, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(*read, rig.editor.bank);

  // A folder standing where the file goes makes the save fail; the old file stays whole.
  const std::string before = read_text(rig.editor.bank_path);
  rig.editor.voice().hz = 999.0f;
  const std::filesystem::path blocked = rig.dir / "blocked";
  std::filesystem::create_directories(blocked / "adlib.ini");
  rig.editor.bank_path = blocked / "adlib.ini";
  rig.press(Key::s);
  EXPECT_EQ(rig.editor.status, "Couldn't write " + rig.editor.bank_path.string() + " (Is a directory).");
  EXPECT_TRUE(rig.editor.changed());
  EXPECT_EQ(rig.press(Key::escape), KeyResult::none);
  EXPECT_EQ(read_text(rig.dir / "config" / "adlib.ini"), before);
}

TEST(SfxEditor, LoadReadsTheFile) {
  TempDir dir{"zolta-sfx-load"};
  sound::SfxBank bank = sound::SfxBank::defaults();
  bank.engine.volume = 40;
  write_text(dir / "adlib.ini", bank.serialize());
  Editor editor(dir / "adlib.ini", make_entries());
  editor.load();
  EXPECT_EQ(editor.status, "Loaded " + (dir / "adlib.ini").string());
  EXPECT_EQ(editor.bank.engine.volume, 40);
  EXPECT_FALSE(editor.changed());
}

// A bank path that can't be read gives the built-in bank, and Ctrl+R there keeps the
// edits; a missing file is a new bank, and Ctrl+R gives the built-in one.
TEST(SfxEditor, UnreadableBankKeepsTheEditsOnRevert) {
  TempDir dir{"zolta-sfx-unreadable"};
  std::filesystem::create_directories(dir / "adlib.ini");
  Editor editor(dir / "adlib.ini", make_entries());
  editor.load();
  const std::string path = (dir / "adlib.ini").string();
  EXPECT_EQ(editor.status, path + " is a folder: built-in sounds, and S can't save there.");
  EXPECT_EQ(editor.bank, sound::SfxBank::defaults());
  editor.bank.engine.volume = 12;
  editor.key(Key::r, false, false, true);
  EXPECT_EQ(editor.status, "Not reverted: couldn't read " + path + " (Is a directory). Your edits are kept.");
  EXPECT_EQ(editor.bank.engine.volume, 12);
  EXPECT_TRUE(editor.changed());

  std::filesystem::remove(dir / "adlib.ini");
  editor.key(Key::r, false, false, true);
  EXPECT_EQ(editor.status, "Reverted to the saved bank.");
  EXPECT_EQ(editor.bank, sound::SfxBank::defaults());
}

// A bank file that is there but couldn't be read (here one past the reader's bound) is
// the user's: the first S says that a save replaces it, S straight after it saves.
TEST(SfxEditor, ABankThatCouldNotBeReadIsReplacedOnlyOnASecondS) {
  TempDir dir{"zolta-sfx-oversized"};
  const std::filesystem::path path = dir / "adlib.ini";
  const std::string text = "[engine]\nvolume = 40\n" + std::string(sound::kSfxBankFileLimit, '#') + "\n";
  write_text(path, text);
  Editor editor(path, make_entries());
  editor.load();
  EXPECT_EQ(editor.status, "New bank (built-in sounds): couldn't read " + path.string() + " (larger than 1 MB).");
  editor.bank.engine.volume = 12;

  editor.key(Key::s, false, false, false);
  EXPECT_EQ(editor.status, path.string() + " couldn't be read (larger than 1 MB): S again replaces it.");
  EXPECT_EQ(read_text(path), text);
  editor.key(Key::down, false, false, false);  // any other key asks again
  editor.key(Key::s, false, false, false);
  EXPECT_EQ(read_text(path), text);
  editor.key(Key::s, false, false, false);
  EXPECT_EQ(read_text(path), editor.bank.serialize());
  EXPECT_FALSE(editor.changed());
  // The file is the editor's now: the next save is at once.
  editor.bank.engine.volume = 13;
  editor.key(Key::s, false, false, false);
  EXPECT_EQ(read_text(path), editor.bank.serialize());
}

// Lines the parser couldn't use are counted after loading, and the first S says that a
// save drops them; S straight after it saves, any other key in between asks again.
TEST(SfxEditor, LinesNotUnderstoodAreSaidBeforeASaveDropsThem) {
  struct Case {
    const char* text;
    const char* loaded;
    const char* first_s;
  };
  const Case cases[] = {
      {"[engine]\nvolume = 40\nvolumen = 3\n", "Loaded with 1 line not understood (line 3): ",
       "Saving drops 1 line not understood (line 3): S again saves."},
      {"\x89PNG\r\n\x1a\n[engine]\nvolume = 40\nhz = 9\n",
       "Loaded with 3 lines not understood (the first is line 1): ",
       "Saving drops 3 lines not understood (the first is line 1): S again saves."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir{"zolta-sfx-problems"};
    const std::filesystem::path path = dir / "adlib.ini";
    write_text(path, c.text);
    Editor editor(path, make_entries());
    editor.load();
    EXPECT_EQ(editor.status, c.loaded + path.string());
    EXPECT_EQ(editor.bank.engine.volume, 40);

    editor.key(Key::s, false, false, false);
    EXPECT_EQ(editor.status, c.first_s);
    EXPECT_EQ(read_text(path), c.text);
    editor.key(Key::s, true, false, false);  // a held S is no second press
    editor.key(Key::s, false, false, false);
    EXPECT_EQ(editor.status, c.first_s);
    EXPECT_EQ(read_text(path), c.text);
    editor.key(Key::s, false, false, false);
    EXPECT_EQ(read_text(path), editor.bank.serialize());
    // Nothing is left to drop: the next save is at once.
    editor.bank.engine.volume = 41;
    editor.key(Key::s, false, false, false);
    EXPECT_EQ(read_text(path), editor.bank.serialize());
  }
}

TEST(SfxEditor, OriginalUnknownAndPlays) {
  Rig rig;
  rig.editor.row = 1;
  rig.press(Key::o);
  EXPECT_EQ(rig.editor.status, "The original isn't known for this sound.");
  rig.editor.row = 4;
  rig.editor.entries[2].program = sound::SpeakerProgram{{{3, 500.0f}}, 0};
  rig.press(Key::o);
  EXPECT_TRUE(rig.editor.preview.playing);
  rig.press(Key::o);
  EXPECT_FALSE(rig.editor.preview.playing);
  // Engine row: O and Space stop each other.
  rig.editor.row = 0;
  rig.press(Key::o);
  EXPECT_TRUE(rig.editor.preview.playing);
  EXPECT_FLOAT_EQ(rig.editor.preview.steps.at(0).hz, 40.0f);
  rig.press(Key::space);
  EXPECT_FALSE(rig.editor.preview.playing);
  EXPECT_TRUE(rig.editor.engine_on);
  rig.press(Key::o);
  EXPECT_FALSE(rig.editor.engine_on);
  EXPECT_TRUE(rig.editor.preview.playing);
}

TEST(SfxEditor, AudioPassCarriesTheFraction) {
  Rig rig;
  size_t total = 0;
  for (int i = 0; i < 60; ++i) total += rig.editor.audio(1.0 / 60.0).size();
  EXPECT_EQ(total, 48000u);
  EXPECT_EQ(rig.editor.audio(0.5).size(), 4800u);
  rig.editor.carry = 0.0;
  EXPECT_EQ(rig.editor.audio(0.0).size(), 0u);
}

}  // namespace
}  // namespace zolta::sfx
