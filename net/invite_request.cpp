#include "net/invite_request.h"

#include "net/invite.h"

namespace zolta::net {

std::optional<std::string> invite_request(std::string_view link) {
  if (kInviteRequestPrefix.size() + link.size() + 1 > kMaxInviteRequestBytes) return std::nullopt;
  std::string line(kInviteRequestPrefix);
  line += link;
  line.push_back('\n');
  return line;
}

std::optional<std::string> parse_invite_request(std::string_view line) {
  if (line.size() + 1 > kMaxInviteRequestBytes || line.substr(0, kInviteRequestPrefix.size()) != kInviteRequestPrefix) {
    return std::nullopt;
  }
  const std::string_view link = line.substr(kInviteRequestPrefix.size());
  if (link.substr(0, kAppLinkScheme.size()) != kAppLinkScheme || link.find('\n') != std::string_view::npos) {
    return std::nullopt;
  }
  // Read again here: whatever the sender checked, only an invite goes on, and in the
  // one form every screen reads alike.
  return canonical_app_link(link);
}

}  // namespace zolta::net
