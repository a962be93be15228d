// Fuzz target: the flat JSON reader, the server-address parser and the
// printable-text filter must take any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/json.h"
#include "assets/printable.h"
#include "net/server_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto object = zolta::net::parse_json_object(text)) {
    for (const auto& [key, value] : *object) {
      // Quoting and reading again gives the same text back.
      const auto back = zolta::net::parse_json_object("{" + zolta::net::json_quote(key) + ":" +
                                                     zolta::net::json_quote(value) + "}");
      if (!back || back->at(key) != value) __builtin_trap();
    }
  }
  zolta::net::parse_server_url(text);
  if (zolta::printable_text(text, 64).size() > 64) __builtin_trap();
  return 0;
}
