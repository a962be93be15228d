// MacBinary, AppleSingle, AppleDouble and BinHex, written by hfsutils and
// macutils where they write the format, and built here where no tool does.
#include <gtest/gtest.h>

#include "assets/mac_containers.h"
#include "mac_fixtures.h"

namespace zolta::assets {
namespace {

using namespace zolta::test_mac;

// 0x90 marks a run in BinHex, so a literal one has to be escaped, and the zeros at the end give
// the encoder a run to shorten.
const Bytes kData = bytes_of("data fork: \x90 with a run marker and a long run 0000000000000000000000");
// Pairs of 0x90 lie between counting bytes. At i = 144, which is 0x90 itself, five of them stand
// in a row. The 700 bytes are also no multiple of 128, the block size of MacBinary.
const Bytes kRsrc = [] {
  Bytes b(700, 0x90);
  for (size_t i = 0; i < b.size(); i += 3) b[i] = static_cast<uint8_t>(i);
  return b;
}();

// An absent fork and an empty one both give no bytes here, so tests that must tell them apart look
// at the fork's source.
Bytes fork_bytes(const MacFiles::Fork& fork) {
  return fork.source ? fork.source->read_all(fork.offset, fork.length, kForkReadLimit) : Bytes{};
}

std::shared_ptr<const ByteSource> memory(const Bytes& bytes) { return ByteSource::from_memory(bytes); }

// The file as hfsutils exports it, from an image holding it.
struct Exported {
  Bytes macbinary;
  Bytes binhex;
};
// Imports a MacBinary file into a fresh image and exports it in both formats. The path ":File"
// decides the name in the image, so the decoded name is "File" whatever `name` was.
Exported export_with_hfsutils(std::string_view name) {
  TempDir dir;
  HfsImage hfs(dir / "x.img", "X");
  hfs.put_bytes(make_macbinary2(name, code("DATA"), code("ZOLT"), kData, kRsrc), ":File", "-m");
  return {hfs.get(":File", "-m"), hfs.get(":File", "-b")};
}

TEST(MacContainers, Crc16Xmodem) {
  // 0x31C3 is the published check value of this CRC for the digits 1 to 9 with a start value of 0.
  EXPECT_EQ(crc16_xmodem(bytes_of("123456789"), 0), 0x31C3);
  EXPECT_EQ(crc16_xmodem({}, 0), 0);
}

TEST(MacContainers, MacBinaryFromHfsutils) {
  const Exported exported = export_with_hfsutils("ZOLTA!.Data");
  const auto decoded = decode_macbinary(memory(exported.macbinary));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->kind, "MacBinary II");
  EXPECT_EQ(decoded->name, "File");
  EXPECT_EQ(decoded->type, code("DATA"));
  EXPECT_EQ(decoded->creator, code("ZOLT"));
  EXPECT_EQ(fork_bytes(decoded->data), kData);
  EXPECT_EQ(fork_bytes(decoded->rsrc), kRsrc);
  EXPECT_EQ(decoded->data.volume, -1);
}

TEST(MacContainers, MacBinaryFromMacutils) {
  // macutils turns a plain resource file into BinHex and that into MacBinary.
  TempDir dir;
  write_file(dir / "Sound.rsrc", kRsrc);
  // The -r option takes the whole file as the resource fork, which is why the data fork is
  // expected to be empty below.
  ASSERT_EQ(run({"binhex", "-r", "-t", "DATA", "-c", "ZOLT", "Sound.rsrc"}, dir.path(), dir.path(), dir / "s.hqx"), 0);
  // Without further options hexbin writes MacBinary and adds .bin to the stored name, hence
  // Sound.rsrc.bin.
  ASSERT_EQ(run({"hexbin", "s.hqx"}, dir.path(), dir.path()), 0);
  const auto decoded = decode_macbinary(ByteSource::from_file(dir / "Sound.rsrc.bin"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->kind, "MacBinary");
  EXPECT_EQ(decoded->name, "Sound.rsrc");
  EXPECT_EQ(decoded->type, code("DATA"));
  EXPECT_EQ(fork_bytes(decoded->data), Bytes{});
  EXPECT_EQ(fork_bytes(decoded->rsrc), kRsrc);
}

TEST(MacContainers, MacBinaryHeaderRules) {
  // A secondary header of 1 byte moves the data fork to 256.
  const Bytes secondary = make_macbinary2("Name/Slash", 0, 0, kData, kRsrc, 1);
  auto decoded = decode_macbinary(memory(secondary));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->data.offset, 256u);
  // Forks are padded to blocks of 128: the 68 bytes of kData fill one block, so the resource fork
  // starts at 256 + 128 = 384.
  EXPECT_EQ(decoded->rsrc.offset, 256u + 128);
  EXPECT_EQ(decoded->name, "Name:Slash");
  EXPECT_EQ(fork_bytes(decoded->rsrc), kRsrc);

  // MacBinary I: no sum, bytes 99 to 125 zero; the resource fork after 300 data bytes lies at 512.
  Bytes one = make_macbinary2("Old", 0, 0, Bytes(300, 1), Bytes(10, 2));
  // Clears the sum at 124 and 125 along with the version bytes before it, so the header can pass
  // by the older rules alone. The 300 data bytes take 384 with padding, and 128 + 384 = 512.
  std::fill(one.begin() + 99, one.begin() + 126, 0);
  decoded = decode_macbinary(memory(one));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->kind, "MacBinary");
  EXPECT_EQ(decoded->rsrc.offset, 512u);

