// ZOLTA! 2026 installed as a player installs it: `cmake --install build --prefix ~/.local`
// into a home of the test's own; then started from there, handed a zolta2026:// link the
// way the desktop opens one (gio open), and removed again. And as an administrator and a
// packager install it: for every user, staged, from a build tree of their own.
#include "install/install_fixture.h"

#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/desktop_entry.h"
#include "support/net_lab.h"
#include "support/program.h"
#include "support/window_support.h"

namespace zolta::testing {
namespace {

using net::testing::NetLab;

const std::string kLink = "zolta2026://join/ZOLTA-AB23";

uint32_t png_width(const fs::path& file) {
  const Bytes bytes = read_bytes(file);
  if (bytes.size() < 24) return 0;
  return static_cast<uint32_t>(bytes[16]) << 24 | static_cast<uint32_t>(bytes[17]) << 16 |
         static_cast<uint32_t>(bytes[18]) << 8 | bytes[19];
}

// A manual page's text as roff source with its escapes of hyphens and spaces undone.
std::string page_text(const fs::path& page) {
  std::string text = read_text(page);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"\\-", "-"}, {"\\ ", " "}}) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

TEST_F(Install, ForOneUserAnInviteLinkReachesTheRunningGameAndItAllGoesAgain) {
  const RunResult installed = install(prefix_);
  ASSERT_EQ(installed.exit_code, 0) << installed.out;
  for (const std::string& file : installed_files()) EXPECT_TRUE(fs::exists(prefix_ / file)) << file;
  for (const int size : kIconSizes) {
    const std::string side = std::to_string(size);
    EXPECT_EQ(png_width(prefix_ / ("share/icons/hicolor/" + side + "x" + side + "/apps/" + kAppId + ".png")),
              static_cast<uint32_t>(size));
  }

  // The files as the desktop's and the software centres' tools check them.
  const fs::path applications = prefix_ / "share/applications";
  for (const std::string& entry : {kAppId + ".desktop", kAppId + ".SoundEditor.desktop"}) {
    const RunResult valid = run({"desktop-file-validate", (applications / entry).string()});
    EXPECT_EQ(valid.exit_code, 0) << valid.out;
    EXPECT_EQ(valid.out, "") << entry;
  }
  // The metainfo passes even the pedantic checks, but for the capitals of the id (which
  // stays what the entries and the icon are named).
  const fs::path metainfo_file = prefix_ / "share/metainfo" / (kAppId + ".metainfo.xml");
  const RunResult metainfo = run({"appstreamcli", "validate", "--pedantic", "--no-net", metainfo_file.string()});
  EXPECT_EQ(metainfo.exit_code, 0) << metainfo.out;
  const std::regex finding(R"(^[EWIP]: .*$)", std::regex::multiline);
  for (auto it = std::sregex_iterator(metainfo.out.begin(), metainfo.out.end(), finding);
       it != std::sregex_iterator(); ++it) {
    EXPECT_NE(it->str().find("cid-contains-uppercase-letter"), std::string::npos) << it->str();
  }
  const std::string version = ZOLTA_VERSION;
  EXPECT_NE(read_text(metainfo_file).find("<release version=\"" + version + "\""), std::string::npos);
  EXPECT_NE(read_text(metainfo_file).find("<project_license>MIT</project_license>"), std::string::npos);

  // The manual pages: roff that groff takes without a warning, naming every option that the
  // program's --help names.
  for (const std::string program : {"zolta2026", "zolta_sfx"}) {
    const fs::path page = prefix_ / "share/man/man6" / (program + ".6");
    const RunResult checked = run({"groff", "-man", "-Tutf8", "-ww", "-z", page.string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.out;
    EXPECT_EQ(checked.out, "") << program;
    const std::string text = page_text(page);
    EXPECT_NE(text.find(".TH " + std::string(program == "zolta2026" ? "ZOLTA2026" : "ZOLTA_SFX") + " 6 "),
              std::string::npos);
    EXPECT_NE(text.find("\"ZOLTA! 2026 " + version + "\""), std::string::npos) << program;
    const RunResult help = run({(prefix_ / "bin" / program).string(), "--help"});
    EXPECT_EQ(help.exit_code, 0) << help.out;
    const std::regex option(R"(--[a-z][a-z0-9-]*)");
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option); it != std::sregex_iterator(); ++it) {
      options.insert(it->str());
    }
    EXPECT_FALSE(options.empty()) << help.out;
    for (const std::string& name : options) EXPECT_NE(text.find(name), std::string::npos) << program << ": " << name;
    // As a reader sees it: no word (an option, a path) broken at a line's end.
    const RunResult rendered = run({"groff", "-man", "-Tascii", "-P-cbou", page.string()});
    EXPECT_EQ(rendered.exit_code, 0) << rendered.out;
    std::istringstream lines(rendered.out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_FALSE(!line.empty() && line.back() == '-') << program << ": a word broken at the line's end: " << line;
    }
  }
  // The game's entry runs the installed program, its path quoted for the space in it.
  const DesktopEntry game_entry = parse_desktop_entry(read_text(applications / (kAppId + ".desktop")));
  EXPECT_EQ(exec_program(game_entry.exec), (prefix_ / "bin/zolta2026").string()) << game_entry.exec;
  EXPECT_EQ(game_entry.mime_types, std::vector<std::string>{"x-scheme-handler/zolta2026"});

  // The handler: the desktop's index and this user's choice.
  EXPECT_NE(read_text(applications / "mimeinfo.cache").find("x-scheme-handler/zolta2026=" + kAppId + ".desktop"),
            std::string::npos);
  const std::string handler = link_handler_query();
  EXPECT_NE(handler.find("Default application for"), std::string::npos) << handler;
  EXPECT_NE(handler.find(": " + kAppId + ".desktop"), std::string::npos) << handler;

  // The game where an installed copy's player puts it; the installed game on its launch
  // menu, in a network of its own (the handed-over invites go through loopback).
  const fs::path game = home_ / ".local/share/ZOLTA2026/Game";
  make_game_folder(game, fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE");
  NetLab lab;
  OwnDisplay display;
  const bool lab_ready = lab.problem().empty() && display.ready();
  if (lab_ready) {
    RunResult first;
    std::thread runner([&] {
      RunOptions options;
      options.timeout_ms = kHangBound_ms;
      options.merge_err = true;
      first = run_process(in_namespace(lab.lan, {(prefix_ / "bin/zolta2026").string(), "--launcher"}), options);
    });
    const std::string id = find_window("ZOLTA! 2026");
    EXPECT_FALSE(id.empty());
    // On its menu, and so past its slow first frame: it answers a handed-over link at once.
    const auto menu = photograph(id, dir_ / "menu.bmp", "installed_menu", [](const Shot& s) {
      return text_at(s, 2, 16, 466, "Up/Down choose", 0x7C8396);
    });
    EXPECT_TRUE(text_at(*menu, 2, 16, 466, "Up/Down choose", 0x7C8396));
    // The link opened as the desktop opens it; the copy that the desktop started hands it
    // to the running one and ends (or, not answered in time, opens it itself).
    const fs::path opened_log = dir_ / "opened.txt";
    RunOptions options;
    options.out_file = opened_log;
    options.merge_err = true;
    options.timeout_ms = kHangBound_ms;
    const RunResult open = run_process(in_namespace(lab.lan, {"gio", "open", kLink}), options);
    EXPECT_EQ(open.exit_code, 0) << read_text(opened_log);
    const std::string handed = "Invite: handed to the game that's already running.";
    wait_for([&] {
      const std::string log = read_text(opened_log);
      return log.find(handed) != std::string::npos || log.find("Invite: zolta2026://") != std::string::npos;
    }, kHangBound_ms, std::chrono::milliseconds(100));
    const bool was_handed = read_text(opened_log).find(handed) != std::string::npos;
    EXPECT_TRUE(was_handed) << read_text(opened_log);
    // The running game, which found the game folder, opened its join page with the link.
    if (!id.empty() && was_handed) {
      const auto join = photograph(id, dir_ / "join.bmp", "installed_invite_joined", [](const Shot& s) {
        return text_at(s, 2, 16, 64, "Paste the code your friend sent:", 0xC5CAD6);
      });
      EXPECT_TRUE(text_at(*join, 2, 16, 64, "Paste the code your friend sent:", 0xC5CAD6));
      EXPECT_TRUE(text_at(*join, 2, 16, 81, kLink, 0xEEF0F4));
    }
    if (!id.empty()) {
      EXPECT_TRUE(request_close(id));
    }
    runner.join();
    EXPECT_EQ(first.exit_code, 0) << first.out;
  }

  // Removed with the one command the README gives: everything installed goes, the
  // player's own files stay.
  const RunResult removed = uninstall(prefix_);
  EXPECT_EQ(removed.exit_code, 0) << removed.out;
  for (const std::string& file : installed_files()) EXPECT_FALSE(fs::exists(prefix_ / file)) << file;
  EXPECT_TRUE(fs::exists(game / "ZOLTA.EXE"));
  // Of the folders the install made in the fresh ~/.local, only those that hold the
  // player's game stay.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix_)) {
    const std::string relative = fs::relative(entry.path(), prefix_).string();
    EXPECT_TRUE(relative == "share" || relative.starts_with("share/ZOLTA2026")) << relative;
  }
  EXPECT_EQ(read_text(home_ / ".config/mimeapps.list").find("zolta2026"), std::string::npos)
      << read_text(home_ / ".config/mimeapps.list");
  EXPECT_EQ(link_handler_query().find(kAppId), std::string::npos) << link_handler_query();
  if (!lab_ready) GTEST_SKIP() << "no namespace or display for the link: " << lab.problem();
}

