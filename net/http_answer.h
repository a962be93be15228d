// The plain-HTTP pieces of talking to a router on the LAN: an "http://" address
// with a literal IPv4 host, and the incremental reading of one answer of bounded size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zolta::net {

struct HttpUrl {
  uint32_t ipv4 = 0;  // host order
  uint16_t port = 80;
  std::string path = "/";  // printable ASCII without spaces, at most kMaxPathBytes

  static constexpr size_t kMaxPathBytes = 256;
  std::string text() const;  // "http://a.b.c.d:port/path"
};

// "http://a.b.c.d[:port][/path]" (the scheme in any case); nothing for any other
// form: names, IPv6, user parts, a path with spaces or control bytes.
std::optional<HttpUrl> parse_http_url(std::string_view text);

// Takes one HTTP/1.x answer as it arrives: the head (at most kMaxHeadBytes), then a
// body of Content-Length bytes, chunks, or everything until the connection ends,
// never more than `max_body` bytes.
class HttpAnswerReader {
 public:
  enum class State { reading, done, failed };
  static constexpr size_t kMaxHeadBytes = 8192;
  static constexpr size_t kMaxChunkLineBytes = 1024;

  explicit HttpAnswerReader(size_t max_body) : max_body_(max_body) {}

  State feed(std::string_view bytes);
  // The other side closed the connection.
  State finish();

  State state() const { return state_; }
  int status() const { return status_; }
  const std::string& body() const { return body_; }
  const std::string& error() const { return error_; }

 private:
  enum class Framing { length, chunked, until_close };
  enum class Step { head, body, chunk_line, chunk_data, chunk_end };

  State fail(std::string why);
  bool read_head();
  void take_body();
  void take_chunks();

  size_t max_body_;
  State state_ = State::reading;
  Step step_ = Step::head;
  Framing framing_ = Framing::until_close;
  size_t remaining_ = 0;  // of the body or of the current chunk
  int status_ = 0;
  std::string pending_;  // received and not yet taken
  std::string body_;
  std::string error_;
};

}  // namespace zolta::net
