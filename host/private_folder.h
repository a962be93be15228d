// A fresh folder under the system's temporary folder for the save files of a PC run only to
// read the game: private to this run and removed, with all it holds, when the object goes.
#pragma once

#include <filesystem>
#include <string_view>

namespace zolta::host {

class PrivateFolder {
 public:
  // Makes <temp>/<prefix>XXXXXX (or under "." without a temporary folder); throws
  // std::system_error where it can't be made.
  explicit PrivateFolder(std::string_view prefix);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zolta::host
