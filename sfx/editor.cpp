// The sound-bank editor's commands.
#include "sfx/editor.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <SDL.h>

#include "assets/paths.h"
#include "assets/printable.h"
#include "assets/write_target.h"
#include "platform/kept_copy.h"
#include "sound/sfx_bank_file.h"

namespace zolta::sfx {

Editor::Editor(std::filesystem::path path, std::vector<Entry> list)
    : bank_path(std::move(path)), bank(sound::SfxBank::defaults()), saved(bank), entries(std::move(list)) {}

namespace {

constexpr const char* kUnsaved = "Unsaved changes: S saves, Esc again quits without saving.";
constexpr const char* kUnsavedPad = "Unsaved changes: S (pad Y) saves, Esc (pad Back) again quits without saving.";

// What reading the bank file gave: the bank, or the system's reason why not (empty
// when there is no file).
struct BankRead {
  std::optional<sound::SfxBank> bank;
  std::string error;
  std::vector<sound::SfxBank::Problem> problems;
};

BankRead read_bank(const std::filesystem::path& path) {
  BankRead read;
  read.bank = sound::load_sfx_bank(path, read.error, &read.problems);
  return read;
}

// The lines the parser couldn't use, for a sentence: "3 lines not understood (the
// first is line 7)". The parser names them in file order.
std::string problem_lines(const std::vector<sound::SfxBank::Problem>& problems) {
  size_t count = 0;
  for (size_t i = 0; i < problems.size(); ++i) count += i == 0 || problems[i].line != problems[i - 1].line;
  const std::string first = std::to_string(problems.front().line);
  if (count == 1) return "1 line not understood (line " + first + ")";
  return std::to_string(count) + " lines not understood (the first is line " + first + ")";
}

// The editor takes what was read as its bank, also as saved, and says what it got; a
// bank it couldn't take whole is also a warning in the log. False in that case.
bool use_bank(Editor& editor, BankRead read) {
  editor.bank = read.bank ? *read.bank : sound::SfxBank::defaults();
  editor.problems = std::move(read.problems);
  // A folder there can't be replaced: the save says so itself.
  std::error_code ec;
  const bool folder = !read.bank && std::filesystem::is_directory(editor.bank_path, ec);
  // A reason kept here makes save() ask for a second S before it replaces the file. A missing file
  // has no reason, and so needs no asking.
  editor.unread = read.bank || folder ? std::string() : read.error;
  editor.save_armed = false;
  const std::string path = shown_path(editor.bank_path);
  bool whole = false;
  if (!read.bank && read.error.empty()) {
    editor.status = "New bank (built-in sounds). S saves it to " + path;
    whole = true;
  } else if (folder) {
    editor.status = path + " is a folder: built-in sounds, and S can't save there.";
  } else if (!read.bank) {
    editor.status = "New bank (built-in sounds): couldn't read " + path + " (" + read.error + ").";
  } else if (editor.problems.empty()) {
    editor.status = "Loaded " + path;
    whole = true;
  } else {
    editor.status = "Loaded with " + problem_lines(editor.problems) + ": " + path;
  }
  if (!whole) SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", editor.status.c_str());
  editor.saved = editor.bank;
  editor.sfx.set_bank(editor.bank);
  return whole;
}

}  // namespace

bool Editor::load() { return use_bank(*this, read_bank(bank_path)); }

// The first two rows are fixed, so row 5 is entries[3]. The pointer lasts only as long as entries
// is left as it is.
const char* Editor::row_name() const {
  if (row == 0) return "engine";
  if (row == 1) return "fallback";
  return entries[static_cast<size_t>(row - 2)].name.c_str();
}

// Rows 0 and 1 both give the fallback. A listed sound without a voice of its own gets a copy of
// the fallback put in the bank on first use, even when only fields() asks; later edits of the
// fallback don't reach that copy.
sound::SfxVoice& Editor::voice() {
  if (row <= 1) return bank.fallback;
  const std::string& name = entries[static_cast<size_t>(row - 2)].name;
  auto it = bank.sounds.find(name);
  if (it == bank.sounds.end()) it = bank.sounds.emplace(name, bank.fallback).first;
  return it->second;
}

sound::OplPatch& Editor::patch() { return row == 0 ? bank.engine.patch : voice().patch; }

// The list is built anew for each use, since its make-up follows the row: engine or voice settings
// first, the instrument's last. An index into it therefore holds only for the present row.
std::vector<Field> Editor::fields() {
  std::vector<Field> list;
  if (row == 0) {
    add_engine_fields(list, bank.engine, preview_hz);
  } else {
    const bool known = row >= 2 && entries[static_cast<size_t>(row - 2)].program.has_value();
    add_voice_fields(list, voice(), known);
  }
  add_patch_fields(list, patch());
  return list;
}

void Editor::apply() {
  sfx.set_bank(bank);
  if (row == 0 && engine_on) sfx.engine(true, preview_hz);
}

void Editor::change_field(int step) {
  std::vector<Field> list = fields();
  if (list.empty()) return;
  field = std::clamp(field, 0, static_cast<int>(list.size()) - 1);
  list[static_cast<size_t>(field)].change(step);
  apply();
}

// With unsaved changes the first request only warns and arms; the second quits, if key() hasn't
// disarmed it in between.
KeyResult Editor::quit_request() {
  if (!changed() || quit_armed) return KeyResult::quit;
  status = pad_connected ? kUnsavedPad : kUnsaved;
  quit_armed = true;
  return KeyResult::none;
}

KeyResult Editor::key(Key k, bool repeat, bool shift, bool ctrl) {
  // Another key, or the same one held down, takes back the armed quit or save: Esc, Left, Esc asks
  // again, and holding Esc never quits.
  if (k != Key::escape || repeat) quit_armed = false;
  if (k != Key::s || repeat) save_armed = false;
  const int count = static_cast<int>(fields().size());
  switch (k) {
    case Key::escape:
      if (repeat) break;
      if (in_settings) {
        in_settings = false;
        break;
      }
      return quit_request();
    case Key::tab: in_settings = !in_settings; break;
    case Key::enter: in_settings = true; break;
    case Key::up:
    case Key::down: {
      const int d = k == Key::up ? -1 : 1;
      if (in_settings) {
        // The remainder of a negative number is negative, so count is added before the second one:
        // with 12 fields, up from 0 gives -1, then 11.
        field = ((field + d) % count + count) % count;
      } else {
        row = ((row + d) % kRowCount + kRowCount) % kRowCount;
        field = 0;
      }
      break;
    }
    case Key::left:
    case Key::right:
      if (in_settings) change_field((k == Key::left ? -1 : 1) * (shift ? 10 : 1));
      break;
    case Key::space:
      if (!repeat) play_adlib();
      break;
    case Key::o:
      if (!repeat) play_original();
      break;
    case Key::s:
      if (!repeat) save();
      break;
    case Key::c:
      if (ctrl) copy();
      break;
    case Key::v:
      if (ctrl) paste();
      break;
    case Key::r:
      if (ctrl) revert();
      break;
    case Key::other: break;
  }
  return KeyResult::none;
}

// Plays the row's sound with the bank as edited now, or stops it when it is on already. The
// preview of the original is silenced either way, so that the two aren't heard over each other.
void Editor::play_adlib() {
  sfx.set_bank(bank);
  if (row == 0) {
    const bool was_on = engine_on;
    sfx.engine(false, preview_hz);
    preview.playing = false;
    engine_on = false;
    if (!was_on) {
      sfx.engine(true, preview_hz);
      engine_on = true;
    }
    return;
  }
  preview.playing = false;
  const std::string name = row_name();
  if (sfx.playing(name)) {
    sfx.stop(name);
    return;
  }
  const sound::SpeakerProgram* program = nullptr;
  if (row >= 2) {
    const Entry& entry = entries[static_cast<size_t>(row - 2)];
    if (entry.program) program = &*entry.program;
  }
  sfx.start(name, program);
}

// The counterpart of play_adlib(): it silences the bank's sounds, then plays the original, or only
// stops it when it was playing. For the engine row a one-step program is made at preview_hz.
void Editor::play_original() {
  sfx.set_bank(bank);
  if (row == 0) {
    const bool was_playing = preview.playing;
    sfx.engine(false, preview_hz);
    engine_on = false;
    preview.playing = false;
    if (!was_playing) {
      preview.play(sound::SpeakerProgram{{{1, preview_hz}}, 0});
      preview.left = 1.0 / kSpeakerTickHz;
    }
    return;
  }
  sfx.stop_all();
  if (preview.playing) {
    preview.playing = false;
    return;
  }
  const Entry* entry = row >= 2 ? &entries[static_cast<size_t>(row - 2)] : nullptr;
  if (entry && entry->program) {
    preview.play(*entry->program);
  } else if (entry && !entry->pulses.empty()) {
    preview.clicks(entry->pulses);
  } else {
    status = "The original isn't known for this sound.";
  }
}

void Editor::save() {
  if ((!problems.empty() || !unread.empty()) && !save_armed) {
    // Short enough that the file's name and "S again" show in the status line.
    status = !unread.empty() ? shown_path(bank_path) + " couldn't be read (" + unread + "): S again replaces it."
                             : "Saving drops " + problem_lines(problems) + ": S again saves.";
    save_armed = true;
    return;
  }
  // Disarmed before the write: when that fails, problems and unread are as they were, and the next
  // S asks again.
  save_armed = false;
  std::string error;
  WriteRefusal unmade;  // the save says why, when the folder couldn't be made
  if (bank_path.has_parent_path()) make_folder(bank_path.parent_path(), unmade);
  if (!sound::save_sfx_bank(bank_path, bank, error)) {
    status = "Couldn't write " + shown_path(bank_path) + " (" + error + ").";
    // The status line may cut the reason short: the log has it whole.
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", status.c_str());
    return;
  }
  // Reached only after a good write: the file now holds this bank, so there is nothing left to
  // warn about.
  saved = bank;
  problems.clear();
  unread.clear();
  status = "Saved " + shown_path(bank_path) + ". The game uses it from the next sound on.";
}

// The zolta:: is needed, since inside the class the plain name finds this method and not the
// function. For "sounds/my.bank" the stem is "my" and the extension ".bank".
void Editor::keep_unsaved() const {
  zolta::keep_unsaved("Sound editor", path_to_utf8(bank_path), bank_path.parent_path(), path_to_utf8(bank_path.stem()),
                      path_to_utf8(bank_path.extension()), bank.serialize());
}

// Looks with the same folder, stem and extension that keep_unsaved() passes on, so the two must
// change together. The extension is added to the name found; no copy gives an empty note.
std::string Editor::kept_note() const {
  const std::string extension = path_to_utf8(bank_path.extension());
  const std::string kept = unsaved_copy(bank_path.parent_path(), path_to_utf8(bank_path.stem()), extension);
  if (kept.empty()) return {};
  return zolta::kept_note("\"" + kept + extension + "\", beside the bank");
}

void Editor::copy() {
  clipboard = patch();
  status = "Instrument copied.";
}

void Editor::paste() {
  if (!clipboard) return;
  patch() = *clipboard;
  apply();
  status = "Instrument pasted.";
}

// Unlike load(), it stops when the file can't be read, because use_bank() would then put the
// built-in sounds over the edits. A missing file isn't such a failure and does lead to them.
void Editor::revert() {
  BankRead read = read_bank(bank_path);
  if (!read.bank && !read.error.empty()) {
    status = "Not reverted: couldn't read " + shown_path(bank_path) + " (" + read.error + "). Your edits are kept.";
    return;
  }
  use_bank(*this, std::move(read));
  status = "Reverted to the saved bank.";
}

void Editor::click(int x, int y, int step) {
  const std::vector<Hit> boxes = hits;
  for (const Hit& hit : boxes) {
    // The right and bottom edges are outside, so boxes that touch never share a point. Where boxes
    // overlap, each is handled in turn.
    if (x < hit.x0 || x >= hit.x1 || y < hit.y0 || y >= hit.y1) continue;
    if (hit.list) {
      row = hit.index;
      in_settings = false;
      field = 0;
    } else {
      in_settings = true;
      field = hit.index;
      if (step != 0) change_field(step);
    }
  }
}

bool Editor::playing() const {
  if (preview.playing || sfx.engine_keyed()) return true;
  for (int channel = 1; channel < 9; ++channel) {
    if (sfx.voice(channel).active) return true;
  }
  return false;
}

std::vector<int16_t> Editor::audio(double elapsed_s) {
  // After a stall no more than kMaxPassSeconds of sound is made, and a negative time counts as
  // none.
  elapsed_s = std::clamp(elapsed_s, 0.0, kMaxPassSeconds);
  // The part of a sample left over goes to the next pass, so that the sound keeps pace with the
  // clock. At 48000 Hz, two passes of 0.0101 s want 484.8 and then 485.6: 484 samples, then 485.
  const double want = elapsed_s * kSampleRate + carry;
  const int n = static_cast<int>(std::floor(want));
  carry = want - n;
  std::vector<float> mix(static_cast<size_t>(n), 0.0f);
  if (n > 0) sfx.render(mix.data(), n);
  if (n > 0 && preview.playing) preview.mix(mix.data(), n);
  std::vector<int16_t> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Clamped after the gain, so that the conversion can't overflow: a mix of 2.0 becomes 1.2,
    // then 1.0, then 32767.
    const float v = std::clamp(mix[static_cast<size_t>(i)] * 0.6f, -1.0f, 1.0f);
    out[static_cast<size_t>(i)] = static_cast<int16_t>(v * 32767.0f);
  }
  return out;
}

}  // namespace zolta::sfx
