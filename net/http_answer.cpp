#include "net/http_answer.h"

#include <algorithm>

#include "net/address.h"

namespace zolta::net {

namespace {

constexpr std::string_view kTooLong = "its answer was too long";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_words(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A decimal or hexadecimal count of at most `limit`; nothing for anything else.
std::optional<size_t> count(std::string_view text, int base, size_t limit) {
  // Empty text is refused here, so "host:" without a port and a chunk line without digits both
  // fail.
  if (text.empty() || text.size() > 16) return std::nullopt;
  size_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && lower(c) >= 'a' && lower(c) <= 'f') digit = lower(c) - 'a' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<size_t>(base) + static_cast<size_t>(digit);
    // Too large is told apart from malformed: with limit 65535, "70000" gives 65536, and callers
    // compare the result with their limit. Stopping at the first excess also keeps the value from
    // growing with further digits, which are no longer looked at.
    if (value > limit) return limit + 1;
  }
  return value;
}

// Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they are above
// 0x7F).
bool path_byte(char c) { return c > ' ' && c < 0x7F; }

}  // namespace

std::string HttpUrl::text() const { return "http://" + format_ipv4(ipv4) + ":" + std::to_string(port) + path; }

std::optional<HttpUrl> parse_http_url(std::string_view text) {
  constexpr std::string_view kScheme = "http://";
  if (text.size() < kScheme.size() || !same_words(text.substr(0, kScheme.size()), kScheme)) return std::nullopt;
  text.remove_prefix(kScheme.size());
  const size_t path_at = text.find('/');
  // Without a slash path_at is npos, so the host is all the remaining text.
  std::string_view host = text.substr(0, path_at);
  const std::string_view path = path_at == std::string_view::npos ? std::string_view("/") : text.substr(path_at);
  HttpUrl url;
  if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
    const auto port = count(host.substr(colon + 1), 10, 65535);
    if (!port || *port == 0 || *port > 65535) return std::nullopt;
    url.port = static_cast<uint16_t>(*port);
    host = host.substr(0, colon);
  }
  const auto address = parse_ipv4(host);
  // Writing the address back must give the same text, so just one spelling of each address gets
  // through.
  if (!address || format_ipv4(*address) != host) return std::nullopt;
  if (path.size() > HttpUrl::kMaxPathBytes) return std::nullopt;
  for (const char c : path) {
    if (!path_byte(c)) return std::nullopt;
  }
  url.ipv4 = *address;
  url.path = std::string(path);
  return url;
}

// Views into pending_ dangle after this, so callers return at once. body_ keeps what was already
// taken.
HttpAnswerReader::State HttpAnswerReader::fail(std::string why) {
  state_ = State::failed;
  error_ = std::move(why);
  pending_.clear();
  pending_.shrink_to_fit();
  return state_;
}

HttpAnswerReader::State HttpAnswerReader::feed(std::string_view bytes) {
  if (state_ != State::reading) return state_;
  pending_.append(bytes);
  // Once the head is read, step_ has moved on and the code below runs in the same call, even with
  // nothing left in pending_: "Content-Length: 0" reaches done that way.
  if (step_ == Step::head && !read_head()) return state_;
  if (step_ == Step::body) {
    take_body();
  } else {
    take_chunks();
  }
  return state_;
}

HttpAnswerReader::State HttpAnswerReader::finish() {
  if (state_ != State::reading) return state_;
  // framing_ starts as until_close, so it means something only after the head; without the step_
  // test a half-received head would count as a whole answer.
  if (step_ == Step::body && framing_ == Framing::until_close) {
    state_ = State::done;
    return state_;
  }
  return fail(step_ == Step::head && pending_.empty() ? "it closed the connection without an answer"
                                                      : "its answer was cut short");
}

