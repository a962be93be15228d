/*
 * Checks the helpers that compare file names without regard to case, convert paths to and from
 * UTF-8 and look up a subfolder by name.
 */
#include <gtest/gtest.h>

#include "assets/paths.h"
#include "game_dir_test_util.h"

namespace zolta {
namespace {

TEST(GameDirPaths, NameRuleFoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The non-matching pairs of equal length differ by 0x20 just as ASCII letter cases do, such as
  // 0x5B and 0x7B, so folding by that bit alone would wrongly join them.
  const Case cases[] = {
      {"TITLE.BIN", "title.bin", true},
      {"TITLE.BIN", "Title.Bin", true},
      {"TITLE.BIN", "TITLE.BIN ", false},
      {"TITLE.BIN", "TITLE.BI", false},
      {"\xC3\x84.BIN", "\xC3\xA4.BIN", false},  // Ä and ä differ
      {"[@]", "{`}", false},                    // bytes next to the letters are not folded
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(same_file_name(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(GameDirPaths, Utf8TextRoundTrips) {
  for (const char* text : {"Game", "/tmp/Spiele/Zolta \xC3\xA4\xE2\x82\xAC", "relative/../x", ""}) {
    EXPECT_EQ(path_to_utf8(path_from_utf8(text)), text);
  }
}

TEST(GameDirPaths, FindSubfolderMatchesFoldersOnly) {
  test::TempDir tmp;
  test::write_text(tmp / "game", "a file, not a folder");
  std::filesystem::create_directories(tmp / "Other");
  EXPECT_FALSE(find_subfolder(tmp.path(), "GAME"));
  std::filesystem::create_directories(tmp / "gAmE");
  EXPECT_EQ(find_subfolder(tmp.path(), "GAME"), tmp / "gAmE");
  // A parent folder that does not exist gives an empty result, not an exception.
  EXPECT_FALSE(find_subfolder(tmp / "missing", "GAME"));
}

}  // namespace
}  // namespace zolta
