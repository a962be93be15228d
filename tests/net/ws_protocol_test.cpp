/*
 * Checks the parts of the WebSocket client that need no socket: the SHA-1 and base64 behind the
 * accept key, the request text, the verdict on the server's answer, the writer of masked client
 * frames and the decoder of server frames. Inputs are fixed bytes, so a failure repeats exactly.
 * The decoder carries state from one feed to the next, namely unread bytes, a half-built message
 * and an error that stays, so the order of the feeds within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/ws_protocol.h"
#include "server_frames.h"

namespace zolta::net::ws {
namespace {

// The span only points into the string. A temporary argument lives to the end of the full
// expression, so use the result there and don't store it.
std::span<const uint8_t> bytes_of(const std::string& text) {
  return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string hex(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The braces build a string of two characters, high half first: 0x0A gives "0a".
  for (uint8_t b : bytes) out += std::string{kHex[b >> 4], kHex[b & 15]};
  return out;
}

using testing::server_frame;

TEST(NetHashes, Sha1MatchesPublishedVectors) {
  EXPECT_EQ(hex(sha1(bytes_of(""))), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(hex(sha1(bytes_of("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(sha1(bytes_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(hex(sha1(bytes_of(std::string(1'000'000, 'a')))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  // 55, 56 and 64 bytes: the padding edges.
  EXPECT_EQ(hex(sha1(bytes_of(std::string(55, 'a')))), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
  // 55 bytes plus the 0x80 mark and the 8 length bytes fill one 64-byte block. With 56 the sum is
  // 65, so the length moves to a second block.
  EXPECT_EQ(hex(sha1(bytes_of(std::string(56, 'a')))), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
  // The data fills its block completely, so the second one holds nothing but padding.
  EXPECT_EQ(hex(sha1(bytes_of(std::string(64, 'a')))), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
}

TEST(NetHashes, Base64MatchesRfc4648) {
  const char* cases[][2] = {{"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
                            {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) EXPECT_EQ(base64(bytes_of(c[0])), c[1]);
  const std::vector<uint8_t> high = {0xFB, 0xFF};
  // The bits split into 62, 63 and 60, which are '+', '/' and '8'. The texts above never reach the
  // last two characters of the alphabet.
  EXPECT_EQ(base64(high), "+/8=");
}

TEST(NetHandshake, RequestAndAcceptKey) {
  // The key is hashed as text together with the protocol's fixed suffix; it is not decoded first.
  EXPECT_EQ(accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_EQ(handshake_request("h:1", "/v1/create?x=1", "KEY", "ZOLTA2026/1"),
            "GET /v1/create?x=1 HTTP/1.1\r\nHost: h:1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: KEY\r\nSec-WebSocket-Version: 13\r\nUser-Agent: ZOLTA2026/1\r\n\r\n");
}

TEST(NetHandshake, JudgesAnswers) {
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  // Valid but untidy on purpose: extra spaces, another letter case, a list in Connection and a
  // line without a colon must all be accepted.
  const std::string good =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade:  WebSocket \r\nConnection: keep-alive, Upgrade\r\n"
      "X-Other: 1\r\nno colon here\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
  auto r = parse_handshake_response(good + "\x81\x02hi", key);
  EXPECT_EQ(r.state, 1) << r.error;
  EXPECT_EQ(r.status, 101);
  // The frame bytes behind the blank line are not part of the header; this length tells the caller
  // where they start.
  EXPECT_EQ(r.header_length, good.size());

  std::string wrong_case = good;
  // Base64 is case-sensitive, so the accept value must match exactly, unlike the word "WebSocket"
  // above.
  wrong_case.replace(wrong_case.find("s3pP"), 4, "S3PP");
  EXPECT_EQ(parse_handshake_response(wrong_case, key).state, 2);
  EXPECT_EQ(parse_handshake_response(wrong_case, key).error, "The server's WebSocket handshake is wrong.");

  std::string no_upgrade = good;
  no_upgrade.replace(no_upgrade.find("keep-alive, Upgrade"), 19, "keep-alive");
  EXPECT_EQ(parse_handshake_response(no_upgrade, key).state, 2);

  // State 0 asks for more bytes. Nothing is judged before the blank line, so even the 16,384 x's
  // below, which can't become an HTTP answer, still count as unfinished; one byte more passes the
  // limit.
  EXPECT_EQ(parse_handshake_response("HTTP/1.1 101 OK\r\n", key).state, 0);
  EXPECT_EQ(parse_handshake_response(std::string(16'384, 'x'), key).state, 0);
  r = parse_handshake_response(std::string(16'385, 'x'), key);
  EXPECT_EQ(r.state, 2);
  EXPECT_EQ(r.error, "The server's response is too long.");

  struct Case {
    const char* answer;
    const char* error;
  };
  // The first case has 101 in the right place behind a wrong protocol name. The last shows that
  // only three digits are read, so "2000" is status 200, which is still a refusal because only 101
  // opens the WebSocket. 501 gets the general text, unlike 500 and 503.
  const Case cases[] = {
      {"SSH-2.0 101 x\r\n\r\n", "The server didn't answer as a web server would."},
      {"HTTP/1.1\r\n\r\n", "The server didn't answer as a web server would."},
      {"HTTP/1.1 abc\r\n\r\n", "The server didn't answer as a web server would."},
      {"HTTP/1.1 404 Not Found\r\n\r\n",
       "There's no ZOLTA! 2026 server at that address (HTTP 404). Check the server setting."},
      {"HTTP/1.1 426 Upgrade Required\r\n\r\n", "The server didn't accept the WebSocket (HTTP 426)."},
      {"HTTP/1.1 429 Too Many\r\n\r\n",
       "The online server is busy or has used up today's free allowance (HTTP 429). Try again later; the allowance "
       "resets at midnight UTC."},
      {"HTTP/1.1 503 Busy\r\n\r\n", "The online server has a problem (HTTP 503). Try again later."},
      {"HTTP/1.1 500 Oops\r\n\r\n", "The online server has a problem (HTTP 500). Try again later."},
      {"HTTP/1.1 501 No\r\n\r\n", "The server refused the connection (HTTP 501)."},
      {"HTTP/1.0 2000\r\n\r\n", "The server refused the connection (HTTP 200)."},
  };
  for (const Case& c : cases) {
    r = parse_handshake_response(c.answer, key);
    EXPECT_EQ(r.state, 2) << c.answer;
    EXPECT_EQ(r.error, c.error) << c.answer;
  }
}

TEST(NetFrames, ClientFramesUseTheShortestLengthAndMask) {
  for (const size_t size : {size_t{0}, size_t{125}, size_t{126}, size_t{65535}, size_t{65536}}) {
    std::vector<uint8_t> payload(size);
    for (size_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>(i * 7);
    // The frame is appended behind a byte that is already there, so its offsets are shifted by one
    // and it starts at out[1].
    std::vector<uint8_t> out = {0xEE};
    append_frame(out, Opcode::binary, payload, 0x44332211);
    ASSERT_GE(out.size(), 7u);
    EXPECT_EQ(out[1], 0x82);
    size_t header = 2;
    if (size <= 125) {
      // The top bit says that the frame is masked, as client frames must be; the low seven hold
      // the length, so 125 gives 0xFD.
      EXPECT_EQ(out[2], 0x80 | size);
    } else if (size <= 65535) {
      EXPECT_EQ(out[2], 0x80 | 126);
      // High byte first: 126 is stored as 0x00 0x7E.
      EXPECT_EQ(out[3] << 8 | out[4], static_cast<int>(size));
      header = 4;
    } else {
      EXPECT_EQ(out[2], 0x80 | 127);
      uint64_t length = 0;
      for (size_t i = 3; i <= 10; ++i) length = length << 8 | out[i];
      EXPECT_EQ(length, size);
      header = 10;
    }
    const uint8_t* mask = out.data() + 1 + header;
    // The mask is written low byte first, so 0x44332211 becomes 11 22 33 44.
    EXPECT_EQ(mask[0], 0x11);
    EXPECT_EQ(mask[3], 0x44);
    ASSERT_EQ(out.size(), 1 + header + 4 + size);
    // XOR with the same mask byte restores the payload: byte 1 is 7, sent as 7 ^ 0x22 = 0x25. The
    // size check above keeps the index in range.
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(out[1 + header + 4 + i] ^ mask[i % 4], payload[i]);
  }
}

TEST(NetFrames, DecoderJoinsFragmentsAndPassesControlFramesAtOnce) {
  FrameDecoder decoder;
  std::vector<uint8_t> stream;
  // The ping stands between the two halves of a text message, which the protocol allows for
  // control frames.
  for (auto part : {server_frame(0x01, {'a', 'b'}), server_frame(0x89, {'p'}), server_frame(0x80, {'c'}),
                    server_frame(0x82, std::vector<uint8_t>(70'000, 9))}) {
    stream.insert(stream.end(), part.begin(), part.end());
  }
  std::vector<FrameDecoder::Message> out;
  for (uint8_t b : stream) ASSERT_TRUE(decoder.feed(std::span(&b, 1), out));  // byte by byte
  // The ping comes out first because the text around it was not finished yet, and its arrival must
  // not disturb the collected "ab".
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].opcode, Opcode::ping);
  EXPECT_EQ(out[0].data, std::vector<uint8_t>{'p'});
  EXPECT_EQ(out[1].opcode, Opcode::text);
  EXPECT_EQ(out[1].data, (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(out[2].data.size(), 70'000u);
  EXPECT_TRUE(decoder.input.empty());
}

TEST(NetFrames, DecoderHandsOutAtMostTheMessagesAskedFor) {
  FrameDecoder decoder;
  std::vector<uint8_t> stream;
  for (auto part : {server_frame(0x81, {'a'}), server_frame(0x89, {'p'}), server_frame(0x01, {'b'}),
                    server_frame(0x80, {'c'}), server_frame(0x82, {'d'})}) {
    stream.insert(stream.end(), part.begin(), part.end());
  }
  std::vector<FrameDecoder::Message> out;
  // A limit of 0 takes the bytes in and hands out nothing; later feeds without new bytes work
  // through what was kept.
  ASSERT_TRUE(decoder.feed(stream, out, 0));
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(decoder.feed({}, out, 2));
  ASSERT_EQ(out.size(), 2u);  // the text and the ping
  // The limit counts finished messages, not frames: this one message uses up the frames of both
  // "b" and "c".
  ASSERT_TRUE(decoder.feed({}, out, 1));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2].data, (std::vector<uint8_t>{'b', 'c'}));
  ASSERT_TRUE(decoder.feed({}, out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_TRUE(decoder.input.empty());
}

TEST(NetFrames, DecoderRefusesProtocolErrorsForGood) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* error;
  };
  std::vector<uint8_t> oversized = {0x82, 127, 0, 0, 0, 0, 0, 0x10, 0, 1};  // 1,048,577, no payload yet
  // 0x01 lacks the final bit, so the text stays open when the 0x81 frame tries to start another.
  std::vector<uint8_t> text_in_text = server_frame(0x01, {'a'});
  const auto second = server_frame(0x81, {'b'});
  text_in_text.insert(text_in_text.end(), second.begin(), second.end());
  // 0xC1 sets a reserved bit, 0x80 as second byte sets the mask flag, 0x09 is a ping without the
  // final bit, and 126 as a length is more than the 125 bytes a control frame may have. Types 3
  // and 11 are not defined.
  const Case cases[] = {
      {{0xC1, 0}, "The server sent a WebSocket frame with reserved bits set."},
      {{0x81, 0x80, 0, 0, 0, 0}, "The server sent a masked WebSocket frame."},
      {{0x09, 0}, "The server sent a malformed WebSocket control frame."},
      {{0x89, 126, 0, 126}, "The server sent a malformed WebSocket control frame."},
      {{0x83, 0}, "The server sent an unknown WebSocket frame type."},
      {{0x8B, 0}, "The server sent an unknown WebSocket frame type."},
      {oversized, "The server sent a WebSocket message that is too large."},
      {server_frame(0x80, {'x'}), "The server sent a WebSocket continuation frame out of place."},
      {text_in_text, "The server started a WebSocket message inside another."},
  };
  for (const Case& c : cases) {
    FrameDecoder decoder;
    std::vector<FrameDecoder::Message> out;
    EXPECT_FALSE(decoder.feed(c.bytes, out));
    EXPECT_EQ(decoder.error, c.error);
    const auto fine = server_frame(0x81, {'z'});
    // A valid frame is refused as well: after an error the position in the stream can't be relied
    // on, so the decoder doesn't recover.
    EXPECT_FALSE(decoder.feed(fine, out));
    EXPECT_TRUE(out.empty());
  }
  // Fragments together above the limit fail too.
  FrameDecoder decoder;
  decoder.max_message = 10;
  std::vector<FrameDecoder::Message> out;
  EXPECT_TRUE(decoder.feed(server_frame(0x02, std::vector<uint8_t>(6)), out));
  // Each part fits into 10 bytes, but 6 + 5 = 11 doesn't, so the limit has to apply to the running
  // total.
  EXPECT_FALSE(decoder.feed(server_frame(0x80, std::vector<uint8_t>(5)), out));
  EXPECT_EQ(decoder.error, "The server sent a WebSocket message that is too large.");
}

}  // namespace
}  // namespace zolta::net::ws
