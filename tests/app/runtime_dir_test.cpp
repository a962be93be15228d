// The per-user runtime folder of the invite channel: the platform's own when it is private,
// else the preference folder "run", and never a folder another user made or can enter.
#include "platform/runtime_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace zolta {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

// Permissions are set in a second step because create_directories applies the umask, which could
// take bits away from the mode asked for. chown is skipped for the caller's own folders, as giving
// a folder away needs root. A failed chown fails the test but still returns the path.
fs::path made(const fs::path& folder, fs::perms perms, uid_t owner = geteuid()) {
  fs::create_directories(folder);
  fs::permissions(folder, perms);
  if (owner != geteuid() && chown(folder.c_str(), owner, owner) != 0) ADD_FAILURE() << "chown " << folder;
  return folder;
}

TEST(RuntimeDir, ThePlatformsPrivateFolderElseTheOwnRunFolder) {
  const testing::TempDir dir("zolta-runtime");
  const ScopedEnv data("XDG_DATA_HOME", dir.path().string());
  const fs::path run = dir.path() / "ZOLTA2026" / "run";
  const bool root = geteuid() == 0;
  fs::create_directories(dir.path() / "elsewhere");
  // The link's target is itself private, so the "a link" case can be refused only for being a
  // link. The inner call also makes the folder the first case expects.
  fs::create_symlink(made(dir.path() / "private", fs::perms::owner_all), dir.path() / "link");
  struct Case {
    const char* name;
    std::optional<std::string> runtime;
    fs::path folder;
    std::string problem;  // a part of it
  };
  // Unset and empty both fall back without a problem, while a value that is set but unusable has
  // to be explained. The "open" folder gets mode 0741: one group bit and one bit for others.
  const std::vector<Case> cases = {
      {"private", (dir.path() / "private").string(), dir.path() / "private", ""},
      {"unset", std::nullopt, run, ""},
      {"empty", "", run, ""},
      {"relative", "private", run, "XDG_RUNTIME_DIR isn't an absolute path"},
      {"open", made(dir.path() / "open", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec).string(),
       run, "is open to other users"},
      {"a link", (dir.path() / "link").string(), run, "isn't a folder"},
      {"missing", (dir.path() / "missing").string(), run, "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    const RuntimeDir got = runtime_dir();
    EXPECT_EQ(got.folder, c.folder);
    // An empty expectation needs its own comparison, since find("") matches in any text and would
    // let an unexpected problem pass.
    if (c.problem.empty()) EXPECT_EQ(got.problem, "");
    else EXPECT_NE(got.problem.find(c.problem), std::string::npos) << got.problem;
  }
  // The test hasn't made the run folder itself, so its being there with mode 0700 shows that
  // runtime_dir() created it during the fallback cases.
  struct stat st {};
  ASSERT_EQ(stat(run.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A run folder of this user's left open is closed; one of another user's is refused.
  const ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  fs::permissions(run, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  EXPECT_EQ(runtime_dir().folder, run);
  ASSERT_EQ(stat(run.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  if (!root) GTEST_SKIP() << "needs root to give folders to another user";
  const ScopedEnv others("XDG_RUNTIME_DIR", made(dir.path() / "theirs", fs::perms::owner_all, 65534).string());
  // The folder exists by now, so this changes just its owner. With both candidates refused, the
  // result is an empty path and a problem that names both.
  made(run, fs::perms::owner_all, 65534);
  const RuntimeDir none = runtime_dir();
  EXPECT_EQ(none.folder, fs::path());
  EXPECT_NE(none.problem.find("theirs belongs to another user"), std::string::npos) << none.problem;
  EXPECT_NE(none.problem.find("run belongs to another user"), std::string::npos) << none.problem;
}

}  // namespace
}  // namespace zolta
