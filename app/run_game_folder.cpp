#include "app/run_game_folder.h"

#include <algorithm>

#include <SDL.h>

#include "assets/paths.h"
#include "assets/printable.h"
#include "assets/user_folder.h"

namespace zolta {

GameDirSearch search_game_folder(const Options& options, const Settings& settings) {
  if (options.game) return find_game_dir(options.game);
  if (settings.game_folder.empty()) return find_game_dir(std::nullopt);
  GameDirSearch saved = find_game_dir(path_from_utf8(settings.game_folder));
  if (saved.dir) return saved;
  // The saved folder is tried first and listed so; when nothing holds the game, the
  // more complete of it and the default places is told, or that the saved one is gone.
  GameDirSearch search = find_game_dir(std::nullopt);
  for (auto it = saved.searched.rbegin(); it != saved.searched.rend(); ++it) {
    if (std::find(search.searched.begin(), search.searched.end(), *it) == search.searched.end()) {
      search.searched.insert(search.searched.begin(), *it);
    }
  }
  if (search.dir) return search;
  if (!saved.problem.empty()) {
    search.problem = saved.problem;
  } else if (saved.missing.size() <= search.missing.size()) {
    search.missing = saved.missing;
    search.versions = std::move(saved.versions);
  }
  return search;
}

std::string missing_game_files_text(const GameDirSearch& search) {
  std::string text = "ZOLTA! 2026 needs the game files from your copy of ZOLTA! for DOS.\n\n";
  if (!search.problem.empty()) {
    text += search.problem;
  } else {
    text += "Missing:";
    const char* separator = " ";
    for (std::string_view name : search.missing) {
      text += separator;
      text += name;
      separator = ", ";
    }
  }
  text += "\n\nSearched:\n";
  for (const std::filesystem::path& folder : search.searched) text += "  " + shown_path(folder) + "\n";
  for (const std::filesystem::path& folder : search.passed_over) {
    text += "  " + shown_path(folder) + " (not used: another user's, in a folder every user may write to)\n";
  }
  // The folder that every copy searches, an installed one too, and the manual page that
  // names the files and the other places.
  const std::filesystem::path user_game = user_game_folder();
  text += "\nCopy your DOS ZOLTA! files into ";
  text += user_game.empty() ? std::string("a folder named Game") : shown_text(shown_from_home(user_game), kNameBytes);
  text += " (see man 6 zolta2026).";
  return text;
}

void log_game_folder(const GameDirSearch& search, const GameDir& game) {
  const GameVersions& versions = search.versions;
  SDL_Log("Game folder: %s", shown_path(versions.folder).c_str());
  SDL_Log("  DOS: %s", shown_path(game.path).c_str());
  // The briefs may name a file inside a disk image or archive.
  if (versions.pc98) {
    SDL_Log("  PC-98: %s (%s)", shown_path(*versions.pc98).c_str(),
            shown_text(versions.pc98_brief, kNameBytes).c_str());
  }
  if (versions.mac) {
    SDL_Log("  Mac: %s (%s)", shown_path(*versions.mac).c_str(), shown_text(versions.mac_brief, kNameBytes).c_str());
  }
}

void check_zolta_exe(const GameDir& game) {
  const ExeIdentity exe = identify_zolta_exe(game.read("ZOLTA.EXE"));
  SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "ZOLTA.EXE: %u bytes, CRC32 %08X", exe.size, exe.crc);
  if (exe.known) {
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "ZOLTA.EXE: DOS v1.1 (English)");
  } else {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION,
                "ZOLTA.EXE: unknown version (expected DOS v1.1, %u bytes, CRC32 %08X); it may not work",
                kZoltaExeSize, kZoltaExeCrc);
  }
}

}  // namespace zolta
