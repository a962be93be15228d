/*
 * Finds the folder to play from and reads files out of it. find_game_dir turns a given path, or
 * the places around the program and the user, into candidates; search_game_dirs scans them in
 * order and stops at the first with a complete DOS set, otherwise keeping the nearest miss for the
 * message to the player. The GameDir that results lists its names once, and later lookups go by
 * that list, not by the disk.
 */
#include "assets/game_dir.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "assets/paths.h"
#include "assets/printable.h"
#include "assets/user_file.h"
#include "assets/user_folder.h"
#include "assets/write_target.h"

namespace zolta {

namespace fs = std::filesystem;

GameDir::GameDir(fs::path folder) : path(std::move(folder)) {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  // An error ends the listing and keeps the names gathered so far. Each entry's own status goes to
  // a separate code, so one that can't be examined is skipped without stopping the loop.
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
  if (!file) throw std::runtime_error(std::string(name) + " not found in " + shown_path(path));
  std::vector<uint8_t> bytes;
  FileError error;
  // The name comes from the earlier listing, so the file may have gone or changed since; that
  // shows up here as a failed read.
  if (!read_user_file(*file, kGameFileLimit, bytes, error)) {
    throw std::runtime_error("Can't read " + shown_path(*file) + ": " + error.reason);
  }
  return bytes;
}

std::vector<fs::path> game_dir_candidates(const std::optional<fs::path>& base, const fs::path& current,
                                          const fs::path& user_game) {
  std::vector<fs::path> raw;
  if (base) {
    fs::path dir = *base;
    // A trailing slash leaves an empty last part: "/a/b/" becomes "/a/b". Otherwise the first step
    // up would give the same folder again and waste one of the five rounds.
    if (!dir.empty() && dir.filename().empty()) dir = dir.parent_path();
    for (int i = 0; i < 5; ++i) {
      raw.push_back(dir / "Game");
      fs::path parent = dir.parent_path();
      // The root is its own parent, so the climb ends there.
      if (parent == dir) break;
      dir = std::move(parent);
    }
  }
  raw.push_back(current / "Game");
  if (!user_game.empty()) raw.push_back(user_game);

  std::vector<fs::path> candidates;
  for (const fs::path& p : raw) {
    std::error_code ec;
    fs::path absolute = fs::absolute(p, ec);
    if (ec) absolute = p;
    // Normalising comes before the comparison, so that "/a/./Game" and "/a/Game" count as one
    // candidate and are scanned once.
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
      // The DOS files may lie in a subfolder that the scan found, so this can be deeper than the
      // candidate itself.
      search.dir.emplace(*versions.dos);
      search.versions = std::move(versions);
      search.missing.clear();
      return search;
    }
    // Strictly fewer, so a tie keeps the earlier candidate: with 5, 2 and 2 files missing, the
    // second is kept.
    if (!kept || versions.missing.size() < kept->missing.size()) kept = std::move(versions);
  }
  if (kept) {
    // Copied before the next line moves the whole of kept away.
    search.missing = kept->missing;
    search.versions = std::move(*kept);
  }
  return search;
}

std::string folder_problem(const fs::path& folder) {
  if (folder.empty()) return "The game folder's path is empty.";
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  const std::string shown = shown_path(folder);
  if (status.type() == fs::file_type::directory) return {};
  // Tested before ec, because a path that doesn't exist can set ec too and would get the vaguer
  // message.
  if (status.type() == fs::file_type::not_found) return "There is no folder " + shown + ".";
  if (ec) return "Can't reach " + shown + ": " + ec.message() + ".";
  if (status.type() == fs::file_type::regular) {
    return shown + " is a file: give the folder that holds ZOLTA.EXE and the other game files.";
  }
  return shown + " is not a folder.";
}

GameDirSearch find_game_dir(const std::optional<fs::path>& folder) {
  if (folder) {
    fs::path given = *folder;
    std::error_code ec;
    // The file check keeps a folder that happens to be called ZOLTA.EXE as given. A bare
    // "ZOLTA.EXE" has no parent part, so it stands for the current folder.
    if (same_file_name(path_to_utf8(given.filename()), "ZOLTA.EXE") && fs::is_regular_file(given, ec)) {
      given = given.has_parent_path() ? given.parent_path() : fs::path(".");
    }
    GameDirSearch search = search_game_dirs({given});
    if (!search.dir) search.problem = folder_problem(given);
    return search;
  }
  // The program's own folder; without it only the current folder is searched.
  std::optional<fs::path> base;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && program.has_parent_path()) base = program.parent_path();
  ec.clear();
  fs::path current = fs::current_path(ec);
  if (ec) current.clear();
  // A Game folder that another user made in a folder open to all (the system's
  // temporary folder, when the program runs there) would run their program as the
  // game, with this player's saves: it isn't searched, and the player is told.
  std::vector<fs::path> candidates = game_dir_candidates(base, current, user_game_folder());
  std::vector<fs::path> passed_over;
  std::erase_if(candidates, [&passed_over](const fs::path& candidate) {
    struct stat holder {};
    struct stat entry {};
    // The holder is followed through links, but the entry is looked at itself, so a link is judged
    // by its own owner and not its target's. A candidate that doesn't exist fails here and stays
    // in the list, so it still appears among the places searched.
    if (::stat(candidate.parent_path().c_str(), &holder) != 0 || ::lstat(candidate.c_str(), &entry) != 0) return false;
    if (!planted_by_another_user(holder, entry)) return false;
    passed_over.push_back(candidate);
    return true;
  });
  GameDirSearch search = search_game_dirs(std::move(candidates));
  // Set only now, since search_game_dirs returns a fresh result that knows nothing of the
  // candidates removed before it.
  search.passed_over = std::move(passed_over);
  return search;
}

}  // namespace zolta
