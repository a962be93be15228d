/*
 * Checks the CRC-32 function against known values, then the identification that relies on it. A
 * build counts as known when both its size and its checksum match, so each is broken in turn while
 * the other is kept, and the measured values must be reported either way.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/crc32.h"
#include "assets/game_versions.h"
#include "support/forced_crc.h"

namespace zolta {
namespace {

std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(GameDirCrc32, KnownValuesAndContinuation) {
  EXPECT_EQ(crc32(bytes_of("123456789"), 0), 0xCBF43926u);
  EXPECT_EQ(crc32(bytes_of("The quick brown fox jumps over the lazy dog"), 0), 0x414FA339u);
  EXPECT_EQ(crc32({}, 0), 0u);
  // With no bytes the starting value comes back unchanged, which is what lets a checksum be
  // carried across pieces.
  EXPECT_EQ(crc32({}, 0x12345678u), 0x12345678u);
  EXPECT_EQ(crc32(bytes_of("56789"), crc32(bytes_of("1234"), 0)), 0xCBF43926u);
}

using testing::fake_exe;
using testing::force_crc;

TEST(GameDirIdentify, SupportedBuildBySizeAndCrc) {
  std::vector<uint8_t> exe = fake_exe(kZoltaExeSize);
  force_crc(exe, kZoltaExeCrc);
  // Checks the forged input first, so a failing helper is not mistaken for a failing
  // identification.
  ASSERT_EQ(crc32(exe, 0), kZoltaExeCrc);
  const ExeIdentity known = identify_zolta_exe(exe);
  EXPECT_TRUE(known.known);
  EXPECT_EQ(known.size, kZoltaExeSize);
  EXPECT_EQ(known.crc, kZoltaExeCrc);

  std::vector<uint8_t> other = exe;
  // A CRC-32 detects every single-bit change, so this flip is certain to alter the checksum.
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
  // Empty and one-byte inputs are too short for the two-byte signature and must give the same
  // error as the swapped letters.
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
