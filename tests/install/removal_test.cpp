// The uninstaller: it removes what the install put in place and nothing else, says what it
// couldn't remove, and gives the player's own choice of link handler back.
#include "install/install_fixture.h"

#include <algorithm>
#include <utility>

namespace zolta::testing {
namespace {

// A sudo install removed without sudo: each file stays, and the uninstaller names each one
// and fails, rather than telling of removals that didn't happen. With the install's rights
// it removes the files, the desktop's index it made and every folder it made.
TEST_F(Install, RemovalWithoutTheInstallsRightsNamesWhatIsLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to remove as another user an install made by root";
  const fs::path system = dir_ / "system prefix";
  const RunResult installed = install(system);
  ASSERT_EQ(installed.exit_code, 0) << installed.out;
  ASSERT_TRUE(fs::exists(system / "share/applications/mimeinfo.cache"));

  const RunResult refused = uninstall(system, true);
  EXPECT_NE(refused.exit_code, 0) << refused.out;
  // No word of a removal that didn't happen.
  EXPECT_EQ(refused.out.find("-- Removed: "), std::string::npos) << refused.out;
  EXPECT_EQ(refused.out.find("-- Removing: "), std::string::npos) << refused.out;
  const size_t listed = refused.out.find("Not removed:");
  ASSERT_NE(listed, std::string::npos) << refused.out;
  const std::string named = refused.out.substr(listed);
  EXPECT_NE(named.find("needs the rights the install had"), std::string::npos) << refused.out;
  for (const std::string& file : installed_files()) {
    EXPECT_TRUE(fs::exists(system / file)) << file;
    if (file.find("zolta2026-uninstall") == std::string::npos) {
      EXPECT_NE(named.find("  " + (system / file).string() + "\n"), std::string::npos) << file << "\n" << refused.out;
    }
  }

  const RunResult removed = uninstall(system);
  EXPECT_EQ(removed.exit_code, 0) << removed.out;
  EXPECT_FALSE(fs::exists(system)) << removed.out;
}

// The prefix, or a folder in it, replaced by a link to a folder that holds files of the same
// names: the uninstaller, which resolved the prefix at install, removes none of them and
// names them; what still lies in the prefix goes.
TEST_F(Install, RemovalNeverFollowsALinkOutOfThePrefix) {
  for (const std::string linked : {".", "share"}) {
    SCOPED_TRACE(linked);
    const fs::path prefix = dir_ / "prefix";
    const fs::path outside = dir_ / "outside";
    const RunResult installed = install(prefix);
    ASSERT_EQ(installed.exit_code, 0) << installed.out;
    fs::copy(prefix, outside, fs::copy_options::recursive);
    const fs::path uninstaller = dir_ / "uninstall.cmake";
    fs::copy_file(prefix / "share/zolta2026-uninstall/uninstall.cmake", uninstaller);
    fs::copy_file(prefix / "share/zolta2026-uninstall/desktop_integration.cmake", dir_ / "desktop_integration.cmake");
    const fs::path replaced = linked == "." ? prefix : prefix / linked;
    fs::rename(replaced, dir_ / "moved away");
    fs::create_directory_symlink(linked == "." ? outside : outside / linked, replaced);

    const RunResult removed = run({ZOLTA_CMAKE, "-P", uninstaller.string()});
    EXPECT_NE(removed.exit_code, 0) << removed.out;
    EXPECT_NE(removed.out.find("Left alone"), std::string::npos) << removed.out;
    for (const std::string& file : installed_files()) {
      EXPECT_TRUE(fs::exists(outside / file)) << file;
      const bool through_link = linked == "." || file.starts_with(linked + "/");
      EXPECT_EQ(fs::exists(prefix / file), through_link) << file;
    }
    for (const fs::path& path : {prefix, outside, dir_ / "moved away", uninstaller, dir_ / "desktop_integration.cmake"}) {
      fs::remove_all(path);
    }
  }
}

// The player's mimeapps.list goes through an install (done twice, as an update is) and its
// removal byte for byte as it was: the program the player had for zolta2026:// links is the
// default again, comments and other handlers stay, a list that links to the player's own
// settings stays a link, and a group the install added goes with it. Folders that were
// there before stay, with what the player keeps in them.
TEST_F(Install, ThePlayersLinkHandlerComesBackWhole) {
  const std::string earlier_default =
      "# my choices\n[Default Applications]\n# the browser\ntext/html=browser.desktop\n"
      "x-scheme-handler/zolta2026 = other-racer.desktop\n\n[Added Associations]\nimage/png=viewer.desktop;\n"
      "x-scheme-handler/zolta2026=other-racer.desktop;\n";
  const std::string no_default =
      "[Added Associations]\nx-scheme-handler/zolta2026=other-racer.desktop;\nimage/png=viewer.desktop;\n";
  struct Case {
    const char* what;
    std::string list;  // empty: none
    bool linked;
    const char* default_after;
  };
  for (const Case& c : {Case{"an earlier default, linked", earlier_default, true, "other-racer.desktop"},
                        Case{"no default", no_default, false, "other-racer.desktop"},
                        Case{"no list", "", false, nullptr}}) {
    SCOPED_TRACE(c.what);
    const fs::path other = home_ / ".local/share/applications/other-racer.desktop";
    write_text(other, "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"
                      "MimeType=x-scheme-handler/zolta2026;\n");
    const fs::path list = home_ / ".config/mimeapps.list";
    const fs::path dotfile = home_ / "dotfiles/mimeapps.list";
    if (!c.list.empty()) write_text(c.linked ? dotfile : list, c.list);
    if (c.linked) {
      fs::create_directories(list.parent_path());
      fs::create_symlink("../dotfiles/mimeapps.list", list);
    }

    for (int time = 0; time < 2; ++time) {
      const RunResult installed = install(prefix_);
      ASSERT_EQ(installed.exit_code, 0) << installed.out;
    }
    const std::string installed_handler = link_handler_query();
    EXPECT_NE(installed_handler.find("Default application for"), std::string::npos) << installed_handler;
    EXPECT_NE(installed_handler.find(": " + kAppId + ".desktop"), std::string::npos) << installed_handler;
    if (!c.list.empty()) {
      EXPECT_NE(read_text(list).find(c.list.substr(0, 12)), std::string::npos) << read_text(list);
    }
    EXPECT_EQ(fs::is_symlink(list), c.linked);

    const RunResult removed = uninstall(prefix_);
    ASSERT_EQ(removed.exit_code, 0) << removed.out;
    EXPECT_EQ(read_text(list), c.list);
    EXPECT_EQ(fs::is_symlink(list), c.linked);
    const std::string handler = link_handler_query();
    if (c.default_after != nullptr) {
      EXPECT_NE(handler.find(std::string(": ") + c.default_after), std::string::npos) << handler;
    }
    EXPECT_EQ(handler.find(kAppId), std::string::npos) << handler;
    // What the player had in ~/.local stays, and only that.
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix_)) {
      left.push_back(fs::relative(entry.path(), prefix_).string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"share", "share/applications", "share/applications/mimeinfo.cache",
                                              "share/applications/other-racer.desktop"}));
    fs::remove_all(home_);
  }
}

}  // namespace
}  // namespace zolta::testing
