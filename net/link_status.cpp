/*
 * Turns routes and link states into short display texts, with a fallback for values outside the
 * lists.
 */
#include "net/link_status.h"

#include <array>

namespace zolta::net {

std::string to_string(Route route) {
  switch (route) {
    case Route::via_server:
      return "via server";
    case Route::direct:
      return "direct";
    default:
      return "";
  }
}

std::string to_string(LinkState state) {
  // The state's number is the index, so the order must follow LinkState: friend_gone is 5 and
  // finds "friend gone".
  static constexpr std::array<const char*, 8> kTexts = {
      "connecting",
      "waiting for the friend",
      "connected",
      "reconnecting",
      "friend reconnecting",
      "friend gone",
      "failed",
      "closed",
  };
  const auto index = static_cast<int32_t>(state);
  if (index < 0 || index >= static_cast<int32_t>(kTexts.size())) return "?";
  return kTexts[static_cast<size_t>(index)];
}

}  // namespace zolta::net
