// The one line a second copy of the program sends to hand an app link to the
// running copy, and the reading of it.
//
// Line: "ZOLTA2026 INVITE " (17 bytes, final space included), the link, LF;
// at most 512 bytes in all, so a link is at most 494 bytes. Answer: "OK" LF
// once the running copy acts on the link; otherwise the connection is closed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zolta::net {

inline constexpr std::string_view kInviteRequestPrefix = "ZOLTA2026 INVITE ";
inline constexpr std::string_view kAppLinkScheme = "zolta2026://";
inline constexpr size_t kMaxInviteRequestBytes = 512;

// The request line with its LF; empty when the link doesn't fit.
std::optional<std::string> invite_request(std::string_view link);
// The invite of one request line (without its LF) as a canonical app link; empty for
// anything that isn't a request for a "zolta2026://" link that holds an invite.
std::optional<std::string> parse_invite_request(std::string_view line);

}  // namespace zolta::net