  Bytes three = make_macbinary2("New", 0, 0, kData, {});
  std::copy_n("mBIN", 4, three.begin() + 102);
  // The signature at 102 lies within the first 124 bytes, which the sum covers, so the sum has to
  // be written again after it.
  put16(three, 124, xmodem(three.data(), 124));
  decoded = decode_macbinary(memory(three));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->kind, "MacBinary III");
  // One empty fork is accepted; the first case below shows that two are not.
  EXPECT_EQ(decoded->rsrc.length, 0u);

  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const std::vector<Case> refused = {
      {"both forks empty", [](Bytes& b) { put32(b, 83, 0); put32(b, 87, 0); put16(b, 124, xmodem(b.data(), 124)); }},
      {"old version byte", [](Bytes& b) { b[0] = 1; }},
      {"byte 74", [](Bytes& b) { b[74] = 1; put16(b, 124, xmodem(b.data(), 124)); }},
      {"name length 0", [](Bytes& b) { b[1] = 0; put16(b, 124, xmodem(b.data(), 124)); }},
      {"name length 64", [](Bytes& b) { b[1] = 64; put16(b, 124, xmodem(b.data(), 124)); }},
      {"zero in the name", [](Bytes& b) { b[3] = 0; put16(b, 124, xmodem(b.data(), 124)); }},
      {"no sum and byte 82", [](Bytes& b) { b[82] = 1; }},
      {"no sum and byte 100", [](Bytes& b) { b[124] ^= 1; }},
      {"data past the end", [](Bytes& b) { put32(b, 83, 100000); put16(b, 124, xmodem(b.data(), 124)); }},
      {"resource past the end", [](Bytes& b) { put32(b, 87, 100000); put16(b, 124, xmodem(b.data(), 124)); }},
      {"length of 2^31", [](Bytes& b) { put32(b, 87, 0x80000000); put16(b, 124, xmodem(b.data(), 124)); }},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so that one damage does not carry over into the next.
    Bytes b = make_macbinary2("Name", 0, 0, kData, kRsrc);
    c.damage(b);
    EXPECT_FALSE(decode_macbinary(memory(b)));
  }
  // A header takes 128 bytes; 127 are one too few to look at.
  EXPECT_FALSE(decode_macbinary(memory(Bytes(127, 0))));
}

