#include "assets/printable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace zolta {

namespace {

struct CodeRange {
  uint32_t first;
  uint32_t last;
};

// Characters that show nothing or change the layout of the text around them, in order:
// the C1 controls, the line and paragraph separators, the whole general category Cf
// (format) as of Unicode 14.0 (Python's unicodedata on the build machine), and the
// characters that Unicode lists as ignorable in rendering besides them: the combining
// grapheme joiner, the Hangul fillers, the Khmer inherent vowels and the reserved
// ignorable code points (U+2065, U+FFF0-FFF8, the unassigned rest of U+E0000-E0FFF).
// Variation selectors stay: they only pick the form of the visible character before them.
constexpr std::array kInvisible = {
    CodeRange{0x0080, 0x009F},    // C1 controls
    CodeRange{0x00AD, 0x00AD},    // soft hyphen
    CodeRange{0x034F, 0x034F},    // combining grapheme joiner
    CodeRange{0x0600, 0x0605},    // Arabic number signs
    CodeRange{0x061C, 0x061C},    // Arabic letter mark
    CodeRange{0x06DD, 0x06DD},    // Arabic end of ayah
    CodeRange{0x070F, 0x070F},    // Syriac abbreviation mark
    CodeRange{0x0890, 0x0891},    // Arabic pound and piastre marks above
    CodeRange{0x08E2, 0x08E2},    // Arabic disputed end of ayah
    CodeRange{0x115F, 0x1160},    // Hangul choseong and jungseong fillers
    CodeRange{0x17B4, 0x17B5},    // Khmer inherent vowels
    CodeRange{0x180E, 0x180E},    // Mongolian vowel separator
    CodeRange{0x200B, 0x200F},    // zero-width space, non-joiner, joiner, direction marks
    CodeRange{0x2028, 0x202E},    // line and paragraph separators, direction embeddings and overrides
    CodeRange{0x2060, 0x206F},    // word joiner, invisible operators, direction isolates, deprecated formats
    CodeRange{0x3164, 0x3164},    // Hangul filler
    CodeRange{0xFEFF, 0xFEFF},    // zero-width no-break space (byte order mark)
    CodeRange{0xFFA0, 0xFFA0},    // halfwidth Hangul filler
    CodeRange{0xFFF0, 0xFFFB},    // reserved, interlinear annotation
    CodeRange{0x110BD, 0x110BD},  // Kaithi number sign
    CodeRange{0x110CD, 0x110CD},  // Kaithi number sign above
    CodeRange{0x13430, 0x13438},  // Egyptian hieroglyph format controls
    CodeRange{0x1BCA0, 0x1BCA3},  // shorthand format controls
    CodeRange{0x1D173, 0x1D17A},  // musical symbol beams, ties, slurs and phrases
    CodeRange{0xE0000, 0xE00FF},  // tags and the reserved code points around them
    CodeRange{0xE01F0, 0xE0FFF},  // reserved, after the variation selectors supplement
};

// The search below needs the ranges in order, apart and each the right way round.
constexpr bool in_order() {
  for (size_t i = 0; i < kInvisible.size(); ++i) {
    if (kInvisible[i].first > kInvisible[i].last) return false;
    if (i > 0 && kInvisible[i - 1].last >= kInvisible[i].first) return false;
  }
  return true;
}
static_assert(in_order());

// Length of the well-formed UTF-8 sequence at `at` and its code point, or 0.
size_t utf8_sequence(std::string_view text, size_t at, uint32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  uint32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool printable_code(uint32_t code) {
  const auto after = std::upper_bound(kInvisible.begin(), kInvisible.end(), code,
                                      [](uint32_t c, const CodeRange& range) { return c < range.first; });
  return after == kInvisible.begin() || code > std::prev(after)->last;
}

// The printable characters of `text`, at most `max_bytes` of them; `whole` says whether
// nothing was cut.
std::string printable_part(std::string_view text, size_t max_bytes, bool& whole) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    std::string_view piece = "?";
    size_t used = 1;
    if (byte >= 0x20 && byte < 0x7F) {
      piece = text.substr(at, 1);
    } else if (byte >= 0x80) {
      uint32_t code = 0;
      const size_t length = utf8_sequence(text, at, code);
      if (length > 0) {
        used = length;
        if (printable_code(code)) piece = text.substr(at, length);
      }
    }
    if (out.size() + piece.size() > max_bytes) break;
    out += piece;
    at += used;
  }
  whole = at == text.size();
  return out;
}

}  // namespace

std::string printable_text(std::string_view text, size_t max_bytes) {
  bool whole = false;
  return printable_part(text, max_bytes, whole);
}

std::string shown_text(std::string_view text, size_t max_bytes) {
  bool whole = false;
  std::string out = printable_part(text, max_bytes, whole);
  if (!whole) out += "...";
  return out;
}

std::string quoted_text(std::string_view text, size_t max_bytes) { return "\"" + shown_text(text, max_bytes) + "\""; }

std::string shown_path(const std::filesystem::path& path) {
  const std::string text = path.string();
  std::string whole = printable_text(text, text.size());  // never longer than the text
  if (whole.size() <= kNameBytes) return whole;
  // The end names the file: the start gives way, at a character's first byte.
  size_t from = whole.size() - kNameBytes;
  while ((static_cast<unsigned char>(whole[from]) & 0xC0) == 0x80) ++from;
  return "..." + whole.substr(from);
}

}  // namespace zolta
