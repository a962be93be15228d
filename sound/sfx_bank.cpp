/*
 * Turns a sound bank into "adlib.ini" text and back, starting from a built-in table of
 * instruments. The table rows become the bank that parsing begins with, so the text only has to
 * name what differs from it. Writing and reading share one set of key names, split the same way on
 * both sides: operator, then patch, then voice or engine. While reading, each key = value line
 * goes to a small reader that checks the value, limits it to its range and stores it or records a
 * problem. Bad input therefore costs at most its own line, and the rest of the bank stands.
 */
#include "sound/sfx_bank.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <optional>
#include <sstream>

#include "assets/printable.h"
#include "game/sfx.h"

namespace zolta::sound {

namespace {

using game::Sfx;
using Pitch = SfxVoice::Pitch;

// An operator of the built-in table: multiple/level/attack/decay/sustain/release/
// wave/scale_level and the flags S (sustained), V (vibrato), T (tremolo).
struct OpRow {
  // The brace lists in the table rely on this order. It differs from the member order of
  // OplOperator, which is why make_operator() copies field by field.
  uint8_t multiple, level, attack, decay, sustain, release, wave, scale_level;
  const char* flags;
};

struct VoiceRow {
  Sfx sfx;
  Pitch pitch;
  float hz, to_hz, time_ms;
  bool retrigger;
  int volume;
  uint8_t feedback;
  bool additive;
  OpRow mod, car;
};

// In each row the modulator comes before the carrier. The crash row, for example, sweeps from 140
// Hz to 45 Hz in 500 ms at volume 100 with feedback 7. Row order has no effect on the bank,
// because defaults() files the rows in a map by name.
constexpr VoiceRow kBuiltIn[] = {
    {Sfx::garage_rev, Pitch::original, 440, 220, 0, false, 85, 6, false, {1, 10, 15, 0, 0, 8, 0, 0, "S"}, {1, 0, 15, 0, 0, 8, 0, 0, "S"}},
    {Sfx::skid, Pitch::original, 440, 220, 0, false, 60, 3, false, {3, 34, 15, 0, 0, 9, 0, 0, "SV"}, {1, 0, 15, 0, 0, 9, 0, 0, "SVT"}},
    {Sfx::siren, Pitch::original, 440, 220, 0, false, 70, 1, false, {2, 36, 15, 0, 0, 8, 0, 0, "S"}, {1, 0, 15, 0, 0, 8, 0, 0, "S"}},
    {Sfx::title_tune, Pitch::original, 440, 220, 0, true, 100, 5, false, {1, 18, 13, 4, 3, 7, 0, 0, "S"}, {1, 0, 14, 3, 2, 7, 0, 0, "S"}},
    {Sfx::win_tune, Pitch::original, 440, 220, 0, true, 100, 5, false, {1, 18, 13, 4, 3, 7, 0, 0, "S"}, {1, 0, 14, 3, 2, 7, 0, 0, "S"}},
    {Sfx::crash, Pitch::sweep, 140, 45, 500, false, 100, 7, false, {15, 0, 15, 5, 4, 6, 0, 0, ""}, {1, 0, 15, 4, 6, 6, 0, 0, ""}},
    {Sfx::crash_car, Pitch::sweep, 200, 70, 400, false, 95, 7, false, {11, 0, 15, 5, 4, 6, 0, 0, ""}, {1, 0, 15, 4, 6, 6, 0, 0, ""}},
    {Sfx::hit_pedestrian, Pitch::sweep, 160, 55, 220, false, 85, 7, false, {3, 0, 15, 5, 4, 6, 0, 0, ""}, {1, 0, 15, 4, 6, 6, 0, 0, ""}},
    {Sfx::crash_rail, Pitch::fixed, 220, 220, 700, false, 100, 4, false, {7, 14, 15, 3, 6, 5, 0, 0, ""}, {2, 0, 15, 2, 8, 5, 0, 0, ""}},
    {Sfx::gear_grind, Pitch::fixed, 95, 220, 400, false, 100, 7, false, {5, 4, 15, 0, 0, 8, 0, 0, "ST"}, {1, 0, 15, 0, 0, 8, 0, 0, "ST"}},
    {Sfx::horn, Pitch::fixed, 52, 220, 0, false, 75, 4, true, {5, 3, 15, 0, 0, 10, 2, 0, "S"}, {4, 0, 15, 0, 0, 10, 2, 0, "S"}},
    {Sfx::helicopter, Pitch::fixed, 13, 220, 0, false, 80, 5, false, {1, 6, 15, 0, 0, 8, 1, 0, "S"}, {6, 0, 15, 0, 0, 8, 0, 0, "S"}},
    {Sfx::countdown_beep, Pitch::original, 440, 220, 0, false, 70, 0, false, {2, 42, 15, 0, 0, 9, 0, 0, "S"}, {1, 0, 15, 0, 0, 9, 0, 0, "S"}},
    {Sfx::countdown_go, Pitch::original, 440, 220, 0, false, 70, 0, false, {2, 42, 15, 0, 0, 9, 0, 0, "S"}, {1, 0, 15, 0, 0, 9, 0, 0, "S"}},
    {Sfx::splash, Pitch::sweep, 320, 60, 1400, false, 90, 7, false, {15, 0, 13, 4, 3, 5, 0, 0, ""}, {1, 0, 12, 3, 4, 5, 0, 0, ""}},
    {Sfx::thud, Pitch::sweep, 95, 45, 180, false, 95, 3, false, {1, 16, 15, 7, 6, 7, 0, 0, ""}, {1, 0, 15, 6, 8, 7, 0, 0, ""}},
    {Sfx::pulled_over, Pitch::sweep, 1100, 420, 450, false, 65, 1, false, {2, 36, 15, 0, 0, 8, 0, 0, "S"}, {1, 0, 15, 0, 0, 8, 0, 0, "S"}},
    {Sfx::intro_cable_car, Pitch::fixed, 330, 220, 1600, false, 80, 2, false, {7, 18, 15, 3, 8, 3, 0, 0, ""}, {2, 0, 15, 2, 10, 3, 0, 0, ""}},
    {Sfx::service_station, Pitch::fixed, 520, 220, 1100, false, 75, 2, false, {7, 18, 15, 3, 8, 3, 0, 0, ""}, {2, 0, 15, 2, 10, 3, 0, 0, ""}},
    {Sfx::intro_car, Pitch::sweep, 240, 70, 900, false, 85, 6, false, {1, 10, 15, 0, 0, 8, 0, 0, "S"}, {1, 0, 15, 0, 0, 8, 0, 0, "S"}},
    {Sfx::intro_logo, Pitch::fixed, 262, 220, 1300, false, 75, 1, false, {11, 22, 15, 4, 8, 4, 0, 0, ""}, {4, 0, 15, 3, 9, 4, 0, 0, ""}},
};

// A flag counts wherever its letter stands in the string, so "SVT" sets all three and "" clears
// them, including `sustained`, which is true by default in OplOperator. Rate scaling has no letter
// and is off for every built-in operator.
OplOperator make_operator(const OpRow& row) {
  OplOperator op;
  const std::string_view flags = row.flags;
  op.sustained = flags.find('S') != std::string_view::npos;
  op.vibrato = flags.find('V') != std::string_view::npos;
  op.tremolo = flags.find('T') != std::string_view::npos;
  op.scale_rate = false;
  op.multiple = row.multiple;
  op.level = row.level;
  op.attack = row.attack;
  op.decay = row.decay;
  op.sustain = row.sustain;
  op.release = row.release;
  op.wave = row.wave;
  op.scale_level = row.scale_level;
  return op;
}

// Leaves `enabled` and `transpose` at their SfxVoice defaults, true and 0, since the rows have no
// column for them. The row's `sfx` isn't read here; the caller picks the map key.
SfxVoice make_voice(const VoiceRow& row) {
  SfxVoice v;
  v.pitch = row.pitch;
  v.hz = row.hz;
  v.to_hz = row.to_hz;
  v.time_ms = row.time_ms;
  v.retrigger = row.retrigger;
  v.volume = row.volume;
  v.patch.feedback = row.feedback;
  v.patch.additive = row.additive;
  v.patch.mod = make_operator(row.mod);
  v.patch.car = make_operator(row.car);
  return v;
}

// ---- writing ----

const char* yes_no(bool value) { return value ? "yes" : "no"; }

// These words must stay the same as the ones LineReader::pitch() accepts, or a written bank would
// not read back.
const char* pitch_word(Pitch pitch) {
  switch (pitch) {
    case Pitch::fixed: return "fixed";
    case Pitch::sweep: return "sweep";
    default: return "original";
  }
}

// The int{} conversions matter: a uint8_t goes to a stream as a character, so a level of 10 would
// come out as a line break instead of "10". The prefix is "mod." or "car.", whose four characters
// apply_patch() cuts off again.
void write_operator(std::ostream& os, const char* prefix, const OplOperator& op) {
  os << prefix << "wave = " << int{op.wave} << '\n';
  os << prefix << "multiple = " << int{op.multiple} << '\n';
  os << prefix << "level = " << int{op.level} << '\n';
  os << prefix << "attack = " << int{op.attack} << '\n';
  os << prefix << "decay = " << int{op.decay} << '\n';
  os << prefix << "sustain = " << int{op.sustain} << '\n';
  os << prefix << "release = " << int{op.release} << '\n';
  os << prefix << "scale_level = " << int{op.scale_level} << '\n';
  os << prefix << "sustained = " << yes_no(op.sustained) << '\n';
  os << prefix << "vibrato = " << yes_no(op.vibrato) << '\n';
  os << prefix << "tremolo = " << yes_no(op.tremolo) << '\n';
  os << prefix << "scale_rate = " << yes_no(op.scale_rate) << '\n';
}

void write_patch(std::ostream& os, const OplPatch& patch) {
  os << "feedback = " << int{patch.feedback} << '\n';
  os << "additive = " << yes_no(patch.additive) << '\n';
  write_operator(os, "mod.", patch.mod);
  write_operator(os, "car.", patch.car);
}

// Floats use the stream's default precision of six significant digits, so 1234.567 is written as
// 1234.57.
void write_voice(std::ostream& os, const SfxVoice& v) {
  os << "enabled = " << yes_no(v.enabled) << '\n';
  os << "pitch = " << pitch_word(v.pitch) << '\n';
  os << "transpose = " << v.transpose << '\n';
  os << "hz = " << v.hz << '\n';
  os << "to_hz = " << v.to_hz << '\n';
  os << "time_ms = " << v.time_ms << '\n';
  os << "retrigger = " << yes_no(v.retrigger) << '\n';
  os << "volume = " << v.volume << '\n';
  write_patch(os, v.patch);
}

// ---- reading ----

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  s.remove_prefix(first);
  const auto last = s.find_last_not_of(" \t\r");
  // A line holding only "\r" gets past the first search, which doesn't skip that character, and is
  // found empty here. Dropping "\r" at the end lets files with CRLF line ends read like those with
  // LF.
  return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

double c_strtod(const std::string& text, char** end) {
  // Numbers in the file always use a point, whatever the process's locale.
  static const locale_t kCLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  // The locale object is made once and kept for the life of the process. If it could not be made,
  // plain strtod is used, which follows the process's locale.
  return kCLocale ? strtod_l(text.c_str(), end, kCLocale) : std::strtod(text.c_str(), end);
}

// Applies one key = value line to a record, reporting what it can't use.
class LineReader {
 public:
  // Key and value are views into the text being parsed, so a reader must not outlive that text.
  // `problems` may be null, and report() then does nothing.
  LineReader(int line, std::string_view key, std::string_view value, std::vector<SfxBank::Problem>* problems)
      : line_(line), key_(key), value_(value), problems_(problems) {}

