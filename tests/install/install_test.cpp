// ZOLTA! 2026 installed as a player installs it: `cmake --install build --prefix ~/.local`
// into a home of the test's own (with a space in its path, as home folders may have), with
// every desktop folder (XDG_*) inside it; then started from there, handed a zolta2026://
// link the way the desktop opens one (gio open), and removed again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/desktop_entry.h"
#include "support/files.h"
#include "support/net_lab.h"
#include "support/process.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/window_support.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;
using net::testing::NetLab;

const std::string kAppId = ZOLTA_APP_ID;
const std::string kLink = "zolta2026://join/ZOLTA-AB23";
constexpr std::array<int, 6> kIconSizes = {16, 32, 48, 64, 128, 256};

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"desktop-file-validate", "appstreamcli", "gio", "update-desktop-database"}) {
      ASSERT_FALSE(find_program(tool).empty()) << tool << " is missing: scripts/setup.sh --tests installs it";
    }
    for (const fs::path& folder : {home_, elsewhere_, dir_ / "system/share", dir_ / "system/etc", runtime_}) {
      fs::create_directories(folder);
    }
    ::chmod(runtime_.c_str(), 0700);
    env_ = {"HOME=" + home_.string(),
            "XDG_DATA_HOME=" + (home_ / ".local/share").string(),
            "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
            "XDG_CACHE_HOME=" + (home_ / ".cache").string(),
            "XDG_DATA_DIRS=" + (dir_ / "system/share").string(),
            "XDG_CONFIG_DIRS=" + (dir_ / "system/etc").string(),
            "XDG_RUNTIME_DIR=" + runtime_.string(),
            // No session bus to start or to talk to, no desktop's file system services.
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir_ / "no-bus").string(),
            "GIO_USE_VFS=local",
            "LC_ALL=C",
            "SDL_AUDIODRIVER=dummy"};
  }

  // argv run to its end in `cwd`, by default a folder outside the repository and the
  // prefix, with the home's environment (and `more`); both output streams together.
  RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& more = {},
                const fs::path& cwd = {}) {
    RunOptions options;
    options.env = env_;
    options.env.insert(options.env.end(), more.begin(), more.end());
    options.unset_env = {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "DESTDIR"};
    options.cwd = cwd.empty() ? elsewhere_ : cwd;
    options.merge_err = true;
    options.timeout_ms = kHangBound_ms;
    return run_process(argv, options);
  }
  // argv inside the network namespace `ns` with the home's environment: `env` runs it, so
  // that the namespace's command keeps none of it.
  std::vector<std::string> in_namespace(const std::string& ns, const std::vector<std::string>& argv) const {
    std::vector<std::string> all = {find_program("ip"), "netns", "exec", ns, "env", "-u", "SDL_VIDEODRIVER",
                                    "-u", "SDL_RENDER_DRIVER", "-C", elsewhere_.string()};
    all.insert(all.end(), env_.begin(), env_.end());
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
  }

  // What the installation puts in the prefix, relative to it.
  static std::vector<std::string> installed_files() {
    std::vector<std::string> files = {"bin/zolta2026", "bin/zolta_sfx", "share/applications/" + kAppId + ".desktop",
                                      "share/applications/" + kAppId + ".SoundEditor.desktop",
                                      "share/metainfo/" + kAppId + ".metainfo.xml",
                                      "share/zolta2026/uninstall.cmake"};
    for (const int size : kIconSizes) {
      const std::string side = std::to_string(size);
      files.push_back("share/icons/hicolor/" + side + "x" + side + "/apps/" + kAppId + ".png");
    }
    return files;
  }

  std::string link_handler_query() {
    return run({"gio", "mime", "x-scheme-handler/zolta2026"}).out;
  }

  TempDir dir_{"zolta-install"};
  fs::path home_ = dir_ / "a home";
  fs::path prefix_ = home_ / ".local";
  fs::path elsewhere_ = dir_ / "elsewhere";
  fs::path runtime_ = dir_ / "runtime";
  std::vector<std::string> env_;
};

