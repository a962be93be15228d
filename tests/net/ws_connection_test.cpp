/*
 * Drives a WebSocketConnection against two kinds of loopback peer: a Node WebSocket server run as
 * a child process, and a ScriptedServer whose callback decides which bytes the client gets and
 * when. The connection leaves its rounds to the owner, so exchange() repeats flush, wait and read,
 * while read_until_done() only reads and waits and needs a flush before it. What a script records
 * goes into locals of the test, which are compared only after server.finish(), or after a message
 * that the script sent later has arrived.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "net/websocket_connection.h"
#include "scripted_server.h"
#include "test_certificates.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace zolta::net {
namespace {

using zolta::testing::ChildProcess;
using testing::ScriptedConnection;
using testing::ScriptedServer;
using zolta::testing::TempDir;
using Message = ws::FrameDecoder::Message;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the wall clock can't upset a time limit. The cast drops
// fractions: 299.9 ms counts as 299.
int64_t elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

std::string text_of(const Message& m) { return std::string(m.data.begin(), m.data.end()); }

ConnectOptions quick_options() {
  ConnectOptions options;
  options.connect_ms = 3000;
  options.handshake_ms = 3000;
  options.user_agent = "ZOLTA2026/test";
  return options;
}

// A bad URL is recorded as a failure without ending the test; the default ServerUrl then stands
// in, so the empty optional is not dereferenced.
ServerUrl url_of(const std::string& text) {
  const auto url = parse_server_url(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url.value_or(ServerUrl{});
}

// Runs the owner's round until `count` messages are in or the connection fails.
bool exchange(WebSocketConnection& c, std::vector<Message>& out, size_t count, std::string& error,
              int timeout_ms = 5000) {
  // Nothing signals this waker, so a wait ends by the connection itself or after its 50 ms, and
  // the time limit is looked at again each round.
  Waker waker;
  const auto start = Clock::now();
  while (out.size() < count && elapsed_ms(start) < timeout_ms) {
    // Flushing comes first in each round because it sends the caller's queued messages and also
    // the pongs that the read of the round before may have queued.
    if (!c.flush(error)) return false;
    c.wait(waker, 50);
    if (!c.read(out, error)) return false;
  }
  // Messages already in `out` count too, so callers clear it before they wait for new ones. On a
  // timeout `error` keeps its old text, which is why tests that expect a failure compare the text
  // as well as the result.
  return out.size() >= count;
}

// The node WebSocket test server (plain, or TLS with the given files).
class NodeServer {
 public:
  // ASSERT macros can't be used in a constructor, so a failed start is left in `problem` and
  // `port` stays 0. A test has to check `problem` before it uses the port.
  NodeServer(const std::string& cert = "", const std::string& key = "") {
    const std::string node = zolta::testing::find_program("node");
    const std::string script = std::string(ZOLTA_SOURCE_DIR) + "/ws_server.js";
    struct stat info;
    if (node.empty() || stat((std::string(ZOLTA_SOURCE_DIR) + "/node_modules/ws").c_str(), &info) != 0) {
      problem = "node or its ws package is missing: run scripts/setup.sh";
      return;
    }
    std::vector<std::string> argv = {node, script};
    // Without a certificate the server gets no extra arguments and speaks plain ws; the key counts
    // only together with a certificate.
    if (!cert.empty()) argv.insert(argv.end(), {"--cert", cert, "--key", key});
    process_ = std::make_unique<ChildProcess>(argv);
    // The first output line is the sign that the server is ready, so no connect can come before
    // the port is open.
    const std::string line = process_->read_line(15'000);
    if (line.rfind("LISTENING ", 0) != 0) {
      problem = "the WebSocket test server didn't start";
      return;
    }
    // "LISTENING " is 10 characters long, so "LISTENING 40123" gives 40123.
    port = static_cast<uint16_t>(std::stoi(line.substr(10)));
  }
  uint16_t port = 0;
  std::string problem;

 private:
  // Lives as long as the NodeServer object; null when node or its package is missing.
  std::unique_ptr<ChildProcess> process_;
};

// Reads passes until the text "done": the messages before it, and the most one pass gave.
std::pair<size_t, size_t> read_until_done(WebSocketConnection& c) {
  Waker waker;
  std::string error;
  size_t messages = 0, largest = 0;
  const auto start = Clock::now();
  while (elapsed_ms(start) < 10'000) {
    std::vector<Message> out;
    if (!c.read(out, error)) break;
    // Taken before the check for "done", so the last pass counts towards the largest one too.
    largest = std::max(largest, out.size());
    // Only the last message of a pass is compared, which is enough because the servers send "done"
    // after all the others. It is left out of the count: a last pass of 5 messages adds 4.
    if (!out.empty() && text_of(out.back()) == "done") return {messages + out.size() - 1, largest};
    messages += out.size();
    // Returns at once while a pass left a backlog, even where the socket can't show it.
    c.wait(waker, 1000);
  }
  ADD_FAILURE() << "no \"done\": " << error;
  return {messages, largest};
}

// Has to be the first traffic on a connection that was opened with the /rooms base and the
// /v1/create?name=a%20b path, because the answer to "path" is compared with both joined. The
// ASSERTs leave only this helper; the calling test goes on after them.
void echo_round(WebSocketConnection& c) {
  std::string error;
  std::vector<uint8_t> big(200'000);
  // The product wraps at 256 (byte 9 is 279 - 256 = 23), so a lost or shifted stretch shows up in
  // the comparison. At 200,000 bytes the frame also needs the 64-bit length form.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31);
  EXPECT_TRUE(c.send_text("path"));
  EXPECT_TRUE(c.send_text("hello"));
  EXPECT_TRUE(c.send_binary(std::vector<uint8_t>{0, 1, 2, 255}));
  EXPECT_TRUE(c.send_binary(big));
  EXPECT_TRUE(c.send_text("ping abc"));  // the server pings; the pong goes back by itself
  EXPECT_TRUE(c.send_text("after ping"));
  std::vector<Message> out;
  // Six messages go out but five come back: "ping abc" makes the server send a ping, which the
  // connection answers without handing it to the owner.
  ASSERT_TRUE(exchange(c, out, 5, error)) << error;
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].opcode, ws::Opcode::text);
  EXPECT_EQ(text_of(out[0]), "/rooms/v1/create?name=a%20b");
  EXPECT_EQ(text_of(out[1]), "hello");
  EXPECT_EQ(out[2].opcode, ws::Opcode::binary);
  EXPECT_EQ(out[2].data, (std::vector<uint8_t>{0, 1, 2, 255}));
  EXPECT_EQ(out[3].data, big);
  EXPECT_EQ(text_of(out[4]), "after ping");
}

TEST(NetWebSocketConnection, EchoesTextAndBinaryWithTheNodeServer) {
  NodeServer server;
  ASSERT_TRUE(server.problem.empty()) << server.problem;
  WebSocketConnection c;
  std::string error;
  // The base ends in a slash and the path starts with one; echo_round expects a single slash where
  // they meet. The TLS test gives the base without the slash and expects the same result.
  ASSERT_TRUE(c.connect(url_of("ws://127.0.0.1:" + std::to_string(server.port) + "/rooms/"), "/v1/create?name=a%20b",
                        quick_options(), error))
      << error;
  EXPECT_GE(c.socket(), 0);
  echo_round(c);

  // A message of exactly 1 MiB passes; one byte more ends the connection.
  std::vector<Message> out;
  c.send_text("big 1048576");
  ASSERT_TRUE(exchange(c, out, 1, error, 10'000)) << error;
  EXPECT_EQ(out[0].data.size(), 1'048'576u);
  // The server fills byte i with i & 255, so byte 1000 is 232.
  EXPECT_EQ(out[0].data[1000], static_cast<uint8_t>(1000 & 255));
  c.send_text("big 1048577");
  // Without this the 1 MiB message would still satisfy the count of 1, and exchange would return
  // true without reading.
  out.clear();
  EXPECT_FALSE(exchange(c, out, 1, error, 10'000));
  EXPECT_EQ(error, "The server sent a WebSocket message that is too large.");
  EXPECT_FALSE(c.connected());

  // The same object connects again after a failure, so nothing of the refused message may be left
  // in it.
  ASSERT_TRUE(c.connect(url_of("ws://127.0.0.1:" + std::to_string(server.port)), "/", quick_options(), error));
  c.send_text("close 1001 going away");
  EXPECT_FALSE(exchange(c, out, 1, error));
  EXPECT_EQ(error, "The server closed the connection (1001 going away).");
  EXPECT_EQ(c.socket(), -1);
}

TEST(NetWebSocketConnection, TlsWithTheTestCaAndWithAWrongOne) {
  TempDir dir;
  TestCertificates certs(dir);
  ASSERT_TRUE(certs.ok) << "openssl couldn't make the test certificates";
  NodeServer server(certs.cert, certs.key);
  ASSERT_TRUE(server.problem.empty()) << server.problem;
  const auto url = url_of("wss://localhost:" + std::to_string(server.port) + "/rooms");
  ConnectOptions options = quick_options();
  options.ca_file = certs.ca;
  WebSocketConnection c;
  std::string error;
  ASSERT_TRUE(c.connect(url, "/v1/create?name=a%20b", options, error)) << error;
  echo_round(c);
  // A flood through TLS is read a bounded pass at a time too.
  c.send_text("flood 100000");
  // read_until_done never flushes, so the request has to be on its way before it starts.
  ASSERT_TRUE(c.flush(error));
  // The pair is the number of messages before "done" and the largest pass. All 100,000 have to
  // arrive, and the fullest pass has to hit the bound exactly.
  EXPECT_EQ(read_until_done(c), std::make_pair(size_t{100'000}, size_t{WebSocketConnection::kPassMessages}));
  c.shutdown(1000);
  EXPECT_FALSE(c.connected());

  // Only the CA file differs from the connect that worked above, so the refusal comes from
  // checking the certificate. The reason in brackets is not compared, just the fixed start.
  options.ca_file = certs.other_ca;
  EXPECT_FALSE(c.connect(url, "/", options, error));
  EXPECT_EQ(error.rfind("The server's certificate couldn't be verified. (", 0), 0u) << error;
  EXPECT_EQ(c.socket(), -1);
}

TEST(NetWebSocketConnection, HandshakeRefusals) {
  struct Case {
    const char* answer;  // empty: the right 101 answer with a wrong accept key
    const char* error;
  };
  const Case cases[] = {
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
       "There's no ZOLTA! 2026 server at that address (HTTP 404). Check the server setting."},
      {"HTTP/1.1 426 Upgrade Required\r\n\r\n", "The server didn't accept the WebSocket (HTTP 426)."},
      {"HTTP/1.1 429 Too Many Requests\r\n\r\n",
       "The online server is busy or has used up today's free allowance (HTTP 429). Try again later; the allowance "
       "resets at midnight UTC."},
      {"HTTP/1.1 502 Bad Gateway\r\n\r\n", "The online server has a problem (HTTP 502). Try again later."},
      {"HTTP/1.1 418 Teapot\r\n\r\n", "The server refused the connection (HTTP 418)."},
      {"SSH-2.0-Other\r\n\r\n", "The server didn't answer as a web server would."},
      {"", "The server's WebSocket handshake is wrong."},
  };
  for (const Case& c : cases) {
    ScriptedServer server([&](ScriptedConnection& conn) {
      conn.read_request();
      // The fixed accept value belongs to the sample key used in ws_protocol_test.cpp. The client
      // makes a new key for each connect, so the value is well formed but doesn't match.
      conn.send(c.answer[0] != '\0' ? std::string(c.answer)
                                    : "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                      "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
      conn.idle(2000);
    });
    WebSocketConnection ws;
    std::string error;
    EXPECT_FALSE(ws.connect(url_of("ws://127.0.0.1:" + std::to_string(server.port())), "/x", quick_options(), error));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(ws.connected());
  }
}

TEST(NetWebSocketConnection, AnswerAndFirstMessageInOnePacket) {
  std::string request;
  ScriptedServer server([&](ScriptedConnection& conn) {
    request = conn.read_request();
    const auto frame = testing::server_frame(0x81, "first");
    // One send carries both parts, so the client can meet frame bytes right behind the blank line
    // that ends the answer and must not lose them.
    conn.send(testing::upgrade_answer(request) + std::string(frame.begin(), frame.end()));
    conn.idle(3000);
  });
  WebSocketConnection c;
  std::string error;
  ASSERT_TRUE(c.connect(url_of("ws://127.0.0.1:" + std::to_string(server.port()) + "/base"), "/v1/join/AB?x=1",
                        quick_options(), error))
      << error;
  std::vector<Message> out;
  // There is no wait before this read: the message left together with the answer that connect()
  // has already handled.
  ASSERT_TRUE(c.read(out, error)) << error;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(text_of(out[0]), "first");
  // The script stored the request before it sent the message read above, so it is complete here.
  // The URL's /base and the path given to connect() are joined in the request line.
  EXPECT_EQ(request.rfind("GET /base/v1/join/AB?x=1 HTTP/1.1\r\nHost: 127.0.0.1:", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nUser-Agent: ZOLTA2026/test\r\n"), std::string::npos);
  c.close();
}

TEST(NetWebSocketConnection, SilenceTimesOutAndCancelStopsAtOnce) {
  {
    ScriptedServer server([](ScriptedConnection& conn) { conn.idle(); });
    ConnectOptions options = quick_options();
    options.handshake_ms = 300;
    WebSocketConnection c;
    std::string error;
    const auto start = Clock::now();
    EXPECT_FALSE(c.connect(url_of("ws://127.0.0.1:" + std::to_string(server.port())), "/", options, error));
    EXPECT_EQ(error, "The server didn't answer the WebSocket handshake.");
    // The 20 ms below the limit allow for timer rounding. The upper bound stays under the 3000 ms
    // of quick_options, so it also shows that the 300 ms setting was used.
    EXPECT_GE(elapsed_ms(start), 280);
    EXPECT_LT(elapsed_ms(start), 2000);
  }
  for (const char* scheme : {"ws", "wss"}) {  // during the upgrade, and during the TLS connect
    ScriptedServer server([](ScriptedConnection& conn) { conn.idle(); });
    std::atomic<bool> cancel{false};
    ConnectOptions options = quick_options();
    // The options hold just a pointer, so the flag has to outlive connect(); the other thread sets
    // it while connect() is blocked.
    options.cancel = &cancel;
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      cancel = true;
    });
    WebSocketConnection c;
    std::string error;
    const auto start = Clock::now();
    // An EXPECT and not an ASSERT, because leaving the scope here would destroy a thread that is
    // not joined, which ends the whole program.
    EXPECT_FALSE(c.connect(url_of(std::string(scheme) + "://127.0.0.1:" + std::to_string(server.port())), "/",
                           options, error));
    canceller.join();
    EXPECT_EQ(error, "Cancelled.") << scheme;
    // Less than the 3000 ms limits, so the flag and not a timeout ended the wait.
    EXPECT_LT(elapsed_ms(start), 2500) << scheme;
  }
}

TEST(NetWebSocketConnection, ClosePingAndFloodFromTheServer) {
  struct Case {
    // A close payload is a two-byte status, high byte first, and then the reason: 0x03 0xE9 is 3 *
    // 256 + 233 = 1001. An empty payload is reported as 1005, the code for no status. The literals
    // are split after the status because b and a are hex digits and would be taken into the
    // escape.
    std::string close_payload;
    const char* error;
    // What the client must send back: the status alone, without the reason. In the third case \r,
    // \n and the escape character each become a question mark in the error text.
    std::vector<uint8_t> echo;
  };
  const Case cases[] = {
      {"\x03\xE9" "bye", "The server closed the connection (1001 bye).", {0x03, 0xE9}},
      {"", "The server closed the connection (1005).", {}},
      {"\x03\xE8" "a\r\nb\x1b[2J", "The server closed the connection (1000 a??b?[2J).", {0x03, 0xE8}},
  };
  for (const Case& k : cases) {
    std::optional<testing::ClientFrame> pong, echo;
    ScriptedServer server([&](ScriptedConnection& conn) {
      conn.send(testing::upgrade_answer(conn.read_request()));
      conn.send(testing::server_frame(0x89, "abc"));
      // The script waits for the pong before it sends the close, so the pong has to go out during
      // exchange() and can't be skipped because the connection is ending.
      pong = conn.read_frame();
      conn.send(testing::server_frame(0x88, k.close_payload));
      echo = conn.read_frame();
    });
    WebSocketConnection c;
    std::string error;
    ASSERT_TRUE(c.connect(url_of("ws://127.0.0.1:" + std::to_string(server.port())), "/", quick_options(), error));
    std::vector<Message> out;
    EXPECT_FALSE(exchange(c, out, 1, error));
    EXPECT_EQ(error, k.error);
    EXPECT_TRUE(out.empty());
    // Waits for the script, which fills `pong` and `echo`. Nothing is called on the connection
    // after exchange() gave up, so the close echo must have been written by then.
    server.finish();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->first, 0x8A);
    EXPECT_TRUE(pong->masked);
    EXPECT_EQ(pong->payload, (std::vector<uint8_t>{'a', 'b', 'c'}));
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->first, 0x88);
    EXPECT_TRUE(echo->masked);
    EXPECT_EQ(echo->payload, k.echo);
  }
}

TEST(NetWebSocketConnection, QueuedPongsAreBounded) {
  int pongs = 0;
  ScriptedServer server([&](ScriptedConnection& conn) {
    conn.send(testing::upgrade_answer(conn.read_request()));
    std::string flood;
    for (int i = 0; i < 100; ++i) {
      const auto ping = testing::server_frame(0x89, "p");
      flood.append(ping.begin(), ping.end());
    }
    const auto done = testing::server_frame(0x81, "done");
    conn.send(flood + std::string(done.begin(), done.end()));
    // The client's text frame marks the end. It was queued behind the pongs, so all that were kept
    // have been counted by then.
    while (auto frame = conn.read_frame()) {
      if (frame->first == 0x8A) ++pongs;
      if (frame->first == 0x81) break;
    }
  });
  WebSocketConnection c;
  std::string error;
  ASSERT_TRUE(c.connect(url_of("ws://127.0.0.1:" + std::to_string(server.port())), "/", quick_options(), error));
  std::vector<Message> out;
  Waker waker;
  // Pings are not handed out, so `out` stays empty until the "done" behind them is read. By then
  // the pongs have piled up with no flush to drain them.
  while (out.empty()) {  // read without flushing, as a busy owner might
    c.wait(waker, 50);
    ASSERT_TRUE(c.read(out, error)) << error;
  }
  EXPECT_EQ(c.unsent_bytes() > 0, true);
  c.send_text("end");
  ASSERT_TRUE(c.flush(error));
  server.finish();
  // The server sent 100 pings, so this shows the bound only while kMaxPendingPongs is below 100;
  // the pongs beyond it are dropped and the connection stays up.
  EXPECT_EQ(pongs, WebSocketConnection::kMaxPendingPongs);
}

// The upgrade answer and 200,000 empty text frames in one burst: the handshake
// stops at the answer's end, and each read pass hands out a bounded share.
TEST(NetWebSocketConnection, AFloodIsReadAPassAtATime) {
  constexpr size_t kFrames = 200'000;
  ScriptedServer server([&](ScriptedConnection& conn) {
    std::string burst = testing::upgrade_answer(conn.read_request());
    // The length is given because the second byte is zero: as a C string the literal would end
    // after its first byte.
    for (size_t i = 0; i < kFrames; ++i) burst.append("\x81\x00", 2);
    const auto done = testing::server_frame(0x81, "done");
    conn.send(burst + std::string(done.begin(), done.end()));
    conn.idle(10'000);
  });
  WebSocketConnection c;
  std::string error;
  ASSERT_TRUE(c.connect(url_of("ws://127.0.0.1:" + std::to_string(server.port())), "/", quick_options(), error));
  // The exact count shows that no frame is lost or doubled where one pass stops and the next goes
  // on.
  EXPECT_EQ(read_until_done(c), std::make_pair(kFrames, size_t{WebSocketConnection::kPassMessages}));
}

TEST(NetWebSocketConnection, OversizedMessageFailsOnItsHeader) {
  ScriptedServer server([](ScriptedConnection& conn) {
    conn.send(testing::upgrade_answer(conn.read_request()));
    conn.read_frame();
    // Length byte 127 announces eight more length bytes, here 0x100001. No payload follows, so a
    // client that waited for it would run into exchange's timeout with an empty error and fail the
    // text check below.
    conn.send(std::vector<uint8_t>{0x82, 127, 0, 0, 0, 0, 0, 0x10, 0, 1});  // 1,048,577 bytes announced
    conn.idle(3000);
  });
  WebSocketConnection c;
  std::string error;
  ASSERT_TRUE(c.connect(url_of("ws://127.0.0.1:" + std::to_string(server.port())), "/", quick_options(), error));
  c.send_text("go");
  std::vector<Message> out;
  EXPECT_FALSE(exchange(c, out, 1, error));
  EXPECT_EQ(error, "The server sent a WebSocket message that is too large.");
}

TEST(NetWebSocketConnection, KeysAndMasksAreFreshEachTime) {
  std::vector<std::string> requests;
  std::vector<testing::ClientFrame> frames;
  for (int round = 0; round < 2; ++round) {
    ScriptedServer server([&](ScriptedConnection& conn) {
      const std::string request = conn.read_request();
      // 19 characters of header name, colon and space, 24 of base64 for the 16-byte key, and the
      // carriage return after it make 44.
      requests.push_back(request.substr(request.find("Sec-WebSocket-Key: "), 44));
      conn.send(testing::upgrade_answer(request));
      for (int i = 0; i < 2; ++i) {
        if (auto frame = conn.read_frame()) frames.push_back(*frame);
      }
    });
    WebSocketConnection c;
    std::string error;
    ASSERT_TRUE(c.connect(url_of("ws://127.0.0.1:" + std::to_string(server.port())), "/", quick_options(), error));
    c.send_text("same");
    c.send_text("same");
    ASSERT_TRUE(c.flush(error));
    // The script has to end before the next round adds to the same vectors. So frames 0 and 1 come
    // from the first connection, 2 and 3 from the second.
    server.finish();
  }
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0], requests[1]);
  ASSERT_EQ(frames.size(), 4u);
  for (const auto& f : frames) {
    EXPECT_TRUE(f.masked);
    EXPECT_EQ(std::string(f.payload.begin(), f.payload.end()), "same");
    // A zero mask would leave the payload readable on the wire, since XOR with zero changes
    // nothing.
    EXPECT_NE(f.mask, 0u);
  }
  // Both frames belong to one connection and carry the same text, so a mask chosen once per
  // connection would fail here.
  EXPECT_NE(frames[0].mask, frames[1].mask);
}

TEST(NetWebSocketConnection, IdleConnectionsAndStalledShutdown) {
  WebSocketConnection idle;
  std::string error;
  EXPECT_FALSE(idle.send_text("nothing"));
  std::vector<Message> out;
  EXPECT_FALSE(idle.read(out, error));
  EXPECT_EQ(error, "Not connected.");
  EXPECT_EQ(idle.socket(), -1);
  // With nothing queued a flush succeeds even without a connection; it is the read that reports
  // the missing one.
  EXPECT_TRUE(idle.flush(error));

  uint16_t closed_port = 0;
  {
    // Port 0 lets the system pick a free port. The listener goes away at the end of the block, so
    // the connect below finds nobody there.
    Socket probe = Socket::listen_tcp(false, 0, true, error);
    closed_port = probe.local_address()->port;
  }
  EXPECT_FALSE(idle.connect(url_of("ws://127.0.0.1:" + std::to_string(closed_port)), "/", quick_options(), error));
  EXPECT_EQ(error.rfind("Can't connect to the server 127.0.0.1. (", 0), 0u) << error;

  ScriptedServer server([](ScriptedConnection& conn) {
    conn.send(testing::upgrade_answer(conn.read_request()));
    conn.idle();  // takes nothing more
  });
  WebSocketConnection c;
  ASSERT_TRUE(c.connect(url_of("ws://127.0.0.1:" + std::to_string(server.port())), "/", quick_options(), error));
  const std::vector<uint8_t> chunk(1'048'576, 1);
  int queued = 0;
  while (c.send_binary(chunk)) ++queued;  // refused once 16 MiB wait unwritten
  // Sixteen chunks of 1 MiB reach the limit and the next is refused. The loop never flushes, so
  // nothing drains the queue while it counts.
  EXPECT_EQ(queued, 16);
  // Flush succeeds though the peer reads nothing: it writes what the socket takes and leaves the
  // rest queued.
  ASSERT_TRUE(c.flush(error));
  EXPECT_GT(c.unsent_bytes(), 0u);
  const auto start = Clock::now();
  c.shutdown(300);
  // Shutdown keeps trying to send the rest until its 300 ms are over, then drops what is left, so
  // the connection ends with nothing unsent.
  EXPECT_GE(elapsed_ms(start), 280);
  EXPECT_LT(elapsed_ms(start), 2000);
  EXPECT_FALSE(c.connected());
  EXPECT_EQ(c.unsent_bytes(), 0u);
}

}  // namespace
}  // namespace zolta::net
