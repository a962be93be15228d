#include "assets/game_versions.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "assets/mac_sound.h"
#include "assets/paths.h"

namespace zolta {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxFolders = 64;
constexpr int kMaxListedDepth = 2;  // folders of depth 3 are scanned but not listed

// PC-98 disk-image extensions that the scan tries in a folder.
constexpr std::string_view kImages[13] = {".hdi", ".fdi", ".nhd", ".thd", ".d88", ".88d", ".d98",
                                          ".98d", ".nfd", ".hdm", ".xdf", ".dim", ".tfd"};

struct Entry {
  fs::path path;
  int depth = 0;
};

std::vector<std::string> file_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code status_ec;
    if (it->is_regular_file(status_ec)) names.push_back(path_to_utf8(it->path().filename()));
  }
  return names;
}

// Ends with `suffix`, compared after the C library's lower-casing.
bool ends_with_folded(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return true;
}

bool is_pc98(const assets::Pc98Files& set) {
  return std::any_of(set.names.begin(), set.names.end(),
                     [](const std::string& n) { return n.size() >= 4 && ends_with_folded(n, ".PIC"); });
}

std::string brief(const assets::Pc98Files& set) {
  if (set.images.empty()) return "files";
  return set.source.substr(0, set.source.find(','));
}

// Pass 1: the candidate and its subfolders, breadth first, at most 64.
std::vector<Entry> folder_list(const fs::path& folder) {
  std::vector<Entry> list{{folder, 0}};
  for (size_t i = 0; i < list.size() && list.size() < kMaxFolders; ++i) {
    if (list[i].depth > kMaxListedDepth) continue;
    std::vector<fs::path> children;
    std::error_code ec;
    fs::directory_iterator it(list[i].path, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code status_ec;
      if (!it->is_directory(status_ec)) continue;
      const std::string name = path_to_utf8(it->path().filename());
      if (!name.empty() && name[0] != '.') children.push_back(it->path());
    }
    std::sort(children.begin(), children.end());
    const int depth = list[i].depth + 1;
    for (fs::path& child : children) {
      if (list.size() >= kMaxFolders) break;
      list.push_back({std::move(child), depth});
    }
  }
  return list;
}

// Pass 2: the first folder that holds every required DOS file.
void find_dos(const std::vector<Entry>& list, GameVersions& versions) {
  std::optional<std::vector<std::string_view>> best;
  for (const Entry& entry : list) {
    const std::vector<std::string> names = file_names(entry.path);
    std::vector<std::string_view> missing;
    for (std::string_view required : kRequiredGameFiles) {
      const bool present = std::any_of(names.begin(), names.end(),
                                       [&](const std::string& n) { return same_file_name(n, required); });
      if (!present) missing.push_back(required);
    }
    if (missing.empty()) {
      versions.dos = entry.path;
      versions.missing.clear();
      return;
    }
    if (!best || missing.size() < best->size()) best = std::move(missing);
  }
  if (best) versions.missing = std::move(*best);
}

// The PC-98 version in this folder: its files, a qualifying subfolder or a disk image.
bool find_pc98(const fs::path& folder, GameVersions& versions) {
  std::string error;
  if (auto set = assets::Pc98Files::open(folder, error); set && is_pc98(*set)) {
    versions.pc98 = folder;
    versions.pc98_brief = brief(*set);
    return true;
  }
  for (const std::string& name : file_names(folder)) {
    const bool image = std::any_of(std::begin(kImages), std::end(kImages),
                                   [&](std::string_view ext) { return ends_with_folded(name, ext); });
    if (!image) continue;
    const fs::path path = folder / path_from_utf8(name);
    if (auto set = assets::Pc98Files::open_image(path, error); set && is_pc98(*set)) {
      versions.pc98 = path;
      versions.pc98_brief = brief(*set);
      return true;
    }
  }
  return false;
}

// The Macintosh version in this folder: a collection holding the game's data file.
// `entries` counts what the scans of one search have looked at: each scan goes into the
// subfolders, so without a shared count the folders of a large tree (a home folder
// picked by mistake) would be gone through again for each listed folder above them.
bool find_mac(const fs::path& folder, GameVersions& versions, uint64_t& entries) {
  const assets::MacFiles files = assets::MacFiles::open(folder, entries);
  if (files.files.empty() || !assets::find_zolta_data(files)) return false;
  versions.mac = folder;
  const assets::MacFile* data = files.find("ZOLTA!.Data");
  versions.mac_brief = data ? data->origin : "Macintosh files";
  return true;
}

}  // namespace

GameVersions scan_game_folder(const fs::path& folder) {
  GameVersions versions;
  versions.folder = folder;
  const std::vector<Entry> list = folder_list(folder);
  find_dos(list, versions);

  // Pass 3: subfolders first, the candidate itself last.
  std::vector<fs::path> order;
  for (size_t i = 1; i < list.size(); ++i) order.push_back(list[i].path);
  order.push_back(folder);
  uint64_t mac_entries = 0;
  for (const fs::path& dir : order) {
    if (versions.pc98 && versions.mac) break;
    if (!versions.pc98 && find_pc98(dir, versions)) continue;
    if (!versions.mac) find_mac(dir, versions, mac_entries);
  }
  return versions;
}

std::optional<assets::Pc98Files> open_pc98(const GameVersions& versions, std::string& error) {
  if (!versions.pc98) {
    error = "the PC-98 version wasn't found";
    return std::nullopt;
  }
  std::error_code ec;
  if (fs::is_regular_file(fs::status(*versions.pc98, ec))) {
    return assets::Pc98Files::open_image(*versions.pc98, error);
  }
  return assets::Pc98Files::open(*versions.pc98, error);
}

assets::MacFiles open_mac(const GameVersions& versions) {
  if (!versions.mac) return {};
  return assets::MacFiles::open(*versions.mac);
}

}  // namespace zolta
