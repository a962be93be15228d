// The uninstaller: it removes what the install put in place and nothing else, says what it
// couldn't remove, and gives the player's own choice of link handler back.
#include "install/install_fixture.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace zolta::testing {
namespace {

// An install removed without the install's rights (a sudo install without sudo, a player's
// install by another user): each file stays, the player's mimeapps.list too, and the
// uninstaller names each one and fails, rather than telling of removals that didn't happen.
// With the install's rights (root's here) it removes the files, the desktop's index it made
// and every folder it made, and the player's list stays the player's.
TEST_F(Install, RemovalWithoutTheInstallsRightsNamesWhatIsLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to remove as another user an install made by root";
  const fs::path list = home_ / ".config/mimeapps.list";
  const std::string players = "[Default Applications]\ntext/html=browser.desktop\n";
  for (const bool per_user : {false, true}) {
    SCOPED_TRACE(per_user ? "for one user" : "for every user");
    const fs::path prefix = per_user ? prefix_ : dir_ / "system prefix";
    if (per_user) write_text(list, players);
    const RunResult installed = install(prefix);
    ASSERT_EQ(installed.exit_code, 0) << installed.out;
    ASSERT_TRUE(fs::exists(prefix / "share/applications/mimeinfo.cache"));
    const std::string installed_list = per_user ? read_text(list) : "";

    const RunResult refused = uninstall(prefix, true);
    EXPECT_NE(refused.exit_code, 0) << refused.out;
    // No word of a removal that didn't happen.
    EXPECT_EQ(refused.out.find("-- Removed: "), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find("-- Removing: "), std::string::npos) << refused.out;
    const size_t listed = refused.out.find("Not removed:");
    ASSERT_NE(listed, std::string::npos) << refused.out;
    const std::string named = refused.out.substr(listed);
    EXPECT_NE(named.find("needs the rights the install had"), std::string::npos) << refused.out;
    for (const std::string& file : installed_files()) {
      EXPECT_TRUE(fs::exists(prefix / file)) << file;
      if (file.find("zolta2026-uninstall") == std::string::npos) {
        EXPECT_NE(named.find("  " + (prefix / file).string() + "\n"), std::string::npos) << file << "\n" << refused.out;
      }
    }
    if (per_user) {
      EXPECT_EQ(read_text(list), installed_list);
      EXPECT_NE(named.find("  " + list.string() + " ("), std::string::npos) << refused.out;
      // The list is the player's, who is another user than the one removing.
      for (const fs::path& path : {list.parent_path(), list}) ASSERT_EQ(::chown(path.c_str(), kOtherUid, kOtherUid), 0);
    }

    const RunResult removed = uninstall(prefix);
    EXPECT_EQ(removed.exit_code, 0) << removed.out;
    if (per_user) {
      EXPECT_EQ(read_text(list), players);
      struct stat st {};
      ASSERT_EQ(::stat(list.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, kOtherUid);
    } else {
      EXPECT_FALSE(fs::exists(prefix)) << removed.out;
    }
  }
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
  // Groups of the same name are one group to the desktop, and of a name given twice it takes
  // the last.
  const std::string twice = "[Default Applications]\nx-scheme-handler/zolta2026=gone.desktop\n\n[Added Associations]\n"
                            "image/png=viewer.desktop;\n\n[Default Applications]\n"
                            "x-scheme-handler/zolta2026=other-racer.desktop\n";
  const fs::path local_elsewhere = dir_ / "local on another disk";
  struct Case {
    const char* what;
    std::string list;  // empty: none (linked: a link to nothing)
    bool linked;
    const char* default_after;
    bool local_linked = false;  // ~/.local a link to a folder out of the home
  };
  for (const Case& c : {Case{"an earlier default, linked", earlier_default, true, "other-racer.desktop"},
                        Case{"no default", no_default, false, "other-racer.desktop"},
                        Case{"no list", "", false, nullptr},
                        Case{"a link to nothing", "", true, nullptr},
                        Case{"the default named twice", twice, false, "other-racer.desktop"},
                        Case{"~/.local a link out of the home", earlier_default, false, "other-racer.desktop", true}}) {
    SCOPED_TRACE(c.what);
    const bool dangling = c.linked && c.list.empty();
    if (c.local_linked) {
      fs::create_directories(local_elsewhere);
      fs::create_directories(home_);
      fs::create_directory_symlink(local_elsewhere, prefix_);
    }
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
      // A list that is a link to nothing is left as it is, and said so, not said to be written.
      EXPECT_EQ(installed.out.find("zolta2026:// links: " + kAppId + ".desktop (") != std::string::npos, !dangling)
          << installed.out;
      EXPECT_EQ(installed.out.find("is a link to nothing: left as it is") != std::string::npos, dangling)
          << installed.out;
    }
    const std::string installed_handler = link_handler_query();
    if (!dangling) {
      EXPECT_NE(installed_handler.find("Default application for"), std::string::npos) << installed_handler;
      EXPECT_NE(installed_handler.find(": " + kAppId + ".desktop"), std::string::npos) << installed_handler;
    }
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
    fs::remove_all(local_elsewhere);
  }
}

// Two installs for one player, each where the desktop looks (~/.local, and a folder of
// XDG_DATA_DIRS in the home): removed in either order, they give the player's choice of
// link handler back.
TEST_F(Install, TwoInstallsForOnePlayerGiveTheLinkHandlerBackInEitherOrder) {
  const fs::path games = home_ / "games";
  const std::vector<std::string> dirs = {"XDG_DATA_DIRS=" + (games / "share").string() + ":" +
                                         (dir_ / "system/share").string()};
  const std::string players = "[Default Applications]\nx-scheme-handler/zolta2026=other-racer.desktop\n";
  const fs::path list = home_ / ".config/mimeapps.list";
  for (const bool first_goes_first : {true, false}) {
    SCOPED_TRACE(first_goes_first ? "the first install removed first" : "the last install removed first");
    write_text(home_ / ".local/share/applications/other-racer.desktop",
               "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"
               "MimeType=x-scheme-handler/zolta2026;\n");
    write_text(list, players);
    fs::create_directories(games / "share");
    for (const fs::path& prefix : {prefix_, games, games}) {
      const RunResult installed = install(prefix, dirs);
      ASSERT_EQ(installed.exit_code, 0) << installed.out;
    }
    EXPECT_NE(link_handler_query(dirs).find(": " + kAppId + ".desktop"), std::string::npos) << read_text(list);

    for (const fs::path& prefix : first_goes_first ? std::vector<fs::path>{prefix_, games}
                                                   : std::vector<fs::path>{games, prefix_}) {
      const RunResult removed = run({ZOLTA_CMAKE, "-P", (prefix / "share/zolta2026-uninstall/uninstall.cmake").string()},
                                    dirs);
      ASSERT_EQ(removed.exit_code, 0) << removed.out;
    }
    EXPECT_EQ(read_text(list), players);
    fs::remove_all(home_);
  }
}

// An install over an earlier one in the same prefix takes over what that one put in place:
// the files it doesn't put there again (a program in another folder), an earlier version's
// uninstaller (in share/zolta2026/, which goes), and the mimeapps.list the earlier one wrote,
// which an install where the desktop no longer looks doesn't write. Its removal leaves none.
TEST_F(Install, AnInstallOverAnEarlierOneTakesOverWhatThatOnePutInPlace) {
  const fs::path system = dir_ / "prefix";
  const fs::path list = home_ / ".config/mimeapps.list";
  struct Case {
    const char* what;
    fs::path prefix;
    std::function<void(const fs::path&)> earlier;
    std::vector<std::string> env;  // of the install over it
  };
  const auto earlier_version = [](const fs::path& prefix) {
    write_text(prefix / "bin/zolta2026", "an earlier version's program");
    write_text(prefix / "games/zolta2026", "the program where an earlier version put it");
    write_text(prefix / "share/zolta2026/desktop_integration.cmake", "# the earlier version's removal\n");
    write_text(prefix / "share/zolta2026/uninstall.cmake",
               "# Removes ZOLTA! 2026 as installed in " + prefix.string() + ": cmake -P <this file>\n"
               "set(ZOLTA_PREFIX [=[" + prefix.string() + "]=])\nset(ZOLTA_APP_ID [=[" + kAppId + "]=])\n"
               "set(ZOLTA_FILES [=[bin/zolta2026;games/zolta2026;share/zolta2026/desktop_integration.cmake;"
               "share/zolta2026/uninstall.cmake]=])\n"
               "include(\"${CMAKE_CURRENT_LIST_DIR}/desktop_integration.cmake\")\nzolta_uninstall()\n");
  };
  const auto program_elsewhere = [this](const fs::path& prefix) {
    ASSERT_EQ(install(prefix).exit_code, 0);
    write_text(prefix / "games/zolta2026", "the program where this version put it before");
    const fs::path uninstaller = prefix / "share/zolta2026-uninstall/uninstall.cmake";
    std::string text = read_text(uninstaller);
    const std::string files = "set(ZOLTA_FILES [=[";
    ASSERT_NE(text.find(files), std::string::npos) << text;
    text.insert(text.find(files) + files.size(), "games/zolta2026;");
    write_text(uninstaller, text);
  };
  const auto with_link_list = [this](const fs::path& prefix) { ASSERT_EQ(install(prefix).exit_code, 0); };
  for (const Case& c : {Case{"an earlier version", system, earlier_version, {}},
                        Case{"a program elsewhere before", system, program_elsewhere, {}},
                        Case{"the desktop no longer looking there", prefix_, with_link_list,
                             {"XDG_DATA_HOME=" + (dir_ / "elsewhere").string()}}}) {
    SCOPED_TRACE(c.what);
    c.earlier(c.prefix);
    const RunResult installed = install(c.prefix, c.env);
    ASSERT_EQ(installed.exit_code, 0) << installed.out;
    EXPECT_FALSE(fs::exists(c.prefix / "share/zolta2026")) << installed.out;

    const RunResult removed = uninstall(c.prefix);
    EXPECT_EQ(removed.exit_code, 0) << removed.out;
    if (fs::exists(c.prefix)) {
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(c.prefix)) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();
      }
    }
    EXPECT_EQ(read_text(list).find("zolta2026"), std::string::npos) << read_text(list);
    fs::remove_all(c.prefix);
  }
}

}  // namespace
}  // namespace zolta::testing
