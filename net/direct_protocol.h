// What crosses a direct race connection: frames of a 16-bit little-endian
// length and a type byte, the handshake texts, the proofs and the refusals.
//
// Frame layout: offset 0, 2 bytes: L, the count of bytes after the length
// (type plus payload, so L = payload + 1, 1..65535); offset 2: type, 'T' a text
// message or 'B' one reliable-stream message; offset 3: L - 1 payload bytes.
// Text messages are flat JSON objects named by "t" (challenge, hello, welcome,
// error, settings) written without white space in a fixed member order, or the
// bare words ping, pong and bye. The default host port is 26989.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/address.h"

namespace zolta::net {

inline constexpr uint16_t kDirectPort = 26989;
inline constexpr int32_t kDirectProto = 1;
inline constexpr size_t kMaxFramePayload = 65'534;
inline constexpr uint8_t kTextFrame = 'T';
inline constexpr uint8_t kStreamFrame = 'B';
inline constexpr size_t kMinGuestNonce = 16;  // characters; shorter counts as a wrong code

// SHA-1 of a text as 40 lowercase hexadecimal characters.
std::string sha1_hex(std::string_view text);
// A member read as a whole signed 64-bit decimal (optional minus, leading
// zeros allowed); 0 when missing, empty, malformed or out of range.
int64_t number(const std::map<std::string, std::string>& object, std::string_view name);

std::string direct_guest_proof(std::string_view key, std::string_view host_nonce, std::string_view guest_nonce);
std::string direct_host_proof(std::string_view key, std::string_view host_nonce, std::string_view guest_nonce);

// The refusals a host sends; after a final one the guest stops trying.
enum class DirectRefusal { version, app, game, code, full, closed };
std::string refusal_code(DirectRefusal refusal);
bool refusal_final(std::string_view code);
std::string version_reason(int64_t guest_proto);
std::string app_reason(std::string_view host_app, std::string_view guest_app);
std::string game_reason(std::string_view host_game, std::string_view guest_game);
std::string code_reason();
std::string full_reason();
// Sent with "full" to a caller that proved the code of the friend whose connection
// the host still holds: a game that started again may try again once the host has
// found that connection silent, in `seconds`.
std::string still_connected_reason(int64_t seconds);
// Sent with "closed" by a host that takes no new player.
std::string closed_reason();
// Sent with the code "full" to a caller whose proof the host won't judge yet.
std::string busy_reason();
// Reasons from a host are shown only in this bounded, printable form.
inline constexpr size_t kMaxReasonBytes = 200;
std::string shown_reason(std::string_view reason);

struct DirectHello {
  int64_t proto = kDirectProto;
  std::string app, game, via, nonce, proof, session;
};

std::string challenge_text(std::string_view host_nonce);
std::string hello_text(const DirectHello& hello);
DirectHello read_hello(const std::map<std::string, std::string>& object);
std::string welcome_text(std::string_view session, bool resumed, std::string_view proof, uint32_t settings_gen,
                         std::string_view settings);
std::string error_text(DirectRefusal refusal, std::string_view reason);
std::string settings_text(uint32_t gen, std::string_view data);

// A host's offer of a direct connection, passed through the rooms server.
// Text: "direct 1" LF "key=<key>" then LF "ep=<address>" per endpoint.
struct DirectOffer {
  static constexpr size_t kMaxEndpoints = 16;
  std::string key;
  std::vector<SocketAddress> endpoints;

  std::string encode() const;
  // Endpoints that do not parse, have port 0 or that no host can have
  // (unspecified, multicast, broadcast) are skipped; at most 16 are kept.
  static std::optional<DirectOffer> decode(std::string_view text);
  friend bool operator==(const DirectOffer&, const DirectOffer&) = default;
};

}  // namespace zolta::net
