// The two halves of the direct handshake as plain decisions: the host judging
// a connection's first frame, the guest answering the frames of one dial.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "net/direct_framed.h"
#include "net/direct_protocol.h"

namespace zolta::net {

// What the host makes of a connection's first frame (before its limits on
// guessing and the session rule).
struct HelloVerdict {
  bool hello = false;                      // a JSON text whose "t" is "hello"; else close unanswered
  std::optional<DirectRefusal> refusal;    // the first failed check
  std::string reason;                      // its text
  bool wrong_code = false;                 // no allowed key gives the proof (refusal "code")
  DirectHello fields;
  bool matched = false;                    // an allowed entry gives the proof
  std::string label, key;                  // that entry
};

// Checks in order: proto, key, app, game. The key matches an entry whose label
// equals "via", or the "lan" entry when "via" is "code". A caller learns the
// host's program version and game build only once its proof matched.
HelloVerdict judge_hello(const Framed::Frame& frame, const std::string& app, const std::string& game,
                         const std::string& host_nonce, const std::map<std::string, std::string>& allowed);

// One connection attempt of the guest, as far as the handshake goes.
struct GuestDial {
  std::string nonce;       // this attempt's guest nonce
  std::string host_nonce;  // from the first challenge
};

struct GuestStep {
  enum class Kind { ignore, hello, not_peer, refused, wrong_proof, welcome, session_lost };
  Kind kind = Kind::ignore;
  std::string text;  // hello: the text to queue; refused: the reason as shown
  bool final_refusal = false;
  bool resumed = false;
  std::string session;
  int64_t settings_gen = 0;
  std::string settings;
};

struct GuestIdentity {
  std::string app, game, via, key;
};

// `session` is the name the guest holds (empty before the first welcome).
GuestStep guest_handshake(const Framed::Frame& frame, GuestDial& dial, const GuestIdentity& me,
                          const std::string& session);

}  // namespace zolta::net
