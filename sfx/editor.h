// The sound-bank editor's whole state: the bank being edited and as saved, the list
// and field selection, the AdLib player and the speaker preview, and every command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "sfx/entries.h"
#include "sfx/fields.h"
#include "sfx/speaker_preview.h"
#include "sound/adlib_sfx.h"
#include "sound/sfx_bank.h"

namespace zolta::sfx {

// The keys the editor reacts to; everything else is `other`.
enum class Key { escape, tab, enter, up, down, left, right, space, o, s, c, v, r, other };

// The smallest window that the editor fits in whole; it is drawn at 2x, 3x ... from
// twice, three times ... that size on.
inline constexpr int kMinimumWindowWidth = 640;
inline constexpr int kMinimumWindowHeight = 400;

// What a handled key asks of the program.
enum class KeyResult { none, quit };

class Editor {
 public:
  // One mouse hit box of the last drawn frame: x0 <= x < x1, y0 <= y < y1.
  struct Hit {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool list = false;  // a list row, else a field
    int index = 0;      // the row (0-22) or the field index
  };

  static constexpr float kSampleRate = 48000.0f;
  static constexpr double kMaxPassSeconds = 0.1;

  Editor(std::filesystem::path bank_path, std::vector<Entry> entries);

  // (Re)reads the bank file, or starts from the built-in bank when it can't be read;
  // false when the bank wasn't taken whole (a file that couldn't be read, a folder,
  // lines not understood): the status says so, and so does the log.
  bool load();
  // The field list of the selected row.
  std::vector<Field> fields();
  // Gives the bank to the player and restarts a sounding engine note.
  void apply();
  bool changed() const { return !(bank == saved); }

  KeyResult key(Key k, bool repeat, bool shift, bool ctrl);
  // The window's close button or a quit signal: like Esc in the list, it asks first
  // when there are unsaved changes.
  KeyResult quit_request();
  // Changes the selected field by `step` (already multiplied by the Shift factor).
  void change_field(int step);
  void play_adlib();
  void play_original();
  void save();
  // Keeps the unsaved bank as a copy beside its file, never over a file ("adlib
  // (unsaved).ini"), and logs where or why not; for a quit the player wasn't asked about.
  void keep_unsaved() const;
  // What the start says of such a copy kept and not dealt with since (its name: the bank
  // line above shows the folder); empty when none.
  std::string kept_note() const;
  void copy();
  void paste();
  void revert();
  // A button press or wheel turn at canvas point (x, y): `step` is the field change.
  void click(int x, int y, int step);

  // Whether a sound plays: an effect, the engine note or the original's preview (the
  // AdLib's release after it may still sound).
  bool playing() const;
  // One loop pass's sound for `elapsed_s` of loop time: at most 4800 samples, the
  // fraction carried to the next pass.
  std::vector<int16_t> audio(double elapsed_s);
  // Draws the window into `canvas` for an output of w x h pixels and records `hits`.
  void draw(int w, int h);

  // The selected row's voice (rows 1-22).
  sound::SfxVoice& voice();
  sound::OplPatch& patch();
  const char* row_name() const;

  std::filesystem::path bank_path;
  sound::AdlibSfx sfx{48000};
  SpeakerPreview preview;
  sound::SfxBank bank;
  sound::SfxBank saved;
  std::vector<Entry> entries;
  std::optional<sound::OplPatch> clipboard;
  Canvas canvas;
  std::vector<Hit> hits;
  std::string status;
  // The lines of the loaded file that the parser couldn't use: a save drops them.
  std::vector<sound::SfxBank::Problem> problems;
  // Why the bank file that is there couldn't be read (empty when it was, or is missing):
  // a save replaces a file the editor never showed.
  std::string unread;
  int row = 0;
  int field = 0;
  bool in_settings = false;
  bool quit_armed = false;
  bool save_armed = false;  // S was pressed once and said what a save drops or replaces
  bool engine_on = false;
  bool pad_connected = false;  // the second help line says what the pad does
  float preview_hz = 40.0f;
  double carry = 0.0;  // the fraction of a sample left over from the last pass
};

}  // namespace zolta::sfx
