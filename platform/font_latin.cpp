// The accented letters of the Latin-1 and Latin Extended-A blocks, made from the basic
// font's letters: a small letter keeps its shape under an accent in rows 0-1, a capital
// is squeezed into rows 2-6 below it; a cedilla or an ogonek goes into row 7.
#include <cstddef>
#include <string_view>

#include "platform/font.h"

namespace zolta {
namespace {

constexpr char32_t kFirst = 0xC0;
constexpr char32_t kLast = 0x17F;

// Each letter from U+00C0 to U+017F: its base letter and its accent. A base of '?' has
// no glyph; '*' is drawn whole (kJoined). Accents: g grave, a acute, c circumflex,
// t tilde, d diaeresis, r ring, m macron, b breve, h double acute, . dot, v caron,
// , cedilla (below), o ogonek (below), / stroke, - none (a dotless i).
constexpr std::string_view kBases =
    "AAAAAA*CEEEEIIIIDNOOOOO?OUUUUY?*aaaaaa*ceeeeiiii?nooooo?ouuuuy?y"   // U+00C0
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKk?LlLlLl?"   // U+0100
    "?LlNnNnNn???OoOoOo**RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZz?";  // U+0140
constexpr std::string_view kAccents =
    "gactdr*,gacdgacd/tgactd?/gacda?*gactdr*,gacdgacd?tgactd?/gacda?d"
    "mmbbooaacc..vvvv//mmbb..oovvccbb..,acc//ttmmbboo.-??cc,,?aa,,vv?"
    "?//aa,,vv???mmbbhh**aa,,vvaacc,,vv,,vv//ttmmbbrrhhooccccdaa..vv?";

constexpr Glyph kSharpS = {0x1E, 0x33, 0x33, 0x1B, 0x33, 0x33, 0x1B, 0x03};
constexpr Glyph kCapitalAe = {0x7C, 0x36, 0x33, 0x7F, 0x33, 0x33, 0x73, 0x00};
constexpr Glyph kSmallAe = {0x00, 0x00, 0x36, 0x48, 0x7E, 0x09, 0x76, 0x00};
constexpr Glyph kCapitalOe = {0x76, 0x09, 0x09, 0x79, 0x09, 0x09, 0x76, 0x00};
constexpr Glyph kSmallOe = {0x00, 0x00, 0x36, 0x49, 0x79, 0x09, 0x76, 0x00};

const Glyph& joined(char32_t c) {
  switch (c) {
    case 0xC6: return kCapitalAe;
    case 0xE6: return kSmallAe;
    case 0x152: return kCapitalOe;
    case 0x153: return kSmallOe;
    default: return kSharpS;
  }
}

// The two rows of an accent above a letter.
std::array<uint8_t, 2> accent_rows(char accent) {
  switch (accent) {
    case 'g': return {0x07, 0x00};
    case 'a': return {0x38, 0x00};
    case 'c': return {0x0C, 0x21};
    case 't': return {0x6E, 0x3B};
    case 'd': return {0x33, 0x00};
    case 'r': return {0x1E, 0x12};
    case 'm': return {0x3F, 0x00};
    case 'b': return {0x21, 0x1E};
    case 'h': return {0x36, 0x1B};
    case '.': return {0x0C, 0x00};
    case 'v': return {0x21, 0x0C};
    default: return {0x00, 0x00};
  }
}

// A capital's seven rows squeezed into five: rows equal to the one above them go
// first, then the second and the second-last row.
Glyph squeezed(const Glyph& capital) {
  uint8_t rows[7];
  size_t count = 7;
  for (size_t i = 0; i < 7; ++i) rows[i] = capital[i];
  const auto drop = [&](size_t at) {
    for (size_t i = at; i + 1 < count; ++i) rows[i] = rows[i + 1];
    --count;
  };
  while (count > 5) {
    size_t at = 0;
    for (size_t i = 1; i < count && at == 0; ++i) {
      if (rows[i] == rows[i - 1]) at = i;
    }
    drop(at != 0 ? at : count == 7 ? 1 : count - 2);
  }
  Glyph out{};
  for (size_t i = 0; i < 5; ++i) out[i + 2] = rows[i];
  return out;
}

// A line through the letter: across its stem, or from corner to corner for O.
void stroke(Glyph& g, char base) {
  switch (base) {
    case 'O':
      for (size_t r = 0; r < 7; ++r) g[r] |= static_cast<uint8_t>(0x40 >> r);
      break;
    case 'o':
      for (size_t r = 1; r < 8; ++r) g[r] |= static_cast<uint8_t>(0x80 >> r);
      break;
    case 'D': g[3] |= 0x09; break;
    case 'd': g[1] |= 0x48; break;
    case 'H': g[1] |= 0x0C; break;
    case 'h': g[1] |= 0x09; break;
    case 'L': g[2] |= 0x08, g[4] |= 0x01; break;
    case 'l': g[2] |= 0x10, g[4] |= 0x02; break;
    case 'T': g[3] |= 0x1E; break;
    case 't': g[4] |= 0x1E; break;
    default: break;
  }
}

Glyph compose(char base, char accent) {
  Glyph g = kFont8x8[static_cast<unsigned char>(base)];
  const bool capital = base >= 'A' && base <= 'Z';
  switch (accent) {
    case '/': stroke(g, base); return g;
    case ',': g[7] |= 0x0C; return g;
    case 'o': g[7] |= 0x30; return g;
    case '-': g[0] = 0; return g;
    default: break;
  }
  if (capital) {
    g = squeezed(g);
  } else if (base == 'i' || base == 'j') {
    g[0] = 0;  // the accent takes the dot's place
  } else if (g[0] != 0 || g[1] != 0) {
    // A tall small letter (d, l, t ...): an acute or a caron becomes a stroke in the
    // last column, clear of the stem; other accents stand on it.
    if (accent == 'a' || accent == 'v') {
      g[0] |= 0x80;
      g[1] |= 0x80;
      return g;
    }
  }
  const std::array<uint8_t, 2> rows = accent_rows(accent);
  g[0] |= rows[0];
  g[1] |= rows[1];
  return g;
}

struct LatinGlyphs {
  LatinGlyphs() {
    for (char32_t c = kFirst; c <= kLast; ++c) {
      const size_t i = c - kFirst;
      const char base = kBases[i];
      const char accent = kAccents[i];
      if (base == '?') {
        glyphs[i] = kFont8x8['?'];
      } else if (base == '*') {
        glyphs[i] = joined(c);
      } else {
        glyphs[i] = compose(base, accent);
      }
    }
  }
  std::array<Glyph, kLast - kFirst + 1> glyphs{};
};

static_assert(kBases.size() == kLast - kFirst + 1 && kAccents.size() == kBases.size());

}  // namespace

const Glyph& glyph_of(char32_t character) {
  static const LatinGlyphs kLatin;
  if (character < 0x80) return kFont8x8[character];
  if (character == 0xA0) return kFont8x8[' '];  // no-break space
  // The accents alone, as the dead keys of a keyboard layout show them.
  static constexpr Glyph kDiaeresis = {0x00, 0x33, 0x33, 0x00, 0x00, 0x00, 0x00, 0x00};
  static constexpr Glyph kMacron = {0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  static constexpr Glyph kDegree = {0x1C, 0x36, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00};
  static constexpr Glyph kAcute = {0x30, 0x18, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00};
  static constexpr Glyph kCedilla = {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x18, 0x0E};
  switch (character) {
    case 0xA8: return kDiaeresis;
    case 0xAF: return kMacron;
    case 0xB0: return kDegree;
    case 0xB4: return kAcute;
    case 0xB8: return kCedilla;
    default: break;
  }
  if (character >= kFirst && character <= kLast) return kLatin.glyphs[character - kFirst];
  return kFont8x8['?'];
}

}  // namespace zolta
