// Fuzz target: the bytes a client of the invite channel sends; the line up to
// the first LF is read as a request, and the link taken from it, sent again, is
// read as itself (it is canonical).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/invite_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t end = bytes.find('\n');
  const std::string_view line = bytes.substr(0, end);
  if (const auto link = zolta::net::parse_invite_request(line)) {
    const auto request = zolta::net::invite_request(*link);
    if (!request || request->size() > zolta::net::kMaxInviteRequestBytes) __builtin_trap();
    const auto again = zolta::net::parse_invite_request(std::string_view(*request).substr(0, request->size() - 1));
    if (again != link) __builtin_trap();
  }
  return 0;
}
