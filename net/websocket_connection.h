// The client connection to the rooms server: TCP or TLS opened by libcurl in
// connect-only mode, the WebSocket upgrade and non-blocking message I/O.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/server_url.h"
#include "net/socket.h"
#include "net/ws_protocol.h"

namespace zolta::net {

struct ConnectOptions {
  std::string ca_file;  // trusted CA certificates instead of the TLS library's own; empty: none
  int connect_ms = 8000;
  int handshake_ms = 8000;
  std::string user_agent;
  const std::atomic<bool>* cancel = nullptr;
};

class WebSocketConnection {
 public:
  WebSocketConnection();
  WebSocketConnection(const WebSocketConnection&) = delete;
  WebSocketConnection& operator=(const WebSocketConnection&) = delete;
  ~WebSocketConnection();

  // Connects and upgrades; blocks for at most about connect_ms + handshake_ms.
  bool connect(const ServerUrl& url, std::string_view target, const ConnectOptions& options, std::string& error);
  void close();
  int socket() const;
  bool connected() const { return easy != nullptr; }

  // Queue one message as one masked frame; written by flush. False while not
  // connected, and when more than kMaxOutgoingBytes already wait unwritten.
  bool queue(ws::Opcode opcode, std::span<const uint8_t> payload);
  bool send_text(std::string_view text);
  bool send_binary(std::span<const uint8_t> bytes);

  bool flush(std::string& error);
  // Until the socket is readable (or writable while frames wait), the waker
  // fires or the time passes; returns at once while a read pass left a backlog.
  void wait(Waker& waker, int timeout_ms);
  // One read pass: appends the data messages received, answers pings and
  // closes; takes at most kPassBytes from the socket and kPassMessages
  // messages (control frames count), so that its owner gets back to its own
  // work however fast the server sends. False with a reason once the
  // connection is closed or broke.
  bool read(std::vector<ws::FrameDecoder::Message>& out, std::string& error);
  // The last read pass stopped at its limits: more may be waiting already,
  // also where polling the socket can't tell (bytes held by the decoder or TLS).
  bool backlog() const { return backlog_; }
  void shutdown(int timeout_ms);

  uint64_t unsent_bytes() const { return outgoing.size() - outgoing_sent; }

  static std::string find_system_ca();

  static constexpr uint64_t kMaxMessageBytes = 1'048'576;
  static constexpr uint64_t kMaxOutgoingBytes = 16 * 1'048'576;
  static constexpr int kMaxPendingPongs = 8;
  static constexpr size_t kPassBytes = 65'536;
  static constexpr size_t kPassMessages = 64;

 private:
  enum class Handled { keep_going, closed };
  Handled handle(ws::FrameDecoder::Message& message, std::vector<ws::FrameDecoder::Message>& out, std::string& error);
  void drop();
  void poll_socket(int timeout_ms, Waker* waker);

  void* easy = nullptr;  // CURL*
  std::vector<uint8_t> outgoing;
  uint64_t outgoing_sent = 0;
  ws::FrameDecoder decoder;
  std::vector<ws::FrameDecoder::Message> decoded;  // one pass's messages before they are handled
  bool backlog_ = false;
  int pending_pongs = 0;
};

}  // namespace zolta::net
