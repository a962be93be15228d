// A parsed rooms-server address ("wss://host:port/path") and the two forms of
// it that the WebSocket connection needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zolta::net {

struct ServerUrl {
  bool tls = false;
  std::string host;  // as written; an IPv6 address without brackets
  int port = 0;
  std::string path;  // "/..." without trailing slashes, or empty

  std::string host_header() const;
  std::string curl_url() const;
};

// Empty when the text is not a usable address (also when it holds a space or
// a control character anywhere).
std::optional<ServerUrl> parse_server_url(std::string_view text);

}  // namespace zolta::net
