// A fresh folder under the system temporary folder for one test, removed with
// everything in it (read-only entries too) when the test is done with it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zolta::testing {

class TempDir {
 public:
  // The folder is named <prefix>-XXXXXX; a folder that cannot be made aborts the test program.
  explicit TempDir(std::string_view prefix = "zolta-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
  // The full path of an entry, as a string for command lines.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace zolta::testing
