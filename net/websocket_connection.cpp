/*
 * Runs a WebSocket client over a libcurl connection that libcurl only opens; the handshake and the
 * frames are handled here. connect opens the connection and completes the handshake, after which
 * the owner alternates wait, read and flush. The send methods only append frames to `outgoing`,
 * and flush moves them to the socket as far as it accepts them. `backlog_` tells wait that read
 * has left work behind. Failures found by connect and read end in drop, after which a new connect
 * is needed; a failed flush leaves the drop to its caller.
 */
#include "net/websocket_connection.h"

#include <curl/curl.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

#include "assets/printable.h"
#include "net/system_random.h"
#include "net/steady_ms.h"

namespace zolta::net {

namespace {

constexpr size_t kHandshakeReadBytes = 4096;
constexpr size_t kReadBytes = 16'384;
constexpr uint64_t kCompactAfterBytes = 65'536;
constexpr size_t kMaxDetailBytes = 200;
// A control frame carries at most 125 bytes, and the close status takes two: 125 - 2 = 123 are
// left for the reason.
constexpr size_t kMaxReasonBytes = 123;

CURL* handle_of(void* easy) { return static_cast<CURL*>(easy); }

// The process-wide libcurl start-up, once, never undone.
void global_init() {
  [[maybe_unused]] static const bool done = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
}

// libcurl calls this during connect; a nonzero result makes curl_easy_perform return
// CURLE_ABORTED_BY_CALLBACK, which connect_error reports as "Cancelled.".
int abort_check(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(data);
  return cancel != nullptr && cancel->load() ? 1 : 0;
}

std::string connect_error(CURLcode code, const std::string& host, const char* detail) {
  std::string text;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      text = "Can't find the server " + host + " (no internet connection, or a wrong address).";
      break;
    case CURLE_COULDNT_CONNECT: text = "Can't connect to the server " + host + "."; break;
    case CURLE_OPERATION_TIMEDOUT: text = "The server " + host + " didn't answer in time."; break;
    case CURLE_SSL_CONNECT_ERROR: text = "The secure connection to the server failed."; break;
    case CURLE_ABORTED_BY_CALLBACK: return "Cancelled.";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: text = "The server's certificate couldn't be verified."; break;
    default: text = std::string("Can't connect to the server: ") + curl_easy_strerror(code) + "."; break;
  }
  // libcurl's detail may end in line breaks and can hold text from the other side, so it is
  // trimmed, made printable and cut before it joins the message.
  std::string_view rest(detail);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
  if (!rest.empty()) text += " (" + printable_text(rest, kMaxDetailBytes) + ")";
  return text;
}

std::string broke(CURLcode code) {
  return std::string("The connection to the server broke (") + curl_easy_strerror(code) + ").";
}

}  // namespace

WebSocketConnection::WebSocketConnection() {
  global_init();
  decoder.max_message = kMaxMessageBytes;
}

WebSocketConnection::~WebSocketConnection() { drop(); }

std::string WebSocketConnection::find_system_ca() { return {}; }

// Ends the connection without a close frame and discards unsent frames. Repeated calls do no harm,
// since `easy` is null after the first. The decoder keeps its state until connect replaces it.
void WebSocketConnection::drop() {
  if (easy != nullptr) curl_easy_cleanup(handle_of(easy));
  easy = nullptr;
  outgoing.clear();
  outgoing_sent = 0;
  pending_pongs = 0;
  backlog_ = false;
}

void WebSocketConnection::close() { drop(); }

// Gives -1 when there is no connection or no active socket; poll_socket then leaves the entry out.
int WebSocketConnection::socket() const {
  if (easy == nullptr) return -1;
  curl_socket_t fd = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(handle_of(easy), CURLINFO_ACTIVESOCKET, &fd) != CURLE_OK) return -1;
  return fd == CURL_SOCKET_BAD ? -1 : static_cast<int>(fd);
}

