#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/crc32.h"
#include "assets/game_versions.h"

namespace zolta {
namespace {

std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(GameDirCrc32, KnownValuesAndContinuation) {
  EXPECT_EQ(crc32(bytes_of("123456789"), 0), 0xCBF43926u);
  EXPECT_EQ(crc32(bytes_of("The quick brown fox jumps over the lazy dog"), 0), 0x414FA339u);
  EXPECT_EQ(crc32({}, 0), 0u);
  EXPECT_EQ(crc32({}, 0x12345678u), 0x12345678u);
  EXPECT_EQ(crc32(bytes_of("56789"), crc32(bytes_of("1234"), 0)), 0xCBF43926u);
}

// The table behind the CRC, to step it backwards: one byte b from the start value
// gives ~((0xFFFFFFFF >> 8) ^ table[0xFF ^ b]).
std::array<uint32_t, 256> crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t b = static_cast<uint8_t>(i ^ 0xFF);
    t[i] = ~crc32(std::span<const uint8_t>(&b, 1), 0) ^ 0x00FFFFFFu;
  }
  return t;
}

// Overwrites the last four bytes of `data` so that its CRC-32 becomes `target`.
void force_crc(std::vector<uint8_t>& data, uint32_t target) {
  const auto t = crc_table();
  const size_t n = data.size() - 4;
  // The table entries' top bytes are all different, so each step back is unique.
  uint32_t reg = ~target;
  std::array<uint8_t, 4> index{};
  for (int k = 3; k >= 0; --k) {
    for (uint32_t i = 0; i < 256; ++i) {
      if ((t[i] >> 24) == (reg >> 24)) {
        index[static_cast<size_t>(k)] = static_cast<uint8_t>(i);
        reg = (reg ^ t[i]) << 8;
        break;
      }
    }
  }
  uint32_t state = ~crc32(std::span<const uint8_t>(data.data(), n), 0);
  for (size_t k = 0; k < 4; ++k) {
    data[n + k] = static_cast<uint8_t>((state ^ index[k]) & 0xFF);
    state = (state >> 8) ^ t[index[k]];
  }
}

std::vector<uint8_t> fake_exe(size_t size) {
  std::vector<uint8_t> exe(size);
  for (size_t i = 0; i < size; ++i) exe[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  exe[0] = 'M';
  exe[1] = 'Z';
  return exe;
}

TEST(GameDirIdentify, SupportedBuildBySizeAndCrc) {
  std::vector<uint8_t> exe = fake_exe(kZoltaExeSize);
  force_crc(exe, kZoltaExeCrc);
  ASSERT_EQ(crc32(exe, 0), kZoltaExeCrc);
  const ExeIdentity known = identify_zolta_exe(exe);
  EXPECT_TRUE(known.known);
  EXPECT_EQ(known.size, kZoltaExeSize);
  EXPECT_EQ(known.crc, kZoltaExeCrc);

  std::vector<uint8_t> other = exe;
  other[100] ^= 1;  // same size, another checksum
  const ExeIdentity changed = identify_zolta_exe(other);
  EXPECT_FALSE(changed.known);
  EXPECT_EQ(changed.size, kZoltaExeSize);
  EXPECT_EQ(changed.crc, crc32(other, 0));

  std::vector<uint8_t> longer = fake_exe(kZoltaExeSize + 4);
  force_crc(longer, kZoltaExeCrc);  // right checksum, wrong size
  ASSERT_EQ(crc32(longer, 0), kZoltaExeCrc);
  const ExeIdentity wrong_size = identify_zolta_exe(longer);
  EXPECT_FALSE(wrong_size.known);
  EXPECT_EQ(wrong_size.size, kZoltaExeSize + 4);
  EXPECT_EQ(wrong_size.crc, kZoltaExeCrc);
}

TEST(GameDirIdentify, NotAnExecutableThrows) {
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{0x4D}, std::vector<uint8_t>{'Z', 'M', 0, 0}}) {
    try {
      identify_zolta_exe(bytes);
      ADD_FAILURE() << "no exception for " << bytes.size() << " bytes";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "ZOLTA.EXE is not a DOS executable (no MZ signature)");
    }
  }
}

}  // namespace
}  // namespace zolta
