// The shared reader of the player's files on every kind of entry a bad day can leave:
// each refused at once with its reason, a regular file read whole up to its bound.
#include <gtest/gtest.h>

#include <unistd.h>

#include "assets/user_file.h"
#include "support/files.h"
#include "support/hostile_files.h"
#include "support/temp_dir.h"

namespace zolta {
namespace {

namespace fs = std::filesystem;
using testing::Hostile;

constexpr uint64_t kLimit = 1 << 20;

// What read_user_file made of the file: its bytes' length, or the error number and reason.
std::string outcome(const fs::path& path, uint64_t limit) {
  std::vector<uint8_t> bytes{1, 2, 3};
  FileError error;
  if (read_user_file(path, limit, bytes, error)) return "read " + std::to_string(bytes.size());
  return std::to_string(error.number) + " " + error.reason + (error.missing() ? " (missing)" : "");
}

TEST(UserFile, EachKindOfEntryIsReadOrRefusedAtOnce) {
  const testing::TempDir dir;
  testing::write_text(dir / "settings.ini", "frame_rate = smooth\n");
  fs::create_symlink(dir / "settings.ini", dir / "link.ini");
  testing::write_text(dir / "full.ini", std::string(1000, 'x'));
  struct Case {
    const char* name;
    fs::path path;
    uint64_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {"a regular file", dir / "settings.ini", kLimit, "read 20"},
      {"a link to a regular file", dir / "link.ini", kLimit, "read 20"},
      {"missing", dir / "missing.ini", kLimit, std::to_string(ENOENT) + " No such file or directory (missing)"},
      {"under a file", dir / "settings.ini" / "x", kLimit, std::to_string(ENOTDIR) + " Not a directory (missing)"},
      {"at its limit", dir / "full.ini", 1000, "read 1000"},
      {"a byte over its limit", dir / "full.ini", 999, std::to_string(EFBIG) + " larger than 999 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> said = testing::in_child([&] { return outcome(c.path, c.limit); });
    ASSERT_TRUE(said) << "still reading";
    EXPECT_EQ(*said, c.expected);
  }
  const std::map<Hostile, int> numbers = {
      {Hostile::fifo, ENODEV}, {Hostile::dev_zero, ENODEV}, {Hostile::folder, EISDIR}, {Hostile::oversized, EFBIG}};
  for (const Hostile kind : testing::kHostileKinds) {
    SCOPED_TRACE(testing::hostile_name(kind));
    const fs::path path = dir / "hostile.ini";
    testing::make_hostile(path, kind, uint64_t{1} << 40);  // a terabyte, sparse
    const std::optional<std::string> said = testing::in_child([&] { return outcome(path, kLimit); });
    ASSERT_TRUE(said) << "blocked, or read without end";
    EXPECT_EQ(*said, std::to_string(numbers.at(kind)) + " " + testing::hostile_reason(kind, "1 MB"));
  }
}

// Another program cuts the file short after it was opened: reads past the new end fail,
// reads before it still work.
TEST(UserFile, AFileCutShortAfterOpeningFailsItsReadsPastTheEnd) {
  const testing::TempDir dir;
  testing::write_text(dir / "image.hdi", "0123456789");
  FileError error;
  const std::optional<ReadOnlyFile> file = ReadOnlyFile::open(dir / "image.hdi", kLimit, error);
  ASSERT_TRUE(file) << error.reason;
  EXPECT_EQ(file->size(), 10u);
  ASSERT_EQ(::truncate((dir / "image.hdi").c_str(), 5), 0);
  char out[4] = {};
  EXPECT_FALSE(file->read_at(3, out, 4));
  EXPECT_TRUE(file->read_at(1, out, 4));
  EXPECT_EQ(std::string(out, 4), "1234");
  EXPECT_EQ(file->read_up_to(3, out, 4), 2);
}

TEST(UserFile, SizesInWords) {
  EXPECT_EQ(size_text(0), "0 bytes");
  EXPECT_EQ(size_text(1500), "1500 bytes");
  EXPECT_EQ(size_text(64 << 10), "64 KB");
  EXPECT_EQ(size_text(1536 << 10), "1536 KB");
  EXPECT_EQ(size_text(16 << 20), "16 MB");
  EXPECT_EQ(size_text(uint64_t{4} << 30), "4 GB");
}

}  // namespace
}  // namespace zolta
