// The PC-98 version's game files: ZOLTA.EXE and every file beside it, from a
// folder or from the FAT volumes of a disk image, looked up without ASCII case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zolta::assets {

namespace pc98 {
class Source;
}

struct Pc98Files {
  // One file or folder found on an image's volumes.
  struct ImageEntry {
    std::string path;  // inside its volume, joined by backslashes
    uint32_t size = 0;  // 0 for a folder
    bool directory = false;
    int32_t volume = 0;  // index in the disk's volume list
  };

  std::string source;                    // where the files came from, one line
  std::vector<std::string> names;        // in the order the files were taken
  std::vector<std::vector<uint8_t>> data;  // each file's bytes; image-built sets only
  std::vector<std::filesystem::path> paths;  // each file's path; folder-built sets only
  std::vector<ImageEntry> images;        // the listing of an image's volumes

  // The set of a folder, or of the first of its subfolders that has one.
  static std::optional<Pc98Files> open(const std::filesystem::path& folder, std::string& error);
  // The set on a disk-image file.
  static std::optional<Pc98Files> open_image(const std::filesystem::path& file, std::string& error);
  // The set on a disk image in memory; `name` stands for its file name.
  static std::optional<Pc98Files> open_image(std::span<const uint8_t> bytes, std::string_view name,
                                             std::string& error);

  // Position of `name` in `names` (ASCII case ignored); -1 when absent.
  int index(std::string_view name) const;
  bool contains(std::string_view name) const { return index(name) >= 0; }
  // The file's bytes into `out`; false (and `out` untouched) when absent or unreadable.
  bool read(std::string_view name, std::vector<uint8_t>& out) const;
  std::optional<std::vector<uint8_t>> read(std::string_view name) const;
};

// The work behind the openers.
struct Pc98FilesBuilder {
  static std::optional<Pc98Files> from_source(const pc98::Source& source, std::string_view name,
                                              std::string& error);
  static std::optional<Pc98Files> from_folder(const std::filesystem::path& folder,
                                              std::vector<std::filesystem::path>* subfolders,
                                              std::string& error);
};

}  // namespace zolta::assets
