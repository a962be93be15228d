// The WebSocket upgrade request and the judging of the server's answer.
#include "net/ws_protocol.h"

namespace zolta::net::ws {

namespace {

// Changes ASCII letters only, so the result doesn't depend on the locale.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Returns a view into `text`, valid only as long as the characters behind it.
std::string_view trim(std::string_view text, bool front, bool back) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (front && !text.empty() && blank(text.front())) text.remove_prefix(1);
  while (back && !text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string status_error(int status) {
  switch (status) {
    case 404: return "There's no ZOLTA! 2026 server at that address (HTTP 404). Check the server setting.";
    case 426: return "The server didn't accept the WebSocket (HTTP 426).";
    case 429:
      return "The online server is busy or has used up today's free allowance (HTTP 429). Try again later; the "
             "allowance resets at midnight UTC.";
    case 500: case 502: case 503: case 504:
      return "The online server has a problem (HTTP " + std::to_string(status) + "). Try again later.";
    default: return "The server refused the connection (HTTP " + std::to_string(status) + ").";
  }
}

}  // namespace

// `key` must be the same string later given to parse_handshake_response, which derives the
// expected answer from it. The empty line at the end completes the request.
std::string handshake_request(std::string_view host, std::string_view target, std::string_view key,
                              std::string_view user_agent) {
  std::string request = "GET ";
  request.append(target).append(" HTTP/1.1\r\nHost: ").append(host);
  request.append("\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ").append(key);
  request.append("\r\nSec-WebSocket-Version: 13\r\nUser-Agent: ").append(user_agent).append("\r\n\r\n");
  return request;
}

// The server computes the same value from the key it received, which proves that it understood the
// upgrade. The 20-byte digest always becomes 28 characters, the last one '='.
std::string accept_key(std::string_view key) {
  const std::string joined = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  const auto digest = sha1(std::span(reinterpret_cast<const uint8_t*>(joined.data()), joined.size()));
  return base64(digest);
}

// Keeps nothing between calls: while the state is 0, call it again with the whole response
// received so far, not only the new part.
HandshakeResult parse_handshake_response(std::string_view response, std::string_view key) {
  HandshakeResult result;
  const size_t end = response.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    if (response.size() > kMaxAnswerBytes) {
      result.state = 2;
      result.error = "The server's response is too long.";
    }
    return result;
  }
  // Set even when the answer is then refused. After an accepted one, bytes from this offset on
  // already belong to the WebSocket stream.
  result.header_length = end + 4;
  result.state = 2;
  // Keeps the line break of the last header line, so the search for the status line's end always
  // succeeds, even when no header fields follow.
  const std::string_view header = response.substr(0, end + 2);
  const size_t line_end = header.find("\r\n");
  const std::string_view status_line = header.substr(0, line_end);
  const size_t space = status_line.find(' ');
  int status = 0;
  int digits = 0;
  if (status_line.size() >= 5 && status_line.starts_with("HTTP/") && space != std::string_view::npos) {
    // Reads at most three digits after the first space: "HTTP/1.1 101 Switching Protocols" goes
    // through 1 and 10 to 101.
    for (size_t i = space + 1; i < status_line.size() && i <= space + 3; ++i) {
      const char c = status_line[i];
      if (c < '0' || c > '9') break;
      status = status * 10 + (c - '0');
      ++digits;
    }
  }
  if (digits == 0) {
    result.error = "The server didn't answer as a web server would.";
    return result;
  }
  result.status = status;
  if (status != 101) {
    result.error = status_error(status);
    return result;
  }
  // All three fields must be present and right. When a field is repeated, its last line decides.
  bool upgrade = false, connection = false, accepted = false;
  const std::string expected = accept_key(key);
  size_t at = line_end + 2;
  while (at < header.size()) {
    size_t next = header.find("\r\n", at);
    if (next == std::string_view::npos) next = header.size();
    const std::string_view line = header.substr(at, next - at);
    at = next + 2;
    const size_t colon = line.find(':');
    // A line without a colon is skipped rather than failing the handshake.
    if (colon == std::string_view::npos) continue;
    const std::string name = lower(trim(line.substr(0, colon), true, true));
    const std::string_view value = trim(line.substr(colon + 1), true, true);
    if (name == "upgrade") {
      upgrade = lower(value) == "websocket";
    } else if (name == "connection") {
      // This field can be a list such as "keep-alive, Upgrade", so a match anywhere in it counts.
      connection = lower(value).find("upgrade") != std::string::npos;
    } else if (name == "sec-websocket-accept") {
      // Compared without lowering, because upper and lower case are different digits in Base64.
      accepted = value == expected;
    }
  }
  if (upgrade && connection && accepted) {
    result.state = 1;
  } else {
    result.error = "The server's WebSocket handshake is wrong.";
  }
  return result;
}

}  // namespace zolta::net::ws