TEST(MacContainers, AppleSingleAndAppleDouble) {
  // Entry ids: 3 is the name, 9 the Finder info, 1 the data fork and 2 the resource fork. Entry 7
  // is skipped without failing the file. The slash in the name comes out as a colon, since a slash
  // separates folders in paths.
  Bytes single = make_apple_file(0x00051600, {{3, bytes_of("Game/One")},
                                              {9, finder_info(code("APPL"), code("ZOLT"))},
                                              {1, kData},
                                              {2, kRsrc},
                                              {7, bytes_of("ignored")}});
  // Starts out as the wrong answer, so the check below proves that the decoder wrote it.
  bool is_double = true;
  auto decoded = decode_apple_single(memory(single), &is_double);
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(is_double);
  EXPECT_EQ(decoded->kind, "AppleSingle");
  EXPECT_EQ(decoded->name, "Game:One");
  EXPECT_EQ(decoded->type, code("APPL"));
  EXPECT_EQ(decoded->creator, code("ZOLT"));
  EXPECT_EQ(fork_bytes(decoded->data), kData);
  EXPECT_EQ(fork_bytes(decoded->rsrc), kRsrc);

  // An entry that runs past the end is passed over; the rest still decodes.
  put32(single, 26 + 12 * 2 + 8, 100000);  // the data fork entry
  // The header takes 26 bytes and each entry 12, with the length at 8: byte 26 + 24 + 8 = 58
  // belongs to the third entry, the data fork.
  decoded = decode_apple_single(memory(single), nullptr);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->data.source, nullptr);
  EXPECT_EQ(fork_bytes(decoded->rsrc), kRsrc);

  // Finder info without any fork is still a valid header: the type is known and both sources stay
  // null.
  const Bytes info_only = make_apple_file(0x00051607, {{9, finder_info(code("TEXT"), code("ttxt"))}});
  decoded = decode_apple_single(memory(info_only), &is_double);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(is_double);
  EXPECT_EQ(decoded->kind, "AppleDouble");
  EXPECT_EQ(decoded->type, code("TEXT"));
  EXPECT_EQ(decoded->data.source, nullptr);
  EXPECT_EQ(decoded->rsrc.source, nullptr);
  EXPECT_TRUE(decoded->name.empty());

  Bytes version1 = info_only;
  // The version lies at byte 4. Version 1.0 decodes as well, while 3.0 below does not.
  put32(version1, 4, 0x00010000);
  EXPECT_TRUE(decode_apple_single(memory(version1), nullptr));
  Bytes bad = info_only;
  put32(bad, 4, 0x00030000);
  EXPECT_FALSE(decode_apple_single(memory(bad), nullptr));
  bad = info_only;
  put32(bad, 0, 0x00051608);
  EXPECT_FALSE(decode_apple_single(memory(bad), nullptr));
  bad = info_only;
  // The entry count lies at byte 24. A table of 257 entries would reach to byte 26 + 257 * 12 =
  // 3110.
  put16(bad, 24, 257);
  EXPECT_FALSE(decode_apple_single(memory(bad), nullptr));
  bad = info_only;
  // Five entries need 26 + 5 * 12 = 86 bytes.
  put16(bad, 24, 5);  // the table runs past the end
  EXPECT_FALSE(decode_apple_single(memory(bad), nullptr));
}

// The source lives only until the call returns, while callers read the forks later, so the decoded
// forks must not depend on the input.
std::optional<Decoded> binhex(const std::string& text, std::string* error) {
  return decode_binhex(*ByteSource::from_memory(bytes_of(text)), error);
}