// `--prefix .local` run in the home folder installs in ~/.local, as for the programs: the
// entries name them wholly, so the desktop runs them from any folder, and the uninstaller
// run from elsewhere removes it all.
TEST_F(Install, ARelativePrefixIsTheFolderInTheOneTheInstallRunsIn) {
  const RunResult installed = run({ZOLTA_CMAKE, "--install", ZOLTA_BUILD_DIR, "--prefix", ".local"}, {}, home_);
  ASSERT_EQ(installed.exit_code, 0) << installed.out;
  const fs::path applications = prefix_ / "share/applications";
  for (const auto& [entry, program] : {std::pair{kAppId + ".desktop", "zolta2026"},
                                       std::pair{kAppId + ".SoundEditor.desktop", "zolta_sfx"}}) {
    const DesktopEntry parsed = parse_desktop_entry(read_text(applications / entry));
    EXPECT_EQ(exec_program(parsed.exec), (prefix_ / "bin" / program).string()) << parsed.exec;
  }
  const std::string handler = link_handler_query();
  EXPECT_NE(handler.find("Default application for"), std::string::npos) << handler;

  const RunResult removed = uninstall(prefix_);
  EXPECT_EQ(removed.exit_code, 0) << removed.out;
  for (const std::string& file : installed_files()) EXPECT_FALSE(fs::exists(prefix_ / file)) << file;
  EXPECT_EQ(read_text(home_ / ".config/mimeapps.list").find("zolta2026"), std::string::npos)
      << read_text(home_ / ".config/mimeapps.list");
}

