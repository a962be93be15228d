// Text drawn on a 2D screen comes from outside (folder and file names, settings.ini,
// a friend's game): every byte string reads as characters that cover it exactly, each
// drawn with a glyph, and the fitting functions keep to their cell counts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/canvas.h"
#include "platform/characters.h"
#include "platform/font.h"
#include "platform/text_fit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++count) {
    const size_t before = at;
    const char32_t c = zolta::next_character(text, at);
    if (at <= before || at > before + 4 || at > text.size() || c > 0x10FFFF) std::abort();
    zolta::glyph_of(c);
  }
  if (count != zolta::character_count(text)) std::abort();
  for (size_t n : {size_t{0}, size_t{4}, count / 2, count}) {
    const std::string_view first = zolta::first_characters(text, n);
    const std::string_view last = zolta::last_characters(text, n);
    if (zolta::character_count(first) != std::min(n, count)) std::abort();
    if (zolta::character_count(last) != std::min(n, count)) std::abort();
    if (n > 3 && zolta::character_count(zolta::fit_left(std::string(text), n)) > n) std::abort();
    if (n > 3 && zolta::character_count(zolta::fit_right(std::string(text), n)) > n) std::abort();
  }
  zolta::Canvas canvas;
  canvas.reset(64, 8, 1, 0);
  canvas.text(0, 0, text, 0xFFFFFF, 1, false);
  return 0;
}
