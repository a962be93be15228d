/*
 * Checks the direct protocol's texts, proofs and offers against exact strings and tables, then the
 * framing under them. The protocol tests call a function and compare its result. The socket tests
 * take a SocketPair, move an end into a Framed and look at its `in` and `out` buffers as well as
 * at the frames cut. One thread plays both ends, so a test has to alternate writing and reading
 * itself.
 */
#include "net/direct_protocol.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "net/direct_framed.h"
#include "net/json.h"

namespace zolta::net {
namespace {

TEST(NetDirectProtocol, NumberTable) {
  // INT64_MAX and INT64_MIN are the last values taken; one step beyond either reads as 0, neither
  // wrapped nor clamped. Signs other than a leading minus, spaces and trailing characters also
  // give 0.
  const std::pair<std::string, int64_t> cases[] = {
      {"1", 1},       {"007", 7},   {"-12", -12}, {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", 0}, {"-9223372036854775809", 0}, {"", 0}, {"-", 0}, {"1.0", 0}, {" 1", 0}, {"+1", 0},
      {"1x", 0},      {"true", 0},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(number({{"n", text}}, "n"), value) << text;
  }
  // A missing member gives 0 too, so a caller can't tell it from malformed text or a real "0".
  EXPECT_EQ(number({}, "n"), 0);
  // A hello's proto given as the JSON string "1" reads as 1.
  const auto object = parse_json_object(R"({"proto":"1"})");
  ASSERT_TRUE(object);
  EXPECT_EQ(number(*object, "proto"), 1);
}

TEST(NetDirectProtocol, Proofs) {
  // Pins the hash to a known digest first, because the proofs below are compared with what
  // sha1_hex itself returns.
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(direct_guest_proof("k", "h", "g"), sha1_hex("k:h:g"));
  // Both functions take key, host nonce, guest nonce in that order, but the host's hash swaps the
  // nonces and ends in ":host". One side's proof therefore can't be sent back as the other's.
  EXPECT_EQ(direct_host_proof("k", "h", "g"), sha1_hex("k:g:h:host"));
  EXPECT_NE(direct_guest_proof("k", "h", "g"), direct_host_proof("k", "h", "g"));
  EXPECT_NE(direct_guest_proof("k", "h", "g"), direct_guest_proof("j", "h", "g"));
}

TEST(NetDirectProtocol, TextsInMemberOrder) {
  // The texts are compared whole, so a changed member order or spacing fails here even where the
  // JSON would mean the same.
  EXPECT_EQ(challenge_text("ab"), R"({"t":"challenge","proto":1,"nonce":"ab"})");
  // The quotes in the game's name make the round trip below prove both the escaping and the
  // parsing.
  DirectHello hello{1, "1.0", "PC \"x\"", "code", "n1", "p1", ""};
  EXPECT_EQ(hello_text(hello),
            R"({"t":"hello","proto":1,"app":"1.0","game":"PC \"x\"","via":"code","nonce":"n1","proof":"p1","session":""})");
  const auto back = parse_json_object(hello_text(hello));
  ASSERT_TRUE(back);
  const DirectHello read = read_hello(*back);
  EXPECT_EQ(read.game, hello.game);
  EXPECT_EQ(read.proto, 1);
  EXPECT_EQ(welcome_text("s1", true, "pf", 3, "a=1\nb=2"),
            R"({"t":"welcome","session":"s1","resumed":true,"proof":"pf","settings_gen":3,"settings":"a=1\nb=2"})");
  EXPECT_EQ(error_text(DirectRefusal::full, full_reason()),
            R"({"t":"error","code":"full","reason":"Your friend's game already has a player."})");
  EXPECT_EQ(settings_text(2, "a=1"), R"({"t":"settings","gen":2,"data":"a=1"})");
  EXPECT_TRUE(refusal_final("closed"));
  EXPECT_FALSE(refusal_final("code"));
  EXPECT_FALSE(refusal_final("full"));
  // Judged against proto 1: 0 tells the reader that their own game is the older one, 2 that it is
  // the newer.
  EXPECT_EQ(version_reason(0), "Your ZOLTA! 2026 is older than your friend's. You both need the same version.");
  EXPECT_EQ(version_reason(2), "Your ZOLTA! 2026 is newer than your friend's. You both need the same version.");
  // 306 bytes go in and exactly the limit comes out. Below, a control character becomes one '?',
  // so a received reason can't break the line it is shown on.
  EXPECT_EQ(shown_reason("a\x1b[2Jb" + std::string(300, 'x')).size(), kMaxReasonBytes);
  EXPECT_EQ(shown_reason("a\nb"), "a?b");
}

TEST(NetDirectProtocol, OfferTable) {
  DirectOffer offer{"k", {SocketAddress::ipv4(0x0A000002, 26989), SocketAddress::ipv4(0xCB007105, 26990)}};
  EXPECT_EQ(offer.encode(), "direct 1\nkey=k\nep=10.0.0.2:26989\nep=203.0.113.5:26990");
  EXPECT_EQ(DirectOffer::decode(offer.encode()), offer);

  struct Case {
    std::string text;
    bool offer;
    std::string key;
    size_t endpoints;
  };
  // Seventeen endpoints, one more than an offer keeps; the last row expects 16.
  std::string many = "direct 1\nkey=k";
  for (int i = 1; i <= 17; ++i) many += "\nep=10.0.0." + std::to_string(i) + ":1";
  const Case cases[] = {
      {"direct 1", false, "", 0},
      {"direct 1\n", false, "", 0},
      {"direct 2\nkey=abc", false, "", 0},
      {"direct 1\nkey=abc", true, "abc", 0},
      {"direct 1\nkey=abc\n", true, "abc", 0},
      {"direct 1\nkey=a\nkey=b\nother\n", true, "b", 0},
      {"direct 1\nkey=k\nep=10.0.0.2\nep=10.0.0.2:0\nep=nonsense:5\nep=10.0.0.3:5", true, "k", 1},
      {"direct 1\nkey=k\nep=0.0.0.0:5\nep=224.0.0.1:5\nep=255.255.255.255:5\nep=[::]:5\nep=[ff02::1]:5", true, "k", 0},
      {"direct 1\nkey=k\nep=[2001:db8::1]:26989", true, "k", 1},
      {many, true, "k", 16},
  };
  for (const Case& c : cases) {
    const auto decoded = DirectOffer::decode(c.text);
    ASSERT_EQ(decoded.has_value(), c.offer) << c.text;
    if (!decoded) continue;
    EXPECT_EQ(decoded->key, c.key) << c.text;
    EXPECT_EQ(decoded->endpoints.size(), c.endpoints) << c.text;
  }
}

// Two joined local sockets. When the pair can't be made both stay default Sockets, which is why
// the tests assert `a.fd` before going on.
class SocketPair {
 public:
  SocketPair() {
    int fds[2];
    // Non-blocking, so that a read with nothing waiting returns instead of hanging the one thread
    // that plays both ends.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) == 0) {
      a = Socket(fds[0]);
      b = Socket(fds[1]);
    }
  }
  void put(std::span<const uint8_t> bytes) {
    std::string error;
    ASSERT_EQ(a.send(bytes, error), static_cast<int64_t>(bytes.size()));
  }
  Socket a, b;
};

TEST(NetDirectFramed, SplitMergedBadAndClosed) {
  SocketPair pair;
  ASSERT_GE(pair.a.fd, 0);
  Framed writer(std::move(pair.a));
  writer.queue_text("hello");
  // An empty payload is still a frame of three bytes: the length 1, low byte first, and the type.
  writer.queue(kStreamFrame, {});
  writer.queue(kStreamFrame, std::vector<uint8_t>(70'000, 7));  // cut to the largest payload
  std::string error;
  Framed reader(std::move(pair.b));
  std::vector<Framed::Frame> frames;
  // Written a byte at a time: nothing is cut until a frame is whole.
  const std::vector<uint8_t> all = writer.out;
  ASSERT_EQ(all.size(), 8 + 3 + 3 + kMaxFramePayload);
  // The length counts the type byte too, so the largest one, 0xFFFF, leaves 65,534 bytes of
  // payload.
  EXPECT_EQ(all[all.size() - kMaxFramePayload - 3], 0xFF);
  EXPECT_EQ(all[all.size() - kMaxFramePayload - 2], 0xFF);
  std::string e;
  // The eighth byte (i = 7) completes "hello". The ninth begins the next frame and must not bring
  // out another.
  for (size_t i = 0; i < 9; ++i) {
    ASSERT_EQ(writer.socket.send(std::span<const uint8_t>(&all[i], 1), e), 1);
    EXPECT_TRUE(reader.read(frames, error));
    EXPECT_EQ(frames.size(), i >= 7 ? 1u : 0u) << i;
  }
  // The rest in big pieces: both frames come out, in order.
  size_t at = 9;
  // Reads after each send, because the large frame may not fit in the socket's buffer; with nobody
  // reading, the sends could stop making progress.
  while (at < all.size()) {
    const int64_t wrote = writer.socket.send(std::span<const uint8_t>(all.data() + at, all.size() - at), e);
    ASSERT_GE(wrote, 0);
    at += static_cast<size_t>(wrote);
    EXPECT_TRUE(reader.read(frames, error));
  }
  // One more pass, since a single read stops at a limit and may have left bytes behind.
  EXPECT_TRUE(reader.read(frames, error));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(std::string(frames[0].payload.begin(), frames[0].payload.end()), "hello");
  EXPECT_EQ(frames[1].type, kStreamFrame);
  EXPECT_TRUE(frames[1].payload.empty());
  EXPECT_EQ(frames[2].payload.size(), kMaxFramePayload);

  // Frames then the close: both come back, with false.
  frames.clear();
  // The bytes above were sent through the socket directly, so `out` still holds them and write_out
  // would send them again.
  writer.out.clear();
  writer.queue_text("ping");
  writer.queue_text("bye");
  ASSERT_TRUE(writer.write_out(e));
  writer.socket.close();
  EXPECT_FALSE(reader.read(frames, error));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(error, "The other side closed the connection.");
}

TEST(NetDirectFramed, CutterTable) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool good;
    size_t frames;
    size_t left;
  };
  // A partial frame waits in the buffer: the sixth row cuts two frames and leaves the lone 1. A
  // length of 0 is bad because it has no room for the type. On a bad frame the ones before it are
  // kept and its own bytes stay.
  const Case cases[] = {
      {{}, true, 0, 0},
      {{1}, true, 0, 1},
      {{1, 0}, true, 0, 2},
      {{1, 0, 'T'}, true, 1, 0},
      {{3, 0, 'B', 1}, true, 0, 4},
      {{1, 0, 'T', 2, 0, 'B', 9, 1}, true, 2, 1},
      {{0, 0, 'T'}, false, 0, 3},
      {{1, 0, 'T', 1, 0, 'X'}, false, 1, 3},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    std::vector<Framed::Frame> frames;
    std::string error;
    EXPECT_EQ(Framed::cut(bytes, frames, error), c.good);
    EXPECT_EQ(frames.size(), c.frames);
    EXPECT_EQ(bytes.size(), c.left);
    if (!c.good) {
      EXPECT_EQ(error, "The other game sent something that isn't ZOLTA! 2026's.");
    }
  }
}

TEST(NetDirectFramed, ReadingIsBoundedPerPass) {
  SocketPair pair;
  ASSERT_GE(pair.a.fd, 0);
  // Asks for a large send buffer so that one send can exceed the read limit. The system may grant
  // less, hence the check on `wrote` below.
  int size = 1 << 20;
  ::setsockopt(static_cast<int>(pair.a.fd), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  // A frame that promises 65,535 bytes and then a flood: one pass keeps no more
  // than the limit plus one read.
  std::vector<uint8_t> flood(400'000, 'B');
  flood[0] = 0xFF;
  flood[1] = 0xFF;
  std::string e;
  const int64_t wrote = pair.a.send(flood, e);
  ASSERT_GT(wrote, static_cast<int64_t>(Framed::kReadLimit + Framed::kReadChunk));
  Framed reader(std::move(pair.b));
  std::vector<Framed::Frame> frames;
  EXPECT_TRUE(reader.read(frames, e));
  EXPECT_LT(reader.in.size(), Framed::kReadLimit + Framed::kReadChunk);
}

// A reader that takes less than the writer queues: written bytes leave `out`,
// and once the bound of unwritten bytes is reached the writer refuses frames.
TEST(NetDirectFramed, UnwrittenBytesAreBounded) {
  SocketPair pair;
  ASSERT_GE(pair.a.fd, 0);
  Framed writer(std::move(pair.a));
  const std::vector<uint8_t> frame(8192, 'B');
  std::vector<uint8_t> taken(4096);
  std::string e;
  // Each round queues 8,195 bytes and takes at most 4,096, so the backlog grows until the writer
  // stalls. The round limit ends the loop should that never happen.
  for (int round = 0; round < 1000 && !writer.stalled(); ++round) {
    writer.queue(kStreamFrame, frame);
    ASSERT_TRUE(writer.write_out(e));
    ASSERT_LE(writer.unwritten(), Framed::kMaxUnwritten);
    // Bytes already written may linger at the front of `out`, but no more than kCompactAfter of
    // them.
    ASSERT_LE(writer.out.size(), writer.unwritten() + Framed::kCompactAfter) << round;
    pair.b.receive(taken, e);
  }
  ASSERT_TRUE(writer.stalled());
  const size_t held = writer.out.size();
  // Even a tiny frame is refused once the writer has stalled, and `out` stays as it was.
  writer.queue_text("pong");
  EXPECT_EQ(writer.out.size(), held);
}

}  // namespace
}  // namespace zolta::net
