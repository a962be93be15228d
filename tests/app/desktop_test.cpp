// The desktop's side of the program: desktop entries read as the desktop reads them, the
// lookup of the program that opens zolta2026:// links, and the icon's PNG files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/desktop_entry.h"
#include "platform/icon.h"
#include "platform/link_handler.h"
#include "platform/png.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

// Only keys in [Desktop Entry] count, so the Exec and Hidden lines of the groups before and after
// it change nothing. Spaces around the equals sign go, \; stands for a semicolon inside an item,
// \s for a space, and empty items are dropped. Exec[de] is another key and doesn't replace Exec.
// Exec itself keeps its quotes, as exec_program undoes them later.
TEST(DesktopEntry, ReadsTheEntryGroupsKeysAsTheDesktopDoes) {
  const DesktopEntry entry = parse_desktop_entry(
      "# comment\r\n"
      "[Desktop Action Other]\nExec=/bin/false\nMimeType=text/plain;\n"
      "[Desktop Entry]\r\n"
      "Name=Game\n"
      "MimeType = x-scheme-handler/zolta2026;image/a\\;b;;\n"
      "Exec=\"/home/me/my games/bin/zolta2026\" %u\n"
      "Exec[de]=/wrong\n"
      "TryExec=/opt/a\\sb\n"
      "Hidden=true\n"
      "no equals sign here\n"
      "[Other Group]\nHidden=false\nExec=/bin/false\n");
  EXPECT_EQ(entry.mime_types, (std::vector<std::string>{"x-scheme-handler/zolta2026", "image/a;b"}));
  EXPECT_EQ(entry.exec, "\"/home/me/my games/bin/zolta2026\" %u");
  EXPECT_EQ(entry.try_exec, "/opt/a b");
  EXPECT_TRUE(entry.hidden);
  EXPECT_FALSE(parse_desktop_entry("Hidden=true\nMimeType=a/b\n").hidden);  // outside any group
}