TEST(MacContainers, BinHexFromHfsutils) {
  const Exported exported = export_with_hfsutils("ZOLTA!.Data");
  std::string error;
  const auto decoded = decode_binhex(*memory(exported.binhex), &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(decoded->kind, "BinHex 4.0");
  EXPECT_EQ(decoded->name, "File");
  EXPECT_EQ(decoded->type, code("DATA"));
  EXPECT_EQ(decoded->creator, code("ZOLT"));
  EXPECT_EQ(fork_bytes(decoded->data), kData);
  EXPECT_EQ(fork_bytes(decoded->rsrc), kRsrc);
}

TEST(MacContainers, BinHexLinesAndRuns) {
  const Bytes stream = escape_runs(binhex_stream("Name", code("TEXT"), code("ttxt"), kData, kRsrc));
  // A width beyond the length of the text keeps it on one line. With the CRLF version it shows
  // that line breaks, and text ahead of the marker, leave the forks unchanged.
  const auto one_line = binhex(binhex_text(stream, 100000), nullptr);
  const auto crlf = binhex("junk before\r\n" + binhex_text(stream, 64, "\r\n"), nullptr);
  ASSERT_TRUE(one_line);
  ASSERT_TRUE(crlf);
  EXPECT_EQ(fork_bytes(one_line->rsrc), kRsrc);
  EXPECT_EQ(fork_bytes(crlf->data), fork_bytes(one_line->data));
  EXPECT_EQ(fork_bytes(crlf->rsrc), kRsrc);

  // 0x90 0x00 is one 0x90; 0x41 0x90 0x04 is four 0x41; a run before any byte
  // is ignored, and a run of 1 adds nothing.
  auto runs = [](const Bytes& data_stream) {
    Bytes s;
    push8(s, 1);
    push(s, "R");
    // Eleven zero bytes stand for version (1), type (4), creator (4) and flags (2); the lengths of
    // the data and resource forks follow, then the header sum.
    s.resize(s.size() + 11, 0);
    push32(s, 4);
    push32(s, 0);
    put16(s, s.size(), xmodem(s.data(), s.size()));
    Bytes out = {0x90, 0x05};  // ignored: nothing written yet
    // The header goes through the escaping too, as its sum may contain a 0x90; the data stream is
    // added raw because its runs are what is tested.
    push(out, escape_runs(s));
    push(out, data_stream);
    // The run of 1 comes first, then zeros in place of the fork sums. These don't match the data,
    // hence the CRC message below on a file that still decodes.
    push(out, Bytes{0x90, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    return out;
  };
  std::string error;
  auto decoded = binhex(binhex_text(runs({0x41, 0x90, 0x04})), &error);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(fork_bytes(decoded->data), bytes_of("AAAA"));
  EXPECT_EQ(error, "BinHex: fork CRC mismatch (used anyway)");
  // Two escaped 0x90 make two bytes, and a run count includes the byte it repeats, so 0x90 0x03
  // adds two more: four in all.
  decoded = binhex(binhex_text(runs({0x90, 0x00, 0x90, 0x00, 0x90, 0x03})), nullptr);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(fork_bytes(decoded->data), Bytes(4, 0x90));
}

TEST(MacContainers, BinHexFailures) {
  const Bytes good = escape_runs(binhex_stream("Name", code("TEXT"), code("ttxt"), kData, kRsrc));
  Bytes rsrc_sum = good;
  // The stream ends with the sum of the resource fork, so this leaves the header and the data fork
  // intact.
  rsrc_sum.back() ^= 1;
  Bytes header_sum = good;
  // Byte 5 follows the length byte and the four letters of "Name"; it is covered by the header
  // sum.
  header_sum[5] ^= 1;
  Bytes header_name = good;
  // The longest name is 63 characters, and a length of 64 is refused as a bad header before any
  // sum is compared.
  header_name[0] = 64;
  const Bytes forks_cut(good.begin(), good.end() - 3);
  // With a name of four letters the header takes 26 bytes, so 20 end inside it.
  const Bytes header_cut(good.begin(), good.begin() + 20);

  struct Case {
    const char* what;
    std::string text;
    bool decodes;
    const char* error;
  };
  const std::string marker = "(This file must be converted with BinHex 4.0)\n";
  // A result and a message don't exclude each other: a wrong fork sum gives both. Text without the
  // marker or the colon gives neither, since it is simply not BinHex. In the bad character case, 7
  // is a character that the BinHex alphabet leaves out.
  const std::vector<Case> cases = {
      {"damaged resource sum", binhex_text(rsrc_sum), true, "BinHex: fork CRC mismatch (used anyway)"},
      {"damaged header sum", binhex_text(header_sum), false, "BinHex: header CRC mismatch"},
      {"name too long", binhex_text(header_name), false, "BinHex: bad header"},
      {"forks cut short", binhex_text(forks_cut), false, "BinHex: truncated forks"},
      {"header cut short", binhex_text(header_cut), false, "BinHex: truncated header"},
      {"empty stream", marker + "::", false, "BinHex: bad header"},
      {"bad character", marker + ":!!!!7!!:", false, "BinHex: bad character"},
      {"no closing colon", marker + ":!!!!!!!!", false, "BinHex: truncated"},
      {"no colon at all", marker + "nothing else", false, ""},
      {"no marker", ":!!!!!!!!:", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh for each case, so an expected empty message can't be hidden by the one before.
    std::string error;
    const auto decoded = binhex(c.text, &error);
    EXPECT_EQ(decoded.has_value(), c.decodes);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace zolta::assets
