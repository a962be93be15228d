// The install tests' common ground: a home of the test's own (with a space in its path, as
// home folders may have) with every desktop folder (XDG_*) inside it, `cmake --install` of
// the build and the uninstaller run there, under another umask or as another user.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace zolta::testing {

namespace fs = std::filesystem;

inline const std::string kAppId = ZOLTA_APP_ID;
inline constexpr std::array<int, 6> kIconSizes = {16, 32, 48, 64, 128, 256};
inline constexpr uid_t kOtherUid = 65534;  // nobody

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"desktop-file-validate", "appstreamcli", "gio", "update-desktop-database", "groff"}) {
      ASSERT_FALSE(find_program(tool).empty()) << tool << " is missing: scripts/setup.sh --tests installs it";
    }
    for (const fs::path& folder : {home_, elsewhere_, dir_ / "system/share", dir_ / "system/etc", runtime_}) {
      fs::create_directories(folder);
    }
    ::chmod(runtime_.c_str(), 0700);
    // Another user may reach a system prefix made here.
    ::chmod(dir_.path().c_str(), 0755);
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

  // `cmake --install` of the build into `prefix` (and `more` arguments), under `umask`.
  RunResult install(const fs::path& prefix, const std::vector<std::string>& env = {},
                    const std::vector<std::string>& more = {}, const std::string& umask = "022") {
    std::vector<std::string> argv = {"/bin/sh", "-c", "umask " + umask + " && exec \"$@\"", "sh",
                                     ZOLTA_CMAKE, "--install", ZOLTA_BUILD_DIR, "--prefix", prefix.string()};
    argv.insert(argv.end(), more.begin(), more.end());
    return run(argv, env);
  }
  // The uninstaller of the install in `prefix`, run as the test's user or as kOtherUid.
  RunResult uninstall(const fs::path& prefix, bool as_other_user = false) {
    std::vector<std::string> argv = {ZOLTA_CMAKE, "-P", (prefix / "share/zolta2026-uninstall/uninstall.cmake").string()};
    if (as_other_user) {
      const std::string id = std::to_string(kOtherUid);
      argv.insert(argv.begin(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
    }
    return run(argv);
  }

  // What the installation puts in the prefix, relative to it.
  static std::vector<std::string> installed_files() {
    std::vector<std::string> files = {"bin/zolta2026",
                                      "bin/zolta_sfx",
                                      "share/applications/" + kAppId + ".desktop",
                                      "share/applications/" + kAppId + ".SoundEditor.desktop",
                                      "share/metainfo/" + kAppId + ".metainfo.xml",
                                      "share/man/man6/zolta2026.6",
                                      "share/man/man6/zolta_sfx.6",
                                      "share/zolta2026-uninstall/uninstall.cmake",
                                      "share/zolta2026-uninstall/desktop_integration.cmake"};
    for (const int size : kIconSizes) {
      const std::string side = std::to_string(size);
      files.push_back("share/icons/hicolor/" + side + "x" + side + "/apps/" + kAppId + ".png");
    }
    return files;
  }

  std::string link_handler_query(const std::vector<std::string>& more = {}) {
    return run({"gio", "mime", "x-scheme-handler/zolta2026"}, more).out;
  }

  TempDir dir_{"zolta-install"};
  fs::path home_ = dir_ / "a home";
  fs::path prefix_ = home_ / ".local";
  fs::path elsewhere_ = dir_ / "elsewhere";
  fs::path runtime_ = dir_ / "runtime";
  std::vector<std::string> env_;
};

}  // namespace zolta::testing
