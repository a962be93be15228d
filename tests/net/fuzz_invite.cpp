// Fuzz target: the invite finder takes any pasted text; an invite it finds
// survives its own app and web links, and a server a link names is a usable one.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/invite.h"
#include "net/server_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto invite = zolta::net::parse_invite(text)) {
    if (zolta::net::parse_invite(zolta::net::app_link(*invite)) != invite) __builtin_trap();
    if (zolta::net::parse_invite(zolta::net::invite_link("wss://rooms.example/", *invite)) != invite) __builtin_trap();
    if (zolta::net::parse_invite(invite->code) != invite) __builtin_trap();
  }
  const std::string server = zolta::net::invite_server(text);
  if (!server.empty() && !zolta::net::parse_server_url(server)) __builtin_trap();
  return 0;
}