  void report(const std::string& text) const {
    if (problems_) problems_->push_back({line_, text});
  }

  std::string_view key() const { return key_; }

  // The value as a number limited to lo..hi; empty when it isn't one.
  std::optional<double> number(double lo, double hi) const {
    // strtod needs a terminated string, which a view doesn't promise, hence the copy.
    const std::string text(value_);
    char* end = nullptr;
    const double v = text.empty() ? 0.0 : c_strtod(text, &end);
    // The whole value must be used up, so "12x" is refused rather than read as 12. The finite
    // check refuses "inf" and "nan", which strtod accepts, and overflow such as 1e999.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v)) {
      report(quoted_text(text) + " isn't a number for " + std::string(key_));
      return std::nullopt;
    }
    // A value out of range is still used, at the nearest limit: "volume = 150" stores 100 and
    // reports "volume 150 is outside 0 to 100; 100 is used".
    if (v < lo || v > hi) {
      const double limited = std::clamp(v, lo, hi);
      std::ostringstream os;
      os.imbue(std::locale::classic());
      os << key_ << " " << v << " is outside " << lo << " to " << hi << "; " << limited << " is used";
      report(os.str());
      return limited;
    }
    return v;
  }

  // Fractions are rounded, halves away from zero, so 2.5 becomes 3. Limiting comes first and the
  // limits are whole numbers, so rounding can't leave the range and the cast fits the field.
  // Without a usable number the field keeps its value.
  template <class Int>
  void integer(Int& field, int lo, int hi) const {
    if (const auto v = number(lo, hi)) field = static_cast<Int>(std::lround(*v));
  }

