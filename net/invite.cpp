/*
 * Finds an invite in free text and writes invites out again as web or app links. parse_invite()
 * passes the whole text, then each word, to candidate(), which sends links to read_path() and
 * tries the rest as bare codes. Either way the code is decoded and formatted anew, so Invite::code
 * doesn't keep the sender's spelling. invite_server() uses the same trimming and path reading to
 * get the server's address back from a join link.
 */
#include "net/invite.h"

#include <algorithm>

#include "net/direct_code.h"
#include "net/json.h"
#include "net/room_code.h"
#include "net/server_url.h"

namespace zolta::net {

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
// What wraps links in chat messages and sentences.
constexpr std::string_view kWrapping = " \t\n\v\f\r!\"'(),.;<>?[]`";
// Cuts a query, a fragment or a further path segment off the code.
constexpr std::string_view kCodeEnd = "\t\n\r #&/?";

// Keeps the length, so a position found in the lowered copy is valid in the original text.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

std::optional<Invite> room_invite(std::string_view code) {
  const auto room = normalize_room_code(code);
  if (!room) return std::nullopt;
  return Invite{Invite::Kind::room, format_room_code(*room)};
}

std::optional<Invite> direct_invite(std::string_view code) {
  const auto direct = DirectCode::decode(code);
  if (!direct) return std::nullopt;
  return Invite{Invite::Kind::direct, direct->encode()};
}

// "join/<room code>" or "direct/<direct code>" at the start or after a slash.
std::optional<Invite> read_path(std::string_view text) {
  const std::string low = lower(text);
  const auto after_slash = [&](size_t at) { return at == 0 || low[at - 1] == '/'; };
  Invite::Kind kind = Invite::Kind::room;
  size_t start = std::string::npos;
  if (const size_t at = low.find("join/"); at != std::string::npos && after_slash(at)) {
    start = at + 5;
  } else if (const size_t at_direct = low.find("direct/"); at_direct != std::string::npos && after_slash(at_direct)) {
    kind = Invite::Kind::direct;
    start = at_direct + 7;
  } else {
    return std::nullopt;
  }
  std::string_view code = text.substr(start);
  // The code comes from the original text, not the lowered copy, so its case reaches the decoder
  // unchanged.
  code = code.substr(0, std::min(code.size(), code.find_first_of(kCodeEnd)));
  return kind == Invite::Kind::room ? room_invite(code) : direct_invite(code);
}

std::optional<Invite> candidate(std::string_view text, bool whole_text) {
  const size_t first = text.find_first_not_of(kWrapping);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kWrapping) - first + 1);
  const std::string low = lower(text);
  if (const size_t scheme = low.find("zolta2026:"); scheme != std::string::npos) {
    return read_path(text.substr(scheme + 10));
  }
  // Text that looks like a link stands or falls as one, and is never tried as a bare code.
  if (low.find("://") != std::string::npos || low.find("/join/") != std::string::npos ||
      low.find("/direct/") != std::string::npos) {
    return read_path(text);
  }
  if (auto direct = direct_invite(text)) return direct;
  // A single word of a longer text is tried as a room code only if it starts with "zolta", so
  // ordinary words in a sentence aren't. Direct codes are tried for any word.
  if (whole_text || low.rfind("zolta", 0) == 0) return room_invite(text);
  return std::nullopt;
}

}  // namespace

std::optional<Invite> parse_invite(std::string_view text) {
  // The whole text goes first, so a bare room code is tried in one piece before spaces split it.
  if (auto whole = candidate(text, true)) return whole;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(kWhiteSpace, at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(text.size(), text.find_first_of(kWhiteSpace, start));
    if (auto word = candidate(text.substr(start, end - start), false)) return word;
    at = end;
  }
  return std::nullopt;
}

std::string invite_link(std::string_view base, const Invite& invite) {
  if (base.empty()) return invite.code;
  std::string link(base);
  const std::string low = lower(base);
  if (low.rfind("wss://", 0) == 0) {
    link = "https://" + link.substr(6);
  } else if (low.rfind("ws://", 0) == 0) {
    link = "http://" + link.substr(5);
  }
  while (!link.empty() && link.back() == '/') link.pop_back();
  return link + (invite.kind == Invite::Kind::direct ? "/direct/" : "/join/") + percent_encode(invite.code);
}

std::string invite_server(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t start = text.find_first_not_of(kWhiteSpace, at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(text.size(), text.find_first_of(kWhiteSpace, start));
    at = end;
    std::string_view word = text.substr(start, end - start);
    const size_t first = word.find_first_not_of(kWrapping);
    if (first == std::string_view::npos) continue;
    word = word.substr(first, word.find_last_not_of(kWrapping) - first + 1);
    const std::string low = lower(word);
    const size_t join = low.find("/join/");
    // join + 1 skips the slash, so read_path() sees "join/" at the start. A word whose code
    // doesn't decode is passed over and the search goes on.
    if (join == std::string::npos || !read_path(word.substr(join + 1))) continue;
    std::string base(word.substr(0, join));
    if (low.rfind("https://", 0) == 0) {
      base = "wss://" + base.substr(8);
    } else if (low.rfind("http://", 0) == 0) {
      base = "ws://" + base.substr(7);
    } else if (low.rfind("wss://", 0) != 0 && low.rfind("ws://", 0) != 0) {
      continue;
    }
    if (parse_server_url(base)) return base;
  }
  return {};
}

// Looks at the scheme alone; whether an invite follows is for parse_invite() to find out.
bool is_app_link(std::string_view argument) {
  constexpr std::string_view kScheme = "zolta2026:";
  return argument.size() >= kScheme.size() && lower(argument.substr(0, kScheme.size())) == kScheme;
}

std::string app_link(const Invite& invite) {
  return std::string("zolta2026://") + (invite.kind == Invite::Kind::direct ? "direct/" : "join/") +
         percent_encode(invite.code);
}

// Bare codes, web links and app links for the same invite all come out as the same app link.
std::optional<std::string> canonical_app_link(std::string_view text) {
  const std::optional<Invite> invite = parse_invite(text);
  if (!invite) return std::nullopt;
  return app_link(*invite);
}

}  // namespace zolta::net
