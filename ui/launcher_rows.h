// The launch menu's 25 rows: the setting rows' labels, value texts, missing-files
// warnings and help texts, how Left and Right change each setting, and the DOS release.
#pragma once

#include <filesystem>
#include <string>

#include "platform/settings.h"
#include "assets/game_dir.h"

namespace zolta::ui {

inline constexpr int kRowCount = 25;
inline constexpr int kGameFolderRow = 0;
inline constexpr int kPresetRow = 1;
inline constexpr int kMapRow = 16;
inline constexpr int kObjectsRow = 17;
inline constexpr int kDisplayRow = 19;
inline constexpr int kScalingRow = 20;
inline constexpr int kLastSettingRow = 21;
inline constexpr int kPlayRow = 22;
inline constexpr int kOnlineRow = 23;
inline constexpr int kQuitRow = 24;

// What the value texts need beyond the settings.
struct Extras {
  bool pc98 = false;             // the PC-98 version was found
  bool mac = false;              // the Macintosh version was found
  std::string depth_on = "On";   // the Depth buffer row's text when it is on
};

// What the menu says of the DOS version's ZOLTA.EXE: the release the program knows, or
// what is wrong with it and what that costs.
struct DosRelease {
  bool known = false;
  std::string note;  // "v1.1, English", or why the game may not run as it should
};

// Reads and identifies the folder's ZOLTA.EXE; never throws.
DosRelease dos_release(const GameDir& game);

// "Game folder" ... "Quit".
const char* row_label(int row);

// The setting row's value text without arrows, " - files missing" included.
std::string value(int row, const Settings& settings, const GameDirSearch& search, const Extras& extras);

// Rows 9 to 11 naming a version that was not found.
bool files_missing(int row, const Settings& settings, const Extras& extras);

// The help text of the row for the current settings.
std::string help_text(int row, const Settings& settings);

// Left (-1) or Right (+1) on setting rows 1 to 21; the caller follows rows 19 and 20
// with the window. The Map and Objects rows step through the folders' names; the
// result is the word on files left out of that list (left_out_notice), else empty.
std::string change_value(int row, int d, Settings& settings, const std::filesystem::path& maps_folder,
                         const std::filesystem::path& objects_folder);

}  // namespace zolta::ui