  void real(float& field, double lo, double hi) const {
    if (const auto v = number(lo, hi)) field = static_cast<float>(*v);
  }

  // The words are matched exactly, in lower case; "Yes" is reported and leaves the field as it
  // was.
  void boolean(bool& field) const {
    if (value_ == "1" || value_ == "on" || value_ == "yes" || value_ == "true") {
      field = true;
    } else if (value_ == "0" || value_ == "no" || value_ == "off" || value_ == "false") {
      field = false;
    } else {
      report(quoted_text(value_) + " isn't yes or no for " + std::string(key_));
    }
  }

  void pitch(Pitch& field) const {
    if (value_ == "original") field = Pitch::original;
    else if (value_ == "fixed") field = Pitch::fixed;
    else if (value_ == "sweep") field = Pitch::sweep;
    else report(quoted_text(value_) + " isn't original, fixed or sweep");
  }

 private:
  int line_;
  std::string_view key_;
  std::string_view value_;
  std::vector<SfxBank::Problem>* problems_;
};

// The result tells whether the key exists, not whether its value was usable. A bad value has
// already been reported by the reader, so true here keeps parse() from adding a second message.
bool apply_operator(const LineReader& in, std::string_view name, OplOperator& op) {
  if (name == "wave") in.integer(op.wave, 0, 3);
  else if (name == "multiple") in.integer(op.multiple, 0, 15);
  else if (name == "level") in.integer(op.level, 0, 63);
  else if (name == "attack") in.integer(op.attack, 0, 15);
  else if (name == "decay") in.integer(op.decay, 0, 15);
  else if (name == "sustain") in.integer(op.sustain, 0, 15);
  else if (name == "release") in.integer(op.release, 0, 15);
  else if (name == "scale_level") in.integer(op.scale_level, 0, 3);
  else if (name == "sustained") in.boolean(op.sustained);
  else if (name == "vibrato") in.boolean(op.vibrato);
  else if (name == "tremolo") in.boolean(op.tremolo);
  else if (name == "scale_rate") in.boolean(op.scale_rate);
  else return false;
  return true;
}

// Taking the first four characters of a shorter key just gives the whole key, so no length check
// is needed. A bare "mod." passes an empty name on and ends up as an unknown key.
bool apply_patch(const LineReader& in, OplPatch& patch) {
  const std::string_view key = in.key();
  if (key == "feedback") in.integer(patch.feedback, 0, 7);
  else if (key == "additive") in.boolean(patch.additive);
  else if (key.substr(0, 4) == "mod.") return apply_operator(in, key.substr(4), patch.mod);
  else if (key.substr(0, 4) == "car.") return apply_operator(in, key.substr(4), patch.car);
  else return false;
  return true;
}

// Keys of the engine itself are tried first; anything else falls through to the patch, whose
// answer decides whether the key is known.
bool apply_engine(const LineReader& in, EngineVoice& engine) {
  const std::string_view key = in.key();
  if (key == "enabled") in.boolean(engine.enabled);
  else if (key == "ratio") in.real(engine.ratio, 0.0625, 16);
  else if (key == "transpose") in.real(engine.transpose, -48, 48);
  else if (key == "volume") in.integer(engine.volume, 0, 100);
  else return apply_patch(in, engine.patch);
  return true;
}

bool apply_voice(const LineReader& in, SfxVoice& voice) {
  const std::string_view key = in.key();
  if (key == "enabled") in.boolean(voice.enabled);
  else if (key == "pitch") in.pitch(voice.pitch);
  else if (key == "transpose") in.real(voice.transpose, -48, 48);
  else if (key == "hz") in.real(voice.hz, 1, 6000);
  else if (key == "to_hz") in.real(voice.to_hz, 1, 6000);
  else if (key == "time_ms") in.real(voice.time_ms, 0, 60000);
  else if (key == "retrigger") in.boolean(voice.retrigger);
  else if (key == "volume") in.integer(voice.volume, 0, 100);
  else return apply_patch(in, voice.patch);
  return true;
}

}  // namespace

