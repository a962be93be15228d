// An environment variable of the test program set for one scope: what it was before is
// put back (or it is removed again) when the scope ends.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace zolta::testing {

class ScopedEnv {
 public:
  // Keeps the variable's value, for the test to set as it goes.
  explicit ScopedEnv(const char* name) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
  }
  // Sets the variable to `value`, or removes it when there is none.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : ScopedEnv(name) { set(name_, value); }
  ~ScopedEnv() { set(name_, before_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }

  const char* name_;
  std::optional<std::string> before_;
};

}  // namespace zolta::testing
