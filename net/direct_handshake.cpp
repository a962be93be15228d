/*
 * Decides what a handshake frame means without touching a socket: the result comes back as a
 * verdict or a step, and the caller sends, closes or moves on. The host judges a hello against the
 * nonce it sent in its challenge. The guest answers that challenge with a proof over both nonces,
 * then checks the host's own proof in the welcome. Between calls only the guest's dial carries
 * state: its host nonce shows whether a challenge came yet.
 */
#include "net/direct_handshake.h"

#include "net/json.h"

namespace zolta::net {

namespace {

std::optional<std::map<std::string, std::string>> text_object(const Framed::Frame& frame) {
  if (frame.type != kTextFrame) return std::nullopt;
  return parse_json_object(
      std::string_view(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size()));
}

// A missing member reads as empty text, so the checks below treat absent and empty alike.
std::string member(const std::map<std::string, std::string>& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() ? std::string() : found->second;
}

}  // namespace

HelloVerdict judge_hello(const Framed::Frame& frame, const std::string& app, const std::string& game,
                         const std::string& host_nonce, const std::map<std::string, std::string>& allowed) {
  HelloVerdict verdict;
  const auto object = text_object(frame);
  if (!object || member(*object, "t") != "hello") return verdict;
  verdict.hello = true;
  verdict.fields = read_hello(*object);
  const DirectHello& hello = verdict.fields;
  if (hello.proto != kDirectProto) {
    verdict.refusal = DirectRefusal::version;
    verdict.reason = version_reason(hello.proto);
    return verdict;
  }
  // A nonce that is too short skips the key search and so ends as a wrong code.
  if (hello.nonce.size() >= kMinGuestNonce) {
    for (const auto& [label, key] : allowed) {
      // A hello with via "code" is tried against the entries "code" and "lan", one with via "lan"
      // against "lan" alone.
      if (label != hello.via && !(label == "lan" && hello.via == "code")) continue;
      if (direct_guest_proof(key, host_nonce, hello.nonce) != hello.proof) continue;
      verdict.label = label;
      verdict.key = key;
      verdict.matched = true;
      break;
    }
  }
  // An unmatched proof is answered before app and game are compared, because those reasons are
  // built from the host's own values.
  if (!verdict.matched) {
    verdict.wrong_code = true;
    verdict.refusal = DirectRefusal::code;
    verdict.reason = code_reason();
  } else if (hello.app != app) {
    verdict.refusal = DirectRefusal::app;
    verdict.reason = app_reason(app, hello.app);
  } else if (hello.game != game) {
    verdict.refusal = DirectRefusal::game;
    verdict.reason = game_reason(game, hello.game);
  }
  return verdict;
}

GuestStep guest_handshake(const Framed::Frame& frame, GuestDial& dial, const GuestIdentity& me,
                          const std::string& session) {
  GuestStep step;
  const auto object = text_object(frame);
  if (!object) {
    step.kind = GuestStep::Kind::not_peer;
    step.text = "It isn't a ZOLTA! 2026 game.";
    return step;
  }
  const std::string t = member(*object, "t");
  if (t == "error") {
    step.kind = GuestStep::Kind::refused;
    step.text = shown_reason(member(*object, "reason"));
    step.final_refusal = refusal_final(member(*object, "code"));
  } else if (t == "challenge" && dial.host_nonce.empty()) {
    // Filled once: a second challenge, or a welcome before the first one, matches no branch and
    // leaves the step at ignore.
    dial.host_nonce = member(*object, "nonce");
    DirectHello hello;
    hello.app = me.app;
    hello.game = me.game;
    hello.via = me.via;
    hello.nonce = dial.nonce;
    hello.proof = direct_guest_proof(me.key, dial.host_nonce, dial.nonce);
    hello.session = session;
    step.kind = GuestStep::Kind::hello;
    step.text = hello_text(hello);
  } else if (t == "welcome" && !dial.host_nonce.empty()) {
    // Checked before session and settings are read, so a welcome without the right proof hands
    // over neither.
    if (member(*object, "proof") != direct_host_proof(me.key, dial.host_nonce, dial.nonce)) {
      step.kind = GuestStep::Kind::wrong_proof;
      step.text = "It isn't your friend's game.";
      return step;
    }
    step.resumed = member(*object, "resumed") == "true";
    // A guest that already holds a session can't use a new one: its stream would go on where the
    // host's starts afresh.
    if (!session.empty() && !step.resumed) {
      step.kind = GuestStep::Kind::session_lost;
      return step;
    }
    step.kind = GuestStep::Kind::welcome;
    step.session = member(*object, "session");
    step.settings_gen = number(*object, "settings_gen");
    step.settings = member(*object, "settings");
  }
  return step;
}

}  // namespace zolta::net