uint32_t png_width(const fs::path& file) {
  const Bytes bytes = read_bytes(file);
  if (bytes.size() < 24) return 0;
  return static_cast<uint32_t>(bytes[16]) << 24 | static_cast<uint32_t>(bytes[17]) << 16 |
         static_cast<uint32_t>(bytes[18]) << 8 | bytes[19];
}

TEST_F(Install, ForOneUserAnInviteLinkReachesTheRunningGameAndItAllGoesAgain) {
  const RunResult install = run({ZOLTA_CMAKE, "--install", ZOLTA_BUILD_DIR, "--prefix", prefix_.string()});
  ASSERT_EQ(install.exit_code, 0) << install.out;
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
  const RunResult metainfo =
      run({"appstreamcli", "validate", "--no-net", (prefix_ / "share/metainfo" / (kAppId + ".metainfo.xml")).string()});
  EXPECT_EQ(metainfo.exit_code, 0) << metainfo.out;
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

  const RunResult sfx = run({(prefix_ / "bin/zolta_sfx").string(), "--help"});
  EXPECT_EQ(sfx.exit_code, 0) << sfx.out;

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
  const RunResult removed = run({ZOLTA_CMAKE, "-P", (prefix_ / "share/zolta2026/uninstall.cmake").string()});
  EXPECT_EQ(removed.exit_code, 0) << removed.out;
  for (const std::string& file : installed_files()) EXPECT_FALSE(fs::exists(prefix_ / file)) << file;
  EXPECT_FALSE(fs::exists(prefix_ / "share/zolta2026"));
  EXPECT_TRUE(fs::exists(game / "ZOLTA.EXE"));
  EXPECT_EQ(read_text(home_ / ".config/mimeapps.list").find("zolta2026"), std::string::npos)
      << read_text(home_ / ".config/mimeapps.list");
  EXPECT_EQ(link_handler_query().find(kAppId), std::string::npos) << link_handler_query();
  if (!lab_ready) GTEST_SKIP() << "no namespace or display for the link: " << lab.problem();
}

// `--prefix .local` run in the home folder installs in ~/.local, as for the programs: the
// entries name them wholly, so the desktop runs them from any folder, and the uninstaller
// run from elsewhere removes it all.
TEST_F(Install, ARelativePrefixIsTheFolderInTheOneTheInstallRunsIn) {
  const RunResult install = run({ZOLTA_CMAKE, "--install", ZOLTA_BUILD_DIR, "--prefix", ".local"}, {}, home_);
  ASSERT_EQ(install.exit_code, 0) << install.out;
  const fs::path applications = prefix_ / "share/applications";
  for (const auto& [entry, program] : {std::pair{kAppId + ".desktop", "zolta2026"},
                                       std::pair{kAppId + ".SoundEditor.desktop", "zolta_sfx"}}) {
    const DesktopEntry parsed = parse_desktop_entry(read_text(applications / entry));
    EXPECT_EQ(exec_program(parsed.exec), (prefix_ / "bin" / program).string()) << parsed.exec;
  }
  const std::string handler = link_handler_query();
  EXPECT_NE(handler.find("Default application for"), std::string::npos) << handler;

  const RunResult removed = run({ZOLTA_CMAKE, "-P", (prefix_ / "share/zolta2026/uninstall.cmake").string()});
  EXPECT_EQ(removed.exit_code, 0) << removed.out;
  for (const std::string& file : installed_files()) EXPECT_FALSE(fs::exists(prefix_ / file)) << file;
  EXPECT_EQ(read_text(home_ / ".config/mimeapps.list").find("zolta2026"), std::string::npos)
      << read_text(home_ / ".config/mimeapps.list");
}

