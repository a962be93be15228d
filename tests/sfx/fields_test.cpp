// The editor's fields: what each shows and how a step changes it within its limits.
#include <gtest/gtest.h>

#include <string>

#include "sfx/editor.h"

namespace zolta::sfx {
namespace {

// Every caller builds an editor of its own, so edits to the bank, the row or the entries never
// reach another test.
Editor make_editor() { return Editor("/nonexistent/adlib.ini", make_entries()); }

// The column tells apart labels that stand in both operator columns, such as Wave and Multiple.
// The index returned is the one that editor.field takes, and it holds only for the current row,
// since rows differ in their number of fields.
int index_of(Editor& editor, const std::string& label, int column = 0) {
  const std::vector<Field> list = editor.fields();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].label == label && list[i].column == column) return static_cast<int>(i);
  return -1;
}

// The list is built afresh for the value, so it shows edits made just before. A missing label
// comes back as "(none)" and fails as a readable text mismatch instead of an index out of range.
std::string shown(Editor& editor, const std::string& label, int column = 0) {
  const int i = index_of(editor, label, column);
  return i < 0 ? "(none)" : editor.fields()[static_cast<size_t>(i)].value;
}

void step(Editor& editor, const std::string& label, int by, int column = 0) {
  editor.field = index_of(editor, label, column);
  // A failed ASSERT leaves only this helper: change_field is skipped, and the calling test goes on
  // to its own checks.
  ASSERT_GE(editor.field, 0) << label;
  editor.change_field(by);
}

TEST(SfxFields, CountsAndColumns) {
  Editor editor = make_editor();
  EXPECT_EQ(editor.fields().size(), 31u);
  int columns[3] = {0, 0, 0};
  for (const Field& f : editor.fields()) ++columns[f.column];
  EXPECT_EQ(columns[0], 7);
  EXPECT_EQ(columns[1], 12);
  EXPECT_EQ(columns[2], 12);
  // The rows after the first have three fields more than the 7 + 12 + 12 = 31 counted above.
  for (int row = 1; row < kRowCount; ++row) {
    editor.row = row;
    EXPECT_EQ(editor.fields().size(), 34u) << row;
  }
}

TEST(SfxFields, EngineEdges) {
  Editor editor = make_editor();
  // One step is a semitone, a factor of 2^(1/12) = 1.059, and ten make 2^(10/12) = 1.782. The
  // ratio is set back to 1 between them because steps build on the current value.
  editor.bank.engine.ratio = 1.0f;
  step(editor, "Pitch", 1);
  EXPECT_EQ(shown(editor, "Pitch"), "x1.059 of the original note");
  editor.bank.engine.ratio = 1.0f;
  step(editor, "Pitch", 10);
  EXPECT_EQ(shown(editor, "Pitch"), "x1.782 of the original note");
  editor.bank.engine.ratio = 0.0625f;
  step(editor, "Pitch", -1);
  EXPECT_EQ(shown(editor, "Pitch"), "x0.062 of the original note");
  // The text rounds 0.0625 to three decimals, so only the number itself proves that the lower
  // limit held.
  EXPECT_FLOAT_EQ(editor.bank.engine.ratio, 0.0625f);

  // The preview note stays within 20-2000 Hz and never counts as a change.
  for (int i = 0; i < 20; ++i) step(editor, "Preview note", -10);
  EXPECT_FLOAT_EQ(editor.preview_hz, 20.0f);
  for (int i = 0; i < 20; ++i) step(editor, "Preview note", 10);
  EXPECT_FLOAT_EQ(editor.preview_hz, 2000.0f);
  // The steps above left the engine's ratio changed; with the saved bank back, only the preview
  // note could make changed() true.
  editor.bank = editor.saved;
  step(editor, "Preview note", 1);
  EXPECT_FALSE(editor.changed());
}