// Only the first word is returned. Inside quotes a backslash gives way to the character after it,
// so \$d becomes $d and \\s becomes \s. A quote that never closes gives an empty string.
TEST(DesktopEntry, ExecProgramUndoesTheQuoting) {
  const struct {
    const char* exec;
    const char* program;
  } cases[] = {
      {"/usr/bin/zolta2026 %u", "/usr/bin/zolta2026"},
      {"  zolta2026", "zolta2026"},
      {"\"/home/a b/bin/zolta2026\" %u", "/home/a b/bin/zolta2026"},
      {"\"/x/\\\"q\\\" \\$d \\`b\\` \\\\s/p\" %u", "/x/\"q\" $d `b` \\s/p"},
      {"\"/never/closed %u", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(exec_program(c.exec), c.program) << c.exec;
}

// A data folder layout of the test's own, as XDG_DATA_HOME and XDG_DATA_DIRS name them.
class LinkHandler : public ::testing::Test {
 protected:
  // Runs before each test on a fresh folder. PATH holds bin_ alone, so a bare program name
  // resolves there or nowhere, whatever the machine has installed. The relative folder in
  // XDG_DATA_DIRS must not keep the search from reaching system_ after it.
  void SetUp() override {
    fs::create_directories(user_ / "applications");
    fs::create_directories(system_ / "applications");
    fs::create_directories(bin_);
    write_text(bin_ / "game", "#!/bin/sh\n");
    // A file written as text isn't executable, and a program without that permission doesn't
    // count.
    fs::permissions(bin_ / "game", fs::perms::owner_all);
    ::setenv("XDG_DATA_HOME", user_.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", ("relative/share:" + system_.string()).c_str(), 1);
    ::setenv("PATH", bin_.c_str(), 1);
  }
  // Writes over an entry of the same name, so a test can change one in place. The body lands in
  // the [Desktop Entry] group and brings the Exec, MimeType or Hidden lines the case needs.
  void entry(const fs::path& data, const std::string& name, const std::string& body) {
    write_text(data / "applications" / name, "[Desktop Entry]\nType=Application\nName=N\n" + body);
  }

  // Declared first because the paths below are built from it, and members are initialised in this
  // order.
  TempDir dir_{"zolta-links"};
  fs::path user_ = dir_ / "user share";
  fs::path system_ = dir_ / "system";
  fs::path bin_ = dir_ / "bin";
  const std::string opens_ = "MimeType=text/plain;x-scheme-handler/zolta2026;\n";
};

TEST_F(LinkHandler, NoneWithoutAnEntryThatOpensTheLinks) {
  entry(system_, "viewer.desktop", "Exec=game %f\nMimeType=text/plain;x-scheme-handler/zolta2027;\n");
  EXPECT_EQ(link_handler("zolta2026"), fs::path());
}

TEST_F(LinkHandler, AnEntryCountsOnlyWhenItsProgramIsThere) {
  entry(system_, "a.desktop", "Exec=/nowhere/zolta2026 %u\n" + opens_);          // no such program
  entry(system_, "b.desktop", "Exec=zolta2026 %u\n" + opens_);                   // not on the search path
  entry(system_, "c.desktop", "Exec=game %u\nTryExec=/nowhere/game\n" + opens_);  // TryExec finds none
  write_text(bin_ / "plain", "not executable");
  entry(system_, "d.desktop", "Exec=plain %u\n" + opens_);
  EXPECT_EQ(link_handler("zolta2026"), fs::path());
  // The four entries before it are still there and are passed over, so one without a usable
  // program doesn't end the search.
  entry(system_, "e.desktop", "Exec=\"" + (bin_ / "game").string() + "\" %u\n" + opens_);
  EXPECT_EQ(link_handler("zolta2026"), system_ / "applications" / "e.desktop");
}

TEST_F(LinkHandler, TheUsersEntriesComeFirstAndHideTheSystemsOfTheirName) {
  entry(system_, "zolta.desktop", "Exec=game %u\n" + opens_);
  EXPECT_EQ(link_handler("zolta2026"), system_ / "applications" / "zolta.desktop");
  entry(user_, "zolta.desktop", "Hidden=true\n");  // the user removed it from the menu
  // The hidden entry stands for its name: the search doesn't fall back to the system's
  // zolta.desktop, which is still there.
  EXPECT_EQ(link_handler("zolta2026"), fs::path());
  entry(user_, "zolta.desktop", "Exec=game --own %u\n" + opens_);
  EXPECT_EQ(link_handler("zolta2026"), user_ / "applications" / "zolta.desktop");
  // Not a regular file, or far too large for an entry: passed over without waiting.
  fs::remove(user_ / "applications" / "zolta.desktop");
  // Opening a pipe that has no writer blocks, so a lookup that simply opened it for reading would
  // hang here. Its name alone still hides the system's entry.
  ASSERT_EQ(::mkfifo((user_ / "applications" / "zolta.desktop").c_str(), 0600), 0);
  EXPECT_EQ(link_handler("zolta2026"), fs::path());
}

// Inflates the PNG's one IDAT chunk and checks it against the icon's pixels.
void expect_icon_png(int size) {
  const std::vector<uint32_t> pixels = app_icon(size);
  const std::vector<uint8_t> png = png_file(pixels, size, size);
  // The 8-byte signature and the IHDR chunk's 25 bytes (length 4, type 4, data 13, CRC 4) make 33,
  // so the reads of the width at 16 and the height at 20 stay inside.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  const auto u32 = [&png](size_t at) {
    return static_cast<uint32_t>(png[at]) << 24 | static_cast<uint32_t>(png[at + 1]) << 16 |
           static_cast<uint32_t>(png[at + 2]) << 8 | png[at + 3];
  };
  EXPECT_EQ(u32(16), static_cast<uint32_t>(size));
  EXPECT_EQ(u32(20), static_cast<uint32_t>(size));
  // Each chunk's CRC checked as a reader checks it.
  std::vector<uint8_t> idat;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = u32(at);
    ASSERT_LE(at + 12 + length, png.size());
    // The CRC covers the chunk's type and data, but not its length.
    const uLong crc = ::crc32(0, png.data() + at + 4, 4 + length);
    EXPECT_EQ(u32(at + 8 + length), crc) << size;
    if (std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8) == "IDAT") {
      idat.assign(png.begin() + static_cast<long>(at) + 8, png.begin() + static_cast<long>(at + 8 + length));
    }
    at += 12 + length;
  }
  // Each row has one filter byte before its 4 bytes a pixel: a 16-pixel icon makes 16 * 65 = 1040
  // bytes.
  std::vector<uint8_t> raw(static_cast<size_t>(size) * (1 + 4 * static_cast<size_t>(size)));
  uLongf raw_size = raw.size();
  ASSERT_EQ(::uncompress(raw.data(), &raw_size, idat.data(), idat.size()), Z_OK) << size;
  ASSERT_EQ(raw_size, raw.size());
  for (size_t y = 0; y < static_cast<size_t>(size); ++y) {
    const uint8_t* row = raw.data() + y * (1 + 4 * static_cast<size_t>(size));
    ASSERT_EQ(row[0], 0);
    for (size_t x = 0; x < static_cast<size_t>(size); ++x) {
      const uint32_t p = pixels[y * static_cast<size_t>(size) + x];
      // PNG stores red, green, blue, alpha, while the icon's pixel has alpha in the top byte and
      // then red, green, blue.
      const uint32_t got = static_cast<uint32_t>(row[1 + 4 * x + 3]) << 24 | static_cast<uint32_t>(row[1 + 4 * x]) << 16 |
                           static_cast<uint32_t>(row[1 + 4 * x + 1]) << 8 | row[1 + 4 * x + 2];
      ASSERT_EQ(got, p) << size << " at " << x << "," << y;
    }
  }
}

TEST(IconPng, DecodesToTheWindowsIconAtEverySize) {
  for (const int size : {16, 48, 256}) expect_icon_png(size);  // 256: more than one stored block
  const std::vector<uint32_t> two(2);
  // A pixel count that doesn't match the size, here 2 for 1 by 1, gives an empty result, and so
  // does a size of zero.
  EXPECT_TRUE(png_file(two, 1, 1).empty());
  EXPECT_TRUE(png_file({}, 0, 0).empty());
}

}  // namespace
}  // namespace zolta::testing