bool WebSocketConnection::connect(const ServerUrl& url, std::string_view target, const ConnectOptions& options,
                                  std::string& error) {
  drop();
  CURL* handle = curl_easy_init();
  if (handle == nullptr) {
    error = "Can't start a connection (libcurl).";
    return false;
  }
  char detail[CURL_ERROR_SIZE] = {};
  const std::string address = url.curl_url();
  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  // curl_easy_perform stops once the connection, including TLS, is up; curl_easy_send and
  // curl_easy_recv work only on a handle opened this way.
  curl_easy_setopt(handle, CURLOPT_CONNECT_ONLY, 1L);
  // The Upgrade handshake belongs to HTTP/1.1, so HTTP/2 must not be negotiated.
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_ms));
  // Keeps libcurl from using signals for timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
  // libcurl calls abort_check only while progress reporting is switched on.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, abort_check);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, options.cancel);
  // With no file named, libcurl keeps its default certificate store.
  if (!options.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file.c_str());
  const CURLcode code = curl_easy_perform(handle);
  // `detail` lives on this stack frame while the handle lives on, so libcurl must let go of it
  // here.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  if (code != CURLE_OK) {
    curl_easy_cleanup(handle);
    error = connect_error(code, url.host, detail);
    return false;
  }
  easy = handle;

  uint8_t key_bytes[16];
  system_random_bytes(key_bytes);
  const std::string key = ws::base64(key_bytes);
  const std::string request = ws::handshake_request(url.host_header(), url.path + std::string(target), key,
                                                    options.user_agent);
  outgoing.assign(request.begin(), request.end());
  outgoing_sent = 0;
  // A new decoder, so half a frame from an earlier connection can't run into this one. The message
  // limit has to be set again because the new object doesn't carry it over.
  decoder = ws::FrameDecoder{};
  decoder.max_message = kMaxMessageBytes;

  const int64_t deadline = steady_now_ms() + options.handshake_ms;
  std::string response;
  Waker waker;
  while (true) {
    if (options.cancel != nullptr && options.cancel->load()) {
      error = "Cancelled.";
      drop();
      return false;
    }
    // The request sits in `outgoing` like later frames, so a partly accepted one is continued on
    // the next turn.
    if (!flush(error)) {
      drop();
      return false;
    }
    // Only up to the answer's header end (or its length limit): what follows it
    // is the server's first frames, left to read() and its limits.
    char buffer[kHandshakeReadBytes];
    while (response.find("\r\n\r\n") == std::string::npos && response.size() <= ws::kMaxAnswerBytes) {
      size_t got = 0;
      const CURLcode read = curl_easy_recv(handle_of(easy), buffer, sizeof buffer, &got);
      if (read == CURLE_AGAIN) break;
      if (read != CURLE_OK || got == 0) {
        error = "The server closed the connection during the WebSocket handshake";
        error += read != CURLE_OK ? std::string(" (") + curl_easy_strerror(read) + ")." : ".";
        drop();
        return false;
      }
      response.append(buffer, got);
    }
    const ws::HandshakeResult answer = ws::parse_handshake_response(response, key);
    if (answer.state == 2) {
      error = answer.error;
      drop();
      return false;
    }
    if (answer.state == 1) {
      const auto rest = std::span(reinterpret_cast<const uint8_t*>(response.data()), response.size())
                            .subspan(static_cast<size_t>(answer.header_length));
      decoder.feed(rest, decoded, 0);  // kept undecoded for the first read pass
      // These bytes have already left the socket, so poll wouldn't announce them; the flag makes
      // the first wait return at once.
      backlog_ = !rest.empty();
      return true;
    }
    const int64_t left = deadline - steady_now_ms();
    if (left <= 0) {
      error = "The server didn't answer the WebSocket handshake.";
      drop();
      return false;
    }
    // Waits of at most 50 ms keep `cancel` and the deadline in view while the server is silent.
    poll_socket(static_cast<int>(std::min<int64_t>(left, 50)), &waker);
  }
}

