// Byte sources over files, memory and windows, and Mac Roman text.
#include <gtest/gtest.h>

#include "assets/byte_source.h"
#include "assets/mac_files.h"
#include "assets/mac_roman.h"
#include "mac_fixtures.h"
#include "support/hostile_files.h"

namespace zolta::assets {
namespace {

using namespace zolta::test_mac;

// The size is fixed when the source is made, while each read goes to the file as it is by then. An
// empty file is still a source, of size 0; a folder or an absent path gives null.
TEST(MacByteSource, FileSourceFollowsTheFileItSawAtCreation) {
  TempDir dir;
  EXPECT_EQ(ByteSource::from_file(dir.path()), nullptr);
  EXPECT_EQ(ByteSource::from_file(dir / "missing"), nullptr);
  write_file(dir / "empty", Bytes{});
  const auto empty = ByteSource::from_file(dir / "empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->size(), 0u);

  write_file(dir / "ten", bytes_of("0123456789"));
  // Opening through the link gives the ten bytes of its target, so links are followed.
  fs::create_symlink(dir / "ten", dir / "link");
  const auto ten = ByteSource::from_file(dir / "link");
  ASSERT_NE(ten, nullptr);
  EXPECT_EQ(ten->size(), 10u);
  EXPECT_EQ(ten->read_all(3, 4, 100), bytes_of("3456"));
  // The file shrinks later: reads past its new end fail, the size stays.
  write_file(dir / "ten", bytes_of("01234"));
  // With 5 bytes left, a read of 4 at offset 3 needs bytes 3 to 6 and fails, while 4 at offset 1
  // ends on byte 4, the last one.
  uint8_t out[8];
  EXPECT_FALSE(ten->read(3, out, 4));
  EXPECT_TRUE(ten->read(1, out, 4));
  EXPECT_EQ(ten->size(), 10u);
}

// A FIFO, a device, a folder or an image far too large is no source, and says why; a
// source whose file was replaced by one since fails its reads at once.
TEST(MacByteSource, WhatIsNoFileIsRefusedAtOnce) {
  TempDir dir;
  write_file(dir / "kept", bytes_of("0123456789"));
  // Opened while it is still a regular file, then replaced in the loop, so its reads meet what has
  // taken the path since.
  const auto kept = ByteSource::from_file(dir / "kept");
  ASSERT_NE(kept, nullptr);
  for (const testing::Hostile kind : testing::kHostileKinds) {
    SCOPED_TRACE(testing::hostile_name(kind));
    testing::make_hostile(dir / "disk.img", kind, kDiskImageLimit + 1);
    testing::make_hostile(dir / "kept", kind, kDiskImageLimit + 1);
    // Opening a FIFO or reading an endless device may never return, so both happen in a child; an
    // empty result then fails this test instead of hanging the whole run.
    const std::optional<std::string> said = testing::in_child([&] {
      std::string reason;
      const bool source = ByteSource::from_file(dir / "disk.img", &reason) != nullptr;
      uint8_t out[4];
      const bool read = kept->read(2, out, 4);
      return (source ? std::string("a source") : reason) + (read ? "; read" : "; unread");
    });
    ASSERT_TRUE(said) << "blocked, or read without end";
    EXPECT_EQ(*said, testing::hostile_reason(kind, "4 GB") + "; unread");
  }
  // A Mac folder notes it and goes on.
  testing::make_hostile(dir / "disk.img", testing::Hostile::oversized, kDiskImageLimit + 1);
  // With this one gone, the oversized image is the folder's sole entry and its note stands alone.
  fs::remove(dir / "kept");
  const MacFiles files = MacFiles::open(dir.path());
  EXPECT_EQ(files.notes, std::vector<std::string>{"disk.img: can't be read (larger than 4 GB)"});
}

TEST(MacByteSource, ReadRangesAreExact) {
  TempDir dir;
  write_file(dir / "f", bytes_of("abcdefgh"));
  // Three kinds of source show the same eight bytes. The slice has "yy" behind its window, so a
  // bound checked against the parent instead of the slice would let the reads past 8 succeed.
  const std::vector<std::shared_ptr<const ByteSource>> sources = {
      ByteSource::from_file(dir / "f"), ByteSource::from_memory(bytes_of("abcdefgh")),
      ByteSource::slice(ByteSource::from_memory(bytes_of("xxabcdefghyy")), 2, 8)};
  for (const auto& source : sources) {
    ASSERT_EQ(source->size(), 8u);
    uint8_t out[16] = {};
    // An empty read is allowed at the end, offset 8, but not beyond it.
    EXPECT_TRUE(source->read(8, out, 0));
    EXPECT_FALSE(source->read(9, out, 0));
    EXPECT_FALSE(source->read(0, out, 9));
    // UINT64_MAX + 2 wraps round to 1, so a check that adds offset and length would let this
    // through.
    EXPECT_FALSE(source->read(UINT64_MAX, out, 2));
    EXPECT_TRUE(source->read(6, out, 2));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "gh");
    // An empty result stands for a zero length, a range past the end and a length above the limit
    // alike; with limit 7 the 8 bytes are refused, not cut to 7.
    EXPECT_TRUE(source->read_all(8, 0, 100).empty());
    EXPECT_TRUE(source->read_all(0, 8, 7).empty());
    EXPECT_EQ(source->read_all(0, 8, 8), bytes_of("abcdefgh"));
    EXPECT_TRUE(source->read_all(9, 0, 100).empty());
    EXPECT_TRUE(source->read_all(4, 5, 100).empty());
  }
}

TEST(MacByteSource, SlicesClampToTheirParent) {
  std::weak_ptr<const ByteSource> parent_alive;
  std::shared_ptr<const ByteSource> inner;
  {
    auto parent = ByteSource::from_memory(bytes_of("0123456789"));
    parent_alive = parent;
    EXPECT_EQ(ByteSource::slice(parent, 20, 5)->size(), 0u);
    // The length is cut to what the parent has left: 10 - 4 = 6.
    EXPECT_EQ(ByteSource::slice(parent, 4, UINT64_MAX)->size(), 6u);
    // Offsets add up through nested slices: 2 + 1 = 3, so the window holds "345".
    inner = ByteSource::slice(ByteSource::slice(parent, 2, 6), 1, 3);
  }
  // The local pointer is gone, yet the slice still owns the parent; it is freed once the last
  // slice goes.
  EXPECT_FALSE(parent_alive.expired());
  EXPECT_EQ(inner->read_all(0, 3, 3), bytes_of("345"));
  uint8_t out[4];
  // 1 + 3 ends at 4, past the window of 3, although the parent has a byte there.
  EXPECT_FALSE(inner->read(1, out, 3));
  inner.reset();
  EXPECT_TRUE(parent_alive.expired());
}

TEST(MacRoman, ConvertsEveryByteToValidUtf8) {
  const Bytes text = {0x0D, 0x41, 0x8A, 0xDB};
  // Control bytes come out as visible symbols, 0x0D as U+240D. The literal is split because "A"
  // directly after \x8D would be read as another hex digit.
  EXPECT_EQ(mac_roman_to_utf8(std::span<const uint8_t>(text)), "\xE2\x90\x8D" "A" "\xC3\xA4" "\xE2\x82\xAC");
  // The length is passed because the text starts with a zero byte, which would otherwise end it at
  // once.
  EXPECT_EQ(mac_roman_to_utf8(std::string_view("\x00\x1F\x7F\x20~", 5)), "\xE2\x90\x80\xE2\x90\x9F\xE2\x90\xA1 ~");
  EXPECT_EQ(mac_roman_to_utf8(std::string_view("\xF0\xA5\xD2\xFF")),
            "\xEF\xA3\xBF" "\xE2\x80\xA2" "\xE2\x80\x9C" "\xCB\x87");
  EXPECT_EQ(mac_name(reinterpret_cast<const uint8_t*>("a/b:c"), 5), "a:b:c");
  // Every byte gives one well-formed code point.
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    const std::string s = mac_roman_to_utf8(std::span<const uint8_t>(&byte, 1));
    // Printable ASCII takes one byte. Controls and 0x7F become symbols of three. A high byte takes
    // two below U+0800 and three above: 0x8A (ä) gives two, 0xDB (€) three.
    const size_t expected = b >= 0x20 && b < 0x7F ? 1 : (b >= 0x80 && kMacRomanHigh[b - 0x80] < 0x800 ? 2 : 3);
    EXPECT_EQ(s.size(), expected) << b;
  }
}

}  // namespace
}  // namespace zolta::assets