// A prefix of any name that CMake and GLib can take (quotes, "$", a backquote, ";", brackets,
// what closes the uninstaller's own quoting, letters beyond ASCII), also written with "./"
// or "//" in it, makes entries that the desktop validates and runs (GLib takes the game's as
// the link handler), and is removed again whole.
TEST_F(Install, APrefixOfAnyNameIsRemovedAgain) {
  for (const std::string name : {"odd]==]name", "ends]=", "q\"$`'[x] \xC3\xA9;y #~*", ".//unmatched[ a=b"}) {
    const fs::path prefix = home_ / name;
    const std::vector<std::string> data_home = {"XDG_DATA_HOME=" + (prefix / "share").string()};
    const RunResult installed = install(prefix, data_home);
    ASSERT_EQ(installed.exit_code, 0) << installed.out;
    for (const std::string& entry : {kAppId + ".desktop", kAppId + ".SoundEditor.desktop"}) {
      const RunResult valid = run({"desktop-file-validate", (prefix / "share/applications" / entry).string()});
      EXPECT_EQ(valid.exit_code, 0) << valid.out;
      const DesktopEntry parsed = parse_desktop_entry(read_text(prefix / "share/applications" / entry));
      EXPECT_TRUE(fs::exists(exec_program(parsed.exec))) << parsed.exec;
    }
    const std::string handler = link_handler_query(data_home);
    EXPECT_NE(handler.find("Default application for"), std::string::npos) << name << ": " << handler;
    EXPECT_NE(handler.find(": " + kAppId + ".desktop"), std::string::npos) << name << ": " << handler;
    EXPECT_NE(read_text(home_ / ".config/mimeapps.list").find("x-scheme-handler/zolta2026=" + kAppId), std::string::npos)
        << name << ": " << installed.out;

    const RunResult removed = uninstall(prefix);
    EXPECT_EQ(removed.exit_code, 0) << removed.out;
    EXPECT_FALSE(fs::exists(prefix)) << name;
  }
}

