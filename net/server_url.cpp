/*
 * Splits a typed server address into its parts and writes them back as a Host header value and as
 * a URL. The parser stores an IPv6 host bare, and both writers put its brackets back through one
 * shared helper. The path is kept apart and appears in neither output.
 */
#include "net/server_url.h"

#include <algorithm>

namespace zolta::net {

namespace {

std::string bracketed(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

std::string ServerUrl::host_header() const {
  const int default_port = tls ? 443 : 80;
  std::string text = bracketed(host);
  if (port != default_port) text += ":" + std::to_string(port);
  return text;
}

std::string ServerUrl::curl_url() const {
  return std::string(tls ? "https://" : "http://") + bracketed(host) + ":" + std::to_string(port) + "/";
}

std::optional<ServerUrl> parse_server_url(std::string_view text) {
  // A space or control character would end up in the request line or headers.
  if (std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a byte of 0x80 or more would be negative and count as a control
        // character without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
      })) {
    return std::nullopt;
  }
  std::string scheme(text.substr(0, 8));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  ServerUrl url;
  size_t skip = 0;
  if (scheme.starts_with("wss://")) {
    url.tls = true;
    skip = 6;
  } else if (scheme.starts_with("https://")) {
    url.tls = true;
    skip = 8;
  } else if (scheme.starts_with("ws://")) {
    skip = 5;
  } else if (scheme.starts_with("http://")) {
    skip = 7;
  } else {
    return std::nullopt;
  }
  url.port = url.tls ? 443 : 80;
  const std::string_view rest = text.substr(skip);
  const size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) {
    // "/rooms//" is kept as "/rooms", and a lone "/" as an empty path.
    std::string_view path = rest.substr(slash);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    url.path = std::string(path);
  }
  std::string_view host;
  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port_text = after.substr(1);
    }
  } else {
    // An IPv6 address needs its brackets: "fe80::1" splits here into host "fe80" and port text
    // ":1", which fails the digit check.
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
  }
  if (!port_text.empty()) {
    int port = 0;
    for (const char c : port_text) {
      if (c < '0' || c > '9') return std::nullopt;
      // The cap stops a long run of digits from overflowing int, yet stays out of range: 99999
      // becomes 65536 and is refused below.
      port = std::min(port * 10 + (c - '0'), 65536);
    }
    if (port < 1 || port > 65535) return std::nullopt;
    url.port = port;
  }
  if (host.empty() || host.find_first_of(" #?@") != std::string_view::npos) return std::nullopt;
  url.host = std::string(host);
  return url;
}

}  // namespace zolta::net