// A prefix whose name holds what closes the uninstaller's own quoting ("]==]", or "]=" at
// its end) is removed again whole.
TEST_F(Install, APrefixOfAnyNameIsRemovedAgain) {
  for (const std::string name : {"odd]==]name", "ends]="}) {
    const fs::path prefix = dir_ / name;
    const RunResult install = run({ZOLTA_CMAKE, "--install", ZOLTA_BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(install.exit_code, 0) << install.out;
    const RunResult removed = run({ZOLTA_CMAKE, "-P", (prefix / "share/zolta2026/uninstall.cmake").string()});
    EXPECT_EQ(removed.exit_code, 0) << removed.out;
    for (const std::string& file : installed_files()) EXPECT_FALSE(fs::exists(prefix / file)) << name << ": " << file;
  }
}

// The player's own choices outlive an install and its removal: the lines of mimeapps.list
// that aren't the game's stay, in their order, the game is named nowhere after it, and
// zolta2026:// links go to the program the player had for them.
TEST_F(Install, RemovalLeavesThePlayersOtherLinkHandlers) {
  write_text(home_ / ".local/share/applications/other-racer.desktop",
             "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"
             "MimeType=x-scheme-handler/zolta2026;\n");
  const fs::path list = home_ / ".config/mimeapps.list";
  const std::vector<std::string> lines = {"[Default Applications]", "text/html=browser.desktop", "[Added Associations]",
                                          "x-scheme-handler/zolta2026=other-racer.desktop;",
                                          "image/png=viewer.desktop;"};
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  write_text(list, text);

  const RunResult install = run({ZOLTA_CMAKE, "--install", ZOLTA_BUILD_DIR, "--prefix", prefix_.string()});
  ASSERT_EQ(install.exit_code, 0) << install.out;
  EXPECT_NE(link_handler_query().find(": " + kAppId + ".desktop"), std::string::npos) << link_handler_query();
  const RunResult removed = run({ZOLTA_CMAKE, "-P", (prefix_ / "share/zolta2026/uninstall.cmake").string()});
  ASSERT_EQ(removed.exit_code, 0) << removed.out;

  const std::string after = read_text(list);
  EXPECT_EQ(after.find(kAppId), std::string::npos) << after;
  size_t at = 0;
  for (const std::string& line : lines) {
    at = after.find(line + "\n", at);
    EXPECT_NE(at, std::string::npos) << line << " in\n" << after;
  }
  EXPECT_NE(link_handler_query().find(": other-racer.desktop"), std::string::npos) << link_handler_query();
}

// A packager's staging install: the files under DESTDIR name the final prefix, and
// neither the user's choices nor the desktop's databases are touched.
TEST_F(Install, StagedInDestdirRegistersNothing) {
  const fs::path stage = dir_ / "stage";
  const RunResult install =
      run({ZOLTA_CMAKE, "--install", ZOLTA_BUILD_DIR, "--prefix", "/usr"}, {"DESTDIR=" + stage.string()});
  ASSERT_EQ(install.exit_code, 0) << install.out;
  for (const std::string& file : installed_files()) EXPECT_TRUE(fs::exists(stage / "usr" / file)) << file;
  const fs::path applications = stage / "usr/share/applications";
  const DesktopEntry entry = parse_desktop_entry(read_text(applications / (kAppId + ".desktop")));
  EXPECT_EQ(entry.exec, "/usr/bin/zolta2026 %u");
  EXPECT_FALSE(fs::exists(applications / "mimeinfo.cache"));
  EXPECT_FALSE(fs::exists(home_ / ".config/mimeapps.list"));
  const std::string uninstaller = read_text(stage / "usr/share/zolta2026/uninstall.cmake");
  EXPECT_NE(uninstaller.find("set(ZOLTA_PREFIX [=[/usr]=])"), std::string::npos) << uninstaller;
  EXPECT_NE(uninstaller.find("bin/zolta2026;"), std::string::npos) << uninstaller;
  EXPECT_EQ(uninstaller.find(stage.string()), std::string::npos) << uninstaller;
}

}  // namespace
}  // namespace zolta::testing