SfxBank SfxBank::defaults() {
  SfxBank bank;
  bank.engine.enabled = true;
  bank.engine.ratio = 1.0f;
  bank.engine.transpose = 0.0f;
  bank.engine.volume = 70;
  bank.engine.patch.feedback = 6;
  bank.engine.patch.additive = false;
  bank.engine.patch.mod = make_operator({1, 10, 15, 0, 0, 8, 0, 0, "S"});
  bank.engine.patch.car = make_operator({1, 0, 15, 0, 0, 8, 0, 0, "S"});

  // The Sfx value in this row has no effect, because make_voice() doesn't read it.
  bank.fallback = make_voice({Sfx::engine, Pitch::original, 440, 220, 0, false, 100, 6, false,
                              {1, 22, 15, 0, 0, 7, 0, 0, "S"}, {1, 0, 15, 0, 0, 7, 0, 0, "S"}});
  for (const VoiceRow& row : kBuiltIn) bank.sounds[game::sfx_name(row.sfx)] = make_voice(row);
  return bank;
}

// The reference points into this bank, so it must not be used after the bank or that entry is
// gone. The map's std::less<> lets the view be looked up without building a string.
const SfxVoice& SfxBank::sound(std::string_view name) const {
  const auto it = sounds.find(name);
  return it == sounds.end() ? fallback : it->second;
}

