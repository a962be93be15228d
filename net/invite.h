// Invites: a room code or a direct code, found in whatever the player pasted
// (a bare code, a web link, an app link, a chat message) and written as links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zolta::net {

struct Invite {
  enum class Kind : int32_t { room = 0, direct = 1 };
  Kind kind = Kind::room;
  // Canonical: "ZOLTA-" and the four symbols, or the hyphenated direct code.
  std::string code;

  friend bool operator==(const Invite&, const Invite&) = default;
};

// The invite in a pasted text: the whole text is tried first, then each word;
// inside a sentence only a prefixed room code counts. Empty when none is found.
std::optional<Invite> parse_invite(std::string_view text);
// The web link under the rooms server's address (a WebSocket scheme becomes the
// matching web scheme): base + "/join/" or "/direct/" + the percent-encoded
// code; the bare code for an empty base.
std::string invite_link(std::string_view base, const Invite& invite);
// The rooms server a web link for a room in `text` was written under: the link's base
// with its web scheme turned back into the WebSocket one (invite_link in reverse);
// empty when the text holds no such link with a usable server address.
std::string invite_server(std::string_view text);
// "zolta2026://join/<code>" or "zolta2026://direct/<code>", the code percent-encoded.
std::string app_link(const Invite& invite);
// Whether a command-line argument (or a link the desktop drops) is an app link the
// desktop opened: it starts with the scheme "zolta2026:", in any case, whatever follows.
bool is_app_link(std::string_view argument);
// The app link of the invite found in `text` (see parse_invite), in the canonical form
// app_link writes; empty when the text holds no invite.
std::optional<std::string> canonical_app_link(std::string_view text);

}  // namespace zolta::net