TEST(SfxFields, VoiceAndInstrumentTable) {
  struct Case {
    const char* label;
    int column;
    void (*setup)(sound::SfxVoice&);
    int step;
    const char* expected;
  };
  using V = sound::SfxVoice;
  // Lists of choices wrap round: ten steps from Original through three pitches end on Fixed note.
  // Numbers stop at their limits instead: Key scaling goes from 0 to 3, where wrapping would give
  // 2, and Volume, moving by 5, turns 97 into 100 and 3 into 0.
  const Case cases[] = {
      {"Pitch", 0, [](V& v) { v.pitch = V::Pitch::original; }, -1, "Sweep"},
      {"Pitch", 0, [](V& v) { v.pitch = V::Pitch::original; }, 10, "Fixed note"},
      {"Wave", 1, [](V& v) { v.patch.mod.wave = 0; }, -1, "Quarter"},
      {"Wave", 2, [](V& v) { v.patch.car.wave = 1; }, 10, "Quarter"},
      {"Multiple", 1, [](V& v) { v.patch.mod.multiple = 0; }, 0, "x0.5"},
      {"Multiple", 1, [](V& v) { v.patch.mod.multiple = 0; }, 1, "x1"},
      {"Level", 1, [](V& v) { v.patch.mod.level = 62; }, 0, "62 (-46.5 dB)"},
      {"Sustain", 2, [](V& v) { v.patch.car.sustain = 15; }, 0, "15 (-45 dB)"},
      {"Length", 0, [](V& v) { v.time_ms = 0; }, 0, "until the game stops it"},
      {"Length", 0, [](V& v) { v.time_ms = 0; }, 1, "10 ms"},
      {"Length", 0, [](V& v) { v.time_ms = 9950; }, 10, "10000 ms"},
      {"Volume", 0, [](V& v) { v.volume = 97; }, 1, "100%"},
      {"Volume", 0, [](V& v) { v.volume = 3; }, -1, "0%"},
      {"Note", 0, [](V& v) { v.pitch = V::Pitch::fixed; v.hz = 5; }, 0, "5.0 Hz"},
      {"Note", 0, [](V& v) { v.pitch = V::Pitch::fixed; v.hz = 5; }, 1, "20.0 Hz"},
      {"From", 0, [](V& v) { v.pitch = V::Pitch::sweep; v.hz = 6000; }, 10, "6000.0 Hz"},
      {"Transpose", 0, [](V& v) { v.transpose = 45; }, 10, "+48 semitones"},
      {"Feedback", 0, [](V& v) { v.patch.feedback = 7; }, 1, "7"},
      {"Connection", 0, [](V& v) { v.patch.additive = false; }, -10, "Additive (both heard)"},
      {"Key scaling", 2, [](V& v) { v.patch.car.scale_level = 0; }, 10, "3"},
  };
  for (const Case& c : cases) {
    Editor editor = make_editor();
    editor.row = 4;  // Police siren
    c.setup(editor.voice());
    // Step 0 checks the text of the stored value alone, even one below what a step allows: a Note
    // of 5 Hz is shown as it is, and the first step lifts it to 20.
    if (c.step != 0) step(editor, c.label, c.step, c.column);
    EXPECT_EQ(shown(editor, c.label, c.column), c.expected) << c.label << " step " << c.step;
  }
}

TEST(SfxFields, SwitchesFlipForEveryStep) {
  // Ten separate flips would end where they began, so a step of 10 has to count as a single flip.
  for (int by : {-10, -1, 1, 10}) {
    Editor editor = make_editor();
    editor.row = 2;
    const bool before = editor.voice().patch.mod.vibrato;
    step(editor, "Vibrato", by, 1);
    EXPECT_NE(editor.voice().patch.mod.vibrato, before) << by;
  }
}

TEST(SfxFields, PitchUnknownWithoutOriginal) {
  Editor editor = make_editor();
  editor.row = 1;
  editor.voice().pitch = sound::SfxVoice::Pitch::original;
  EXPECT_EQ(shown(editor, "Pitch"), "Original notes (unknown here)");
  editor.row = 4;
  editor.voice().pitch = sound::SfxVoice::Pitch::original;
  // Entry 2 belongs to row 4, as the first two rows have no entry. Once it holds a program, here
  // one 440 Hz step without a loop, the same field no longer says that the notes are unknown.
  editor.entries[2].program = sound::SpeakerProgram{{{5, 440.0f}}, -1};
  EXPECT_EQ(shown(editor, "Pitch"), "Original notes");
}

}  // namespace
}  // namespace zolta::sfx
