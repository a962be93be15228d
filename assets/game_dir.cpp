#include "assets/game_dir.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "assets/paths.h"
#include "assets/user_file.h"

namespace zolta {

namespace fs = std::filesystem;

GameDir::GameDir(fs::path folder) : path(std::move(folder)) {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code status_ec;
    if (it->is_regular_file(status_ec)) files.push_back(path_to_utf8(it->path().filename()));
  }
}

std::optional<fs::path> GameDir::find(std::string_view name) const {
  for (const std::string& file : files) {
    if (same_file_name(file, name)) return path / path_from_utf8(file);
  }
  return std::nullopt;
}

std::vector<uint8_t> GameDir::read(std::string_view name) const {
  const std::optional<fs::path> file = find(name);
  if (!file) throw std::runtime_error(std::string(name) + " not found in " + path_to_utf8(path));
  std::vector<uint8_t> bytes;
  FileError error;
  if (!read_user_file(*file, kGameFileLimit, bytes, error)) {
    throw std::runtime_error("Can't read " + path_to_utf8(*file) + ": " + error.reason);
  }
  return bytes;
}

std::vector<fs::path> game_dir_candidates(const std::optional<fs::path>& base, const fs::path& current) {
  std::vector<fs::path> raw;
  if (base) {
    fs::path dir = *base;
    if (!dir.empty() && dir.filename().empty()) dir = dir.parent_path();
    for (int i = 0; i < 5; ++i) {
      raw.push_back(dir / "Game");
      fs::path parent = dir.parent_path();
      if (parent == dir) break;
      dir = std::move(parent);
    }
  }
  raw.push_back(current / "Game");

  std::vector<fs::path> candidates;
  for (const fs::path& p : raw) {
    std::error_code ec;
    fs::path absolute = fs::absolute(p, ec);
    if (ec) absolute = p;
    absolute = absolute.lexically_normal();
    if (std::find(candidates.begin(), candidates.end(), absolute) == candidates.end()) {
      candidates.push_back(std::move(absolute));
    }
  }
  return candidates;
}

GameDirSearch search_game_dirs(std::vector<fs::path> candidates) {
  GameDirSearch search;
  search.searched = std::move(candidates);
  std::optional<GameVersions> kept;
  for (const fs::path& candidate : search.searched) {
    GameVersions versions = scan_game_folder(candidate);
    if (versions.dos) {
      search.dir.emplace(*versions.dos);
      search.versions = std::move(versions);
      search.missing.clear();
      return search;
    }
    if (!kept || versions.missing.size() < kept->missing.size()) kept = std::move(versions);
  }
  if (kept) {
    search.missing = kept->missing;
    search.versions = std::move(*kept);
  }
  return search;
}

GameDirSearch find_game_dir(const std::optional<fs::path>& folder) {
  if (folder) return search_game_dirs({*folder});
  // The program's own folder; without it only the current folder is searched.
  std::optional<fs::path> base;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && program.has_parent_path()) base = program.parent_path();
  ec.clear();
  fs::path current = fs::current_path(ec);
  if (ec) current.clear();
  return search_game_dirs(game_dir_candidates(base, current));
}

}  // namespace zolta
