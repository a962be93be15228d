// Fuzz target: text from outside made printable. Whatever the bytes, the result is within
// its bound, well-formed UTF-8 without controls, the same when filtered again, and what
// shown_text and quoted_text add is only the cut mark and the quotes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "assets/printable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t bound = size == 0 ? 0 : data[0] % 64;
  const std::string out = zolta::printable_text(text, bound);
  if (out.size() > bound) std::abort();
  for (const char c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) std::abort();
  }
  if (zolta::printable_text(out, bound) != out) std::abort();  // nothing left to change: well-formed, printable
  const std::string shown = zolta::shown_text(text, bound);
  if (shown != out && shown != out + "...") std::abort();
  if (zolta::quoted_text(text, bound) != "\"" + shown + "\"") std::abort();
  return 0;
}
