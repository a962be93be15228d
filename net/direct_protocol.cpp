#include "net/direct_protocol.h"

#include <span>

#include "net/json.h"
#include "assets/printable.h"
#include "net/ws_protocol.h"

namespace zolta::net {

namespace {

constexpr std::string_view kOfferTag = "direct 1";
// Makes the host's proof differ from the guest's for the same key and nonces.
constexpr std::string_view kHostRole = "host";

std::string text_member(const std::map<std::string, std::string>& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() ? std::string() : found->second;
}

bool host_address(const SocketAddress& address) {
  if (address.ipv6) {
    bool all_zero = true;
    for (const uint8_t byte : address.bytes) all_zero = all_zero && byte == 0;
    return !all_zero && address.bytes[0] != 0xFF;
  }
  const uint32_t ip = address.ipv4();
  return ip != 0 && ip != 0xFFFFFFFFu && (ip >> 28) != 0xE;
}

}  // namespace

std::string sha1_hex(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto digest = ws::sha1(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  std::string out;
  out.reserve(40);
  for (const uint8_t byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

int64_t number(const std::map<std::string, std::string>& object, std::string_view name) {
  const auto found = object.find(std::string(name));
  if (found == object.end()) return 0;
  const std::string& text = found->second;
  size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) at = 1;
  if (at >= text.size()) return 0;
  // Accumulate towards the negative side so that the lowest value fits.
  int64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return 0;
    const int digit = c - '0';
    if (value < (INT64_MIN + digit) / 10) return 0;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == INT64_MIN) return 0;
  return -value;
}

std::string direct_guest_proof(std::string_view key, std::string_view host_nonce, std::string_view guest_nonce) {
  std::string text(key);
  text += ':';
  text += host_nonce;
  text += ':';
  text += guest_nonce;
  return sha1_hex(text);
}

std::string direct_host_proof(std::string_view key, std::string_view host_nonce, std::string_view guest_nonce) {
  std::string text(key);
  text += ':';
  text += guest_nonce;
  text += ':';
  text += host_nonce;
  text += ':';
  text += kHostRole;
  return sha1_hex(text);
}

std::string refusal_code(DirectRefusal refusal) {
  switch (refusal) {
    case DirectRefusal::version: return "version";
    case DirectRefusal::app: return "app";
    case DirectRefusal::game: return "game";
    case DirectRefusal::code: return "code";
    case DirectRefusal::full: return "full";
    case DirectRefusal::closed: return "closed";
  }
  return "code";
}

bool refusal_final(std::string_view code) {
  return code == "app" || code == "game" || code == "closed" || code == "version";
}

std::string version_reason(int64_t guest_proto) {
  return guest_proto < kDirectProto
             ? "Your ZOLTA! 2026 is older than your friend's. You both need the same version."
             : "Your ZOLTA! 2026 is newer than your friend's. You both need the same version.";
}

std::string app_reason(std::string_view host_app, std::string_view guest_app) {
  return "Your friend has ZOLTA! 2026 " + std::string(host_app) + " and you have " + std::string(guest_app) +
         ". You both need the same version.";
}

std::string game_reason(std::string_view host_game, std::string_view guest_game) {
  return "Your friend's copy of ZOLTA! is " + std::string(host_game) + " and yours is " + std::string(guest_game) +
         ". You both need the same version of the original game.";
}

std::string code_reason() {
  return "That code doesn't match your friend's game. Check it with your friend: they get a new code each time they "
         "host.";
}

std::string full_reason() { return "Your friend's game already has a player."; }

std::string still_connected_reason(int64_t seconds) {
  return "Your friend's game is still connected to a player with this code. If that was your game, try again in " +
         std::to_string(seconds) + (seconds == 1 ? " second." : " seconds.");
}

std::string closed_reason() { return "Your friend's game isn't taking players any more. Ask them to host again."; }

std::string busy_reason() { return "Your friend's game is busy with other callers. Try again in a minute."; }

std::string shown_reason(std::string_view reason) { return printable_text(reason, kMaxReasonBytes); }

std::string challenge_text(std::string_view host_nonce) {
  return "{\"t\":\"challenge\",\"proto\":" + std::to_string(kDirectProto) + ",\"nonce\":\"" + std::string(host_nonce) +
         "\"}";
}

std::string hello_text(const DirectHello& hello) {
  return "{\"t\":\"hello\",\"proto\":" + std::to_string(hello.proto) + ",\"app\":" + json_quote(hello.app) +
         ",\"game\":" + json_quote(hello.game) + ",\"via\":" + json_quote(hello.via) + ",\"nonce\":\"" + hello.nonce +
         "\",\"proof\":\"" + hello.proof + "\",\"session\":" + json_quote(hello.session) + "}";
}

DirectHello read_hello(const std::map<std::string, std::string>& object) {
  DirectHello hello;
  hello.proto = number(object, "proto");
  hello.app = text_member(object, "app");
  hello.game = text_member(object, "game");
  hello.via = text_member(object, "via");
  hello.nonce = text_member(object, "nonce");
  hello.proof = text_member(object, "proof");
  hello.session = text_member(object, "session");
  return hello;
}

std::string welcome_text(std::string_view session, bool resumed, std::string_view proof, uint32_t settings_gen,
                         std::string_view settings) {
  return "{\"t\":\"welcome\",\"session\":\"" + std::string(session) + "\",\"resumed\":" + (resumed ? "true" : "false") +
         ",\"proof\":\"" + std::string(proof) + "\",\"settings_gen\":" + std::to_string(settings_gen) +
         ",\"settings\":" + json_quote(settings) + "}";
}

std::string error_text(DirectRefusal refusal, std::string_view reason) {
  return "{\"t\":\"error\",\"code\":" + json_quote(refusal_code(refusal)) + ",\"reason\":" + json_quote(reason) + "}";
}

std::string settings_text(uint32_t gen, std::string_view data) {
  return "{\"t\":\"settings\",\"gen\":" + std::to_string(gen) + ",\"data\":" + json_quote(data) + "}";
}

std::string DirectOffer::encode() const {
  std::string text(kOfferTag);
  text += "\nkey=";
  text += key;
  for (const SocketAddress& endpoint : endpoints) {
    text += "\nep=";
    text += endpoint.to_string();
  }
  return text;
}

std::optional<DirectOffer> DirectOffer::decode(std::string_view text) {
  if (text.size() < kOfferTag.size() + 1 || text.substr(0, kOfferTag.size()) != kOfferTag ||
      text[kOfferTag.size()] != '\n') {
    return std::nullopt;
  }
  DirectOffer offer;
  std::string_view rest = text.substr(kOfferTag.size() + 1);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.substr(0, 4) == "key=") {
      offer.key = std::string(line.substr(4));
    } else if (line.substr(0, 3) == "ep=") {
      const auto endpoint = SocketAddress::parse(line.substr(3), 0);
      if (endpoint && endpoint->port != 0 && host_address(*endpoint) && offer.endpoints.size() < kMaxEndpoints) {
        offer.endpoints.push_back(*endpoint);
      }
    }
  }
  if (offer.key.empty()) return std::nullopt;
  return offer;
}

}  // namespace zolta::net