std::string SfxBank::serialize() const {
  std::ostringstream os;
  // The classic locale keeps the decimal point and stops digit grouping, which could turn 60000
  // into "60,000" and make it unreadable for c_strtod().
  os.imbue(std::locale::classic());
  os << "# ZOLTA! 2026 AdLib sound bank: edit it with zolta_sfx (or by hand).\n";
  os << "# Sections: [engine], [fallback] (any sound not listed), then one per sound.\n";
  os << "\n[engine]\n";
  os << "enabled = " << yes_no(engine.enabled) << '\n';
  os << "ratio = " << engine.ratio << '\n';
  os << "transpose = " << engine.transpose << '\n';
  os << "volume = " << engine.volume << '\n';
  write_patch(os, engine.patch);
  os << "\n[fallback]\n";
  write_voice(os, fallback);
  for (const auto& [name, voice] : sounds) {
    os << "\n[" << name << "]\n";
    write_voice(os, voice);
  }
  return os.str();
}

SfxBank SfxBank::parse(std::string_view text, std::vector<Problem>* problems) {
  SfxBank bank = defaults();
  std::string section;
  bool in_section = false;
  int line_number = 0;
  size_t start = 0;
  // The `<=` gives an empty text or one ending in a line break one last empty line, which is
  // skipped. For "a\nb", of size 3, `start` goes 0, 2, 4 and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;
    ++line_number;
    // Comments must fill a line of their own: in "volume = 50 # loud" the value is "50 # loud",
    // which isn't a number.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;

    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      section = std::string(trim(line.substr(1, line.size() - 2)));
      in_section = true;
      // A new name starts as a copy of the fallback as it stands at this point, so [fallback] keys
      // further down don't reach it. Built-in names keep their own settings, and a repeated
      // section carries on with the same entry. The reserved and empty names are kept out of the
      // map.
      if (!section.empty() && section != "engine" && section != "fallback" && !bank.sounds.count(section)) {
        bank.sounds.emplace(section, bank.fallback);
      }
      continue;
    }

    // The split is at the first '=', so any later one belongs to the value.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      if (problems) problems->push_back({line_number, "this line is neither a [section] nor a key = value"});
      continue;
    }
    const LineReader in(line_number, trim(line.substr(0, equals)), trim(line.substr(equals + 1)), problems);
    // Keys before any header and keys under "[]" both have an empty `section`; `in_section` tells
    // them apart for the message.
    if (!in_section) {
      in.report(quoted_text(in.key()) + " comes before the first [section]");
      continue;
    }
    if (section.empty()) {
      in.report(quoted_text(in.key()) + " is in a section without a name");
      continue;
    }
    bool known = false;
    // The find() in the last branch can't miss: the header line has either found this name in the
    // map or added it.
    if (section == "engine") known = apply_engine(in, bank.engine);
    else if (section == "fallback") known = apply_voice(in, bank.fallback);
    else known = apply_voice(in, bank.sounds.find(section)->second);
    if (!known) in.report("[" + shown_text(section, kQuotedBytes) + "] has no key " + quoted_text(in.key()));
  }
  return bank;
}

}  // namespace zolta::sound