bool HttpAnswerReader::read_head() {
  const size_t end = pending_.find("\r\n\r\n");
  if (end == std::string::npos) {
    if (pending_.size() > kMaxHeadBytes) fail(std::string(kTooLong));
    return false;
  }
  // A head that came whole in one large piece skips the check above, so the limit is applied
  // again.
  if (end + 4 > kMaxHeadBytes) {
    fail(std::string(kTooLong));
    return false;
  }
  // The last header line keeps its "\r\n", so the searches for a line end below always find one.
  const std::string_view head(pending_.data(), end + 2);
  const size_t line_end = head.find("\r\n");
  const std::string_view status_line = head.substr(0, line_end);
  // "HTTP/1.1 200" is the shortest form: eight characters of version, a space, three digits. A
  // 13th character must be a space, which rules out a four-digit status.
  if (status_line.size() < 12 || !status_line.starts_with("HTTP/1.") || status_line[8] != ' ' ||
      (status_line.size() > 12 && status_line[12] != ' ')) {
    fail("its answer wasn't HTTP");
    return false;
  }
  const auto status = count(status_line.substr(9, 3), 10, 999);
  if (!status || *status < 100) {
    fail("its answer wasn't HTTP");
    return false;
  }
  status_ = static_cast<int>(*status);
  std::optional<size_t> length;
  bool chunked = false;
  for (size_t at = line_end + 2; at < head.size();) {
    const size_t next = head.find("\r\n", at);
    const std::string_view line = head.substr(at, next - at);
    at = next + 2;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = trimmed(line.substr(0, colon));
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (same_words(name, "content-length")) {
      const auto given = count(value, 10, max_body_);
      // A length over max_body_ comes back as max_body_ + 1 and is no error yet: chunked framing,
      // if present, overrides it, else it's refused below as too long. Repeated lengths have to
      // agree.
      if (!given || (length && *length != *given)) {
        fail("its answer wasn't HTTP");
        return false;
      }
      length = given;
    } else if (same_words(name, "transfer-encoding")) {
      // Only the end of the value counts, so "gzip, chunked" is chunked. A later header of this
      // name replaces the result of an earlier one.
      chunked = value.size() >= 7 && same_words(value.substr(value.size() - 7), "chunked");
    }
  }
  // The views used above point into pending_, so the head is erased only after the last of them.
  // What stays is the start of the body.
  pending_.erase(0, end + 4);
  if (chunked) {
    framing_ = Framing::chunked;
    step_ = Step::chunk_line;
  } else if (length) {
    if (*length > max_body_) {
      fail(std::string(kTooLong));
      return false;
    }
    framing_ = Framing::length;
    remaining_ = *length;
    step_ = Step::body;
  } else {
    step_ = Step::body;
  }
  return true;
}

void HttpAnswerReader::take_body() {
  if (framing_ == Framing::until_close) {
    if (body_.size() + pending_.size() > max_body_) {
      fail(std::string(kTooLong));
      return;
    }
    body_ += pending_;
    pending_.clear();
    return;
  }
  const size_t n = std::min(remaining_, pending_.size());
  body_.append(pending_, 0, n);
  pending_.clear();  // bytes past the announced length are not ours to read
  remaining_ -= n;
  if (remaining_ == 0) state_ = State::done;
}

// One call may take several chunks; each return while still reading keeps the place in step_ and
// remaining_. With "4\r\nWi" pending, "Wi" goes to body_ and remaining_ is 2; "ki\r\n0\r\n" then
// fills the chunk, clears its line end and finishes on the zero size.
void HttpAnswerReader::take_chunks() {
  while (state_ == State::reading) {
    if (step_ == Step::chunk_line) {
      const size_t end = pending_.find("\r\n");
      if (end == std::string::npos) {
        if (pending_.size() > kMaxChunkLineBytes) fail("its answer wasn't HTTP");
        return;
      }
      std::string_view line(pending_.data(), end);
      line = trimmed(line.substr(0, line.find(';')));
      const auto size = count(line, 16, max_body_);
      if (!size) {
        fail("its answer wasn't HTTP");
        return;
      }
      // The announced size is checked before any of its data is taken, so body_ can't pass
      // max_body_.
      if (body_.size() + *size > max_body_) {
        fail(std::string(kTooLong));
        return;
      }
      pending_.erase(0, end + 2);
      if (*size == 0) {
        state_ = State::done;  // trailers, if any, are of no interest
        return;
      }
      remaining_ = *size;
      step_ = Step::chunk_data;
    } else if (step_ == Step::chunk_data) {
      const size_t n = std::min(remaining_, pending_.size());
      body_.append(pending_, 0, n);
      pending_.erase(0, n);
      remaining_ -= n;
      if (remaining_ != 0) return;
      step_ = Step::chunk_end;
    } else {
      // A lone "\r" is a valid beginning and waits for its "\n", while a wrong byte fails without
      // waiting for a second one.
      const size_t seen = std::min<size_t>(pending_.size(), 2);
      if (pending_.compare(0, seen, std::string_view("\r\n").substr(0, seen)) != 0) {
        fail("its answer wasn't HTTP");
        return;
      }
      if (seen < 2) return;
      pending_.erase(0, 2);
      step_ = Step::chunk_line;
    }
  }
}

}  // namespace zolta::net
