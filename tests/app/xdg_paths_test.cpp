// The XDG folders as their rules read them: a relative folder in a variable is ignored,
// a whole one kept, and a list keeps its whole entries only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/xdg_paths.h"
#include "support/scoped_env.h"

namespace zolta {
namespace {

using testing::ScopedEnv;

// Keeps an unset variable (nullopt) apart from one set to nothing: the empty XDG_DATA_HOME case
// expects "" afterwards, not a variable that is gone.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

TEST(XdgPaths, RelativeFoldersAreIgnored) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    std::optional<std::string> after;
    std::string said;  // empty: nothing
  };
  // A "~" isn't expanded, so "~/.config" counts as relative. In a list,
  // "/usr/share:share:/opt/share:" loses "share" and the empty entry after the last colon, but the
  // message names "share" alone; "etc:xdg" has no whole entry left, so the variable ends up unset.
  const Case cases[] = {
      {"XDG_DATA_HOME", "saves", std::nullopt,
       "XDG_DATA_HOME is \"saves\", not a whole path, so it is ignored as the XDG rules say."},
      {"XDG_CACHE_HOME", "./cache", std::nullopt,
       "XDG_CACHE_HOME is \"./cache\", not a whole path, so it is ignored as the XDG rules say."},
      {"XDG_CONFIG_HOME", "~/.config", std::nullopt,
       "XDG_CONFIG_HOME is \"~/.config\", not a whole path, so it is ignored as the XDG rules say."},
      {"XDG_STATE_HOME", "/home/ann/.state", "/home/ann/.state", ""},
      {"XDG_RUNTIME_DIR", "run/user", std::nullopt,
       "XDG_RUNTIME_DIR is \"run/user\", not a whole path, so it is ignored as the XDG rules say."},
      {"XDG_DATA_HOME", "", "", ""},
      {"XDG_DATA_DIRS", "/usr/share:share:/opt/share:", "/usr/share:/opt/share",
       "XDG_DATA_DIRS holds \"share\", not whole paths, which are ignored as the XDG rules say."},
      {"XDG_CONFIG_DIRS", "etc:xdg", std::nullopt,
       "XDG_CONFIG_DIRS holds \"etc:xdg\", not whole paths, which are ignored as the XDG rules say."},
      {"XDG_CONFIG_DIRS", "/etc/xdg", "/etc/xdg", ""},
  };
  // The other variables, whole or unset, say nothing.
  const ScopedEnv data("XDG_DATA_HOME", std::nullopt), config("XDG_CONFIG_HOME", std::nullopt),
      state("XDG_STATE_HOME", std::nullopt), cache("XDG_CACHE_HOME", std::nullopt),
      runtime("XDG_RUNTIME_DIR", "/run/user/1000"), data_dirs("XDG_DATA_DIRS", std::nullopt),
      config_dirs("XDG_CONFIG_DIRS", std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value.value_or("(unset)"));
    // Lives for one pass of the loop, on top of the values set above, and has to come before the
    // call, which takes no arguments and reads the environment.
    const ScopedEnv set(c.name, c.value);
    const std::vector<std::string> said = drop_relative_xdg_paths();
    // An empty text stands for no message at all, not for one blank message; comparing the whole
    // list also catches a message about another variable.
    EXPECT_EQ(said, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
    // Read while the case's ScopedEnv still lives, so this is the value the call itself left
    // behind.
    EXPECT_EQ(env(c.name), c.after);
  }
}

}  // namespace
}  // namespace zolta