// A prefix that an entry can't name (GLib takes no "%" in Exec's program, CMake takes "\"
// for a folder's end, a line break would add lines to the entries and code to the
// uninstaller, and an entry is UTF-8) is refused before anything is installed.
TEST_F(Install, APrefixAnEntryCantNameIsRefused) {
  for (const std::string name : {"line\nbreak", "tab\there", "100%", "back\\slash", "latin1 \xE9"}) {
    const fs::path prefix = dir_ / "refused" / name;
    const RunResult installed = install(prefix);
    EXPECT_NE(installed.exit_code, 0) << installed.out;
    EXPECT_NE(installed.out.find("Nothing installed: the prefix"), std::string::npos) << installed.out;
    EXPECT_FALSE(fs::exists(dir_ / "refused")) << installed.out;
  }
}

// Each entry of `top` and below whose mode isn't a folder's 0755, a program's 0755 (in a
// bin/ folder) or a file's 0644.
std::vector<std::string> wrong_modes(const fs::path& top) {
  std::vector<std::string> wrong;
  const auto check = [&wrong](const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    const mode_t mode = st.st_mode & 07777;
    const bool program = path.parent_path().filename() == "bin";
    const mode_t expected = S_ISDIR(st.st_mode) || program ? 0755 : 0644;
    if (mode != expected) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "%o", mode);
      wrong.push_back(path.string() + " " + octal);
    }
  };
  check(top);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) check(entry.path());
  return wrong;
}

