#include "net/invite_request.h"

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
  return std::string(link);
}

}  // namespace zolta::net