bool WebSocketConnection::queue(ws::Opcode opcode, std::span<const uint8_t> payload) {
  if (easy == nullptr) return false;
  if (outgoing_sent == outgoing.size()) {
    outgoing.clear();
    outgoing_sent = 0;
  }
  const bool data = opcode == ws::Opcode::text || opcode == ws::Opcode::binary;
  // Only text and binary frames are held back, so a ping answer or close frame can still be queued
  // when data is stuck. The test comes before the append, so one frame may carry the total past
  // the limit. False means nothing was queued.
  if (data && unsent_bytes() > kMaxOutgoingBytes) return false;
  // Client frames must be masked, and each one gets its own random key.
  ws::append_frame(outgoing, opcode, payload, system_random_u32());
  return true;
}

bool WebSocketConnection::send_text(std::string_view text) {
  return queue(ws::Opcode::text, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool WebSocketConnection::send_binary(std::span<const uint8_t> bytes) { return queue(ws::Opcode::binary, bytes); }

bool WebSocketConnection::flush(std::string& error) {
  while (easy != nullptr && outgoing_sent < outgoing.size()) {
    size_t taken = 0;
    const CURLcode code = curl_easy_send(handle_of(easy), outgoing.data() + outgoing_sent,
                                         outgoing.size() - outgoing_sent, &taken);
    // The socket is full, which isn't an error: the rest stays queued and the result is still
    // true, so callers look at unsent_bytes() to learn whether everything went out.
    if (code == CURLE_AGAIN) break;
    if (code != CURLE_OK) {
      error = broke(code);
      return false;
    }
    if (taken == 0) break;
    outgoing_sent += taken;
  }
  if (outgoing_sent == outgoing.size()) {
    outgoing.clear();
    outgoing_sent = 0;
    // Pongs are counted until the queue is completely empty, not until each one has left.
    pending_pongs = 0;
  } else if (outgoing_sent > kCompactAfterBytes) {
    // With 100,000 bytes queued and 70,000 sent, the remaining 30,000 move to the front. Waiting
    // for more than 65,536 sent bytes avoids shifting the buffer after each partial send.
    outgoing.erase(outgoing.begin(), outgoing.begin() + static_cast<std::ptrdiff_t>(outgoing_sent));
    outgoing_sent = 0;
  }
  return true;
}

void WebSocketConnection::poll_socket(int timeout_ms, Waker* waker) {
  pollfd entries[2];
  nfds_t count = 0;
  const int fd = socket();
  if (fd >= 0) {
    // POLLOUT is asked for only with bytes to send; an idle socket is nearly always writable and
    // would end each wait at once.
    entries[count++] = pollfd{fd, static_cast<short>(POLLIN | (unsent_bytes() > 0 ? POLLOUT : 0)), 0};
  }
  if (waker != nullptr && waker->usable) entries[count++] = pollfd{static_cast<int>(waker->read_end), POLLIN, 0};
  ::poll(entries, count, timeout_ms);
  if (waker != nullptr) waker->drain();
}

// With a backlog the wait must not block, because the data may be in the decoder or in libcurl,
// where poll can't see it.
void WebSocketConnection::wait(Waker& waker, int timeout_ms) { poll_socket(backlog_ ? 0 : timeout_ms, &waker); }

WebSocketConnection::Handled WebSocketConnection::handle(ws::FrameDecoder::Message& message,
                                                         std::vector<ws::FrameDecoder::Message>& out,
                                                         std::string& error) {
  switch (message.opcode) {
    case ws::Opcode::ping:
      // A server that pings faster than the socket drains gets no more pongs.
      if (pending_pongs < kMaxPendingPongs && queue(ws::Opcode::pong, message.data)) ++pending_pongs;
      return Handled::keep_going;
    case ws::Opcode::pong: return Handled::keep_going;
    case ws::Opcode::close: {
      // 1005 is the protocol's number for a close frame without a status; a payload of a single
      // byte is treated that way too.
      int status = 1005;
      std::string reason;
      std::vector<uint8_t> echo;
      if (message.data.size() >= 2) {
        // The status is big-endian: 0x03 0xE8 gives 3 * 256 + 232 = 1000.
        status = message.data[0] << 8 | message.data[1];
        reason.assign(message.data.begin() + 2, message.data.end());
        echo = {message.data[0], message.data[1]};
      }
      queue(ws::Opcode::close, echo);
      std::string ignored;
      // One attempt to send the echo; what the socket doesn't take is discarded by the drop below,
      // and a failure no longer matters.
      flush(ignored);
      error = "The server closed the connection (" + std::to_string(status);
      const std::string shown = printable_text(reason, kMaxReasonBytes);
      if (!shown.empty()) error += " " + shown;
      error += ").";
      drop();
      return Handled::closed;
    }
    default: out.push_back(std::move(message)); return Handled::keep_going;
  }
}

// Takes in what is available without blocking, within kPassMessages and kPassBytes. On false,
// `out` may still hold messages that arrived before the end, so the caller should handle those
// first.
bool WebSocketConnection::read(std::vector<ws::FrameDecoder::Message>& out, std::string& error) {
  backlog_ = false;
  if (easy == nullptr) {
    error = "Not connected.";
    return false;
  }
  size_t pass_bytes = 0;
  size_t pass_messages = 0;
  uint8_t buffer[kReadBytes];
  std::span<const uint8_t> received;
  while (true) {
    // What the decoder holds comes first; more is read only once it is all handled.
    decoded.clear();
    // The first turn feeds nothing and so brings out what the decoder still holds from connect or
    // the last pass. Pings and other control messages use up the budget too.
    const bool healthy = decoder.feed(received, decoded, kPassMessages - pass_messages);
    pass_messages += decoded.size();
    for (auto& message : decoded) {
      if (handle(message, out, error) == Handled::closed) return false;
    }
    decoded.clear();
    // Tested after the loop above, so messages decoded ahead of the fault are still delivered.
    if (!healthy) {
      error = decoder.error;
      drop();
      return false;
    }
    if (pass_messages >= kPassMessages || pass_bytes >= kPassBytes) {
      // The pass ended on its budget, not on an empty socket, so more may be waiting; the next
      // wait then returns at once.
      backlog_ = true;
      return true;
    }
    size_t got = 0;
    const CURLcode code =
        curl_easy_recv(handle_of(easy), buffer, std::min(sizeof buffer, kPassBytes - pass_bytes), &got);
    if (code == CURLE_AGAIN) return true;
    if (code != CURLE_OK) {
      error = broke(code);
      drop();
      return false;
    }
    if (got == 0) {
      error = "The server closed the connection.";
      drop();
      return false;
    }
    pass_bytes += got;
    received = std::span<const uint8_t>(buffer, got);
  }
}

// Sends what is queued, then a normal close (0x03E8 = 1000), for `timeout_ms` at most. It doesn't
// wait for the server's own close frame, and with a timeout of 0 it drops the connection without
// sending.
void WebSocketConnection::shutdown(int timeout_ms) {
  if (easy != nullptr) {
    const uint8_t normal[2] = {0x03, 0xE8};
    queue(ws::Opcode::close, normal);
  }
  const int64_t start = steady_now_ms();
  while (easy != nullptr) {
    if (unsent_bytes() > 0 && steady_now_ms() - start < timeout_ms) {
      std::string ignored;
      if (!flush(ignored)) {
        drop();
        break;
      }
      if (unsent_bytes() > 0) {
        Waker waker;
        poll_socket(10, &waker);
      }
    } else {
      // Reached when everything has gone out or time is up; the drop clears `easy`, which ends the
      // loop.
      drop();
    }
  }
  outgoing.clear();
  outgoing_sent = 0;
}

}  // namespace zolta::net