// An administrator whose umask is 077 (or 027) installs for every user, or stages a
// package: every file, program and folder the install makes gets its usual mode, so that
// another user finds the game in the menu and as the link handler.
TEST_F(Install, ModesDontDependOnTheUmask) {
  const fs::path system = dir_ / "usr local";
  const fs::path stage = dir_ / "stage";
  for (const std::string umask : {"077", "027"}) {
    SCOPED_TRACE(umask);
    const RunResult in_place = install(system, {}, {}, umask);
    ASSERT_EQ(in_place.exit_code, 0) << in_place.out;
    EXPECT_EQ(wrong_modes(system), std::vector<std::string>{});
    const RunResult staged = install("/usr", {"DESTDIR=" + stage.string()}, {}, umask);
    ASSERT_EQ(staged.exit_code, 0) << staged.out;
    EXPECT_EQ(wrong_modes(stage), std::vector<std::string>{});

    if (::geteuid() == 0) {
      // Another user, with a home of its own, whose desktop looks in the system prefix.
      const fs::path other_home = dir_ / ("other home " + umask);
      fs::create_directories(other_home);
      ASSERT_EQ(::chown(other_home.c_str(), kOtherUid, kOtherUid), 0);
      const std::string id = std::to_string(kOtherUid);
      const RunResult handler =
          run({"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "gio", "mime", "x-scheme-handler/zolta2026"},
              {"HOME=" + other_home.string(), "XDG_DATA_HOME=" + (other_home / ".local/share").string(),
               "XDG_CONFIG_HOME=" + (other_home / ".config").string(),
               "XDG_DATA_DIRS=" + (system / "share").string()});
      EXPECT_NE(handler.out.find("Default application for"), std::string::npos) << handler.out;
      EXPECT_NE(handler.out.find(": " + kAppId + ".desktop"), std::string::npos) << handler.out;
    }
    fs::remove_all(system);
    fs::remove_all(stage);
  }
}

// A packager's staging install: the files under DESTDIR (a whole path, or one relative to
// the folder the install runs in) name the final prefix, and neither the user's choices nor
// the desktop's databases are touched. The component "zolta2026" is everything but the
// uninstaller, which a package leaves out.
TEST_F(Install, StagedInDestdirRegistersNothing) {
  struct Case {
    std::string destdir;
    fs::path stage;
    bool whole;
  };
  for (const Case& c : {Case{(dir_ / "stage").string(), dir_ / "stage", true},
                        Case{(dir_ / "package stage").string(), dir_ / "package stage", false},
                        Case{"relative stage", elsewhere_ / "relative stage", false}}) {
    SCOPED_TRACE(c.destdir);
    const bool whole = c.whole;
    const fs::path& stage = c.stage;
    const std::vector<std::string> component =
        whole ? std::vector<std::string>{} : std::vector<std::string>{"--component", "zolta2026"};
    const RunResult installed = install("/usr", {"DESTDIR=" + c.destdir}, component);
    ASSERT_EQ(installed.exit_code, 0) << installed.out;
    for (const std::string& file : installed_files()) {
      EXPECT_EQ(fs::exists(stage / "usr" / file), whole || file.find("zolta2026-uninstall") == std::string::npos)
          << file;
    }
    EXPECT_EQ(fs::exists(stage / "usr/share/zolta2026-uninstall"), whole);
    const fs::path applications = stage / "usr/share/applications";
    const DesktopEntry entry = parse_desktop_entry(read_text(applications / (kAppId + ".desktop")));
    EXPECT_EQ(entry.exec, "/usr/bin/zolta2026 %u");
    EXPECT_FALSE(fs::exists(applications / "mimeinfo.cache"));
    EXPECT_FALSE(fs::exists(home_ / ".config/mimeapps.list"));
    if (whole) {
      const std::string uninstaller = read_text(stage / "usr/share/zolta2026-uninstall/uninstall.cmake");
      EXPECT_NE(uninstaller.find("set(ZOLTA_PREFIX [=[/usr]=])"), std::string::npos) << uninstaller;
      EXPECT_NE(uninstaller.find("bin/zolta2026;"), std::string::npos) << uninstaller;
      EXPECT_EQ(uninstaller.find(stage.string()), std::string::npos) << uninstaller;
    }
  }
}

// A packager's own build tree: configured with the packager's flags, which the cache keeps,
// and installed before it is built, which says in one line to build first. Its programs go
// to a whole folder of the packager's out of the prefix: the entries name them there, and
// the uninstaller removes them there.
TEST_F(Install, AFreshBuildTreeKeepsThePackagersFlagsAndAsksForABuild) {
  const fs::path tree = dir_ / "package build";
  const fs::path games = dir_ / "games elsewhere";
  const std::string top = (fs::path(ZOLTA_SOURCE_DIR) / "../..").lexically_normal().string();
  const RunResult configured = run({ZOLTA_CMAKE, "-S", top, "-B", tree.string(), "-G", "Ninja", "-DZOLTA_TESTS=OFF",
                                    "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g",
                                    "-DCMAKE_INSTALL_BINDIR=" + games.string()});
  ASSERT_EQ(configured.exit_code, 0) << configured.out;
  EXPECT_NE(read_text(tree / "CMakeCache.txt").find("CMAKE_CXX_FLAGS_RELEASE:STRING=-O1 -g\n"), std::string::npos);

  const fs::path prefix = dir_ / "prefix";
  const RunResult installed = run({ZOLTA_CMAKE, "--install", tree.string(), "--prefix", prefix.string()});
  EXPECT_NE(installed.exit_code, 0) << installed.out;
  EXPECT_TRUE(std::regex_search(installed.out, std::regex("\n +Nothing to install yet \\(there is no [^\n]*\\): build "
                                                          "first, with cmake --build [^\n]*\n")))
      << installed.out;
  EXPECT_FALSE(fs::exists(prefix));

  // Built: the files a build makes, as the test's own build made them.
  const fs::path built = ZOLTA_BUILD_DIR;
  std::vector<std::string> made = {"zolta2026", "zolta_sfx", "desktop/man/zolta2026.6", "desktop/man/zolta_sfx.6"};
  for (const int size : kIconSizes) {
    const std::string side = std::to_string(size);
    made.push_back("desktop/icons/hicolor/" + side + "x" + side + "/apps/" + kAppId + ".png");
  }
  for (const std::string& file : made) {
    fs::create_directories((tree / file).parent_path());
    fs::copy_file(built / file, tree / file, fs::copy_options::overwrite_existing);
  }
  const RunResult built_install = run({ZOLTA_CMAKE, "--install", tree.string(), "--prefix", prefix.string()});
  ASSERT_EQ(built_install.exit_code, 0) << built_install.out;
  const DesktopEntry entry = parse_desktop_entry(read_text(prefix / "share/applications" / (kAppId + ".desktop")));
  EXPECT_EQ(exec_program(entry.exec), (games / "zolta2026").string()) << entry.exec;
  const RunResult removed = uninstall(prefix);
  EXPECT_EQ(removed.exit_code, 0) << removed.out;
  for (const std::string program : {"zolta2026", "zolta_sfx"}) EXPECT_FALSE(fs::exists(games / program)) << program;
  EXPECT_FALSE(fs::exists(prefix)) << removed.out;
}

}  // namespace
}  // namespace zolta::testing
