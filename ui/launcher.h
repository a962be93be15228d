// The launch menu, the first screen of zolta2026: every setting as a row changed with
// keys, mouse or gamepad, the game folder chosen in a dialog, and Play, Online race, Quit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/canvas.h"
#include "platform/settings.h"
#include "assets/game_dir.h"
#include "ui/launcher_rows.h"

namespace zolta {
class Gamepad;
class Presenter;
}  // namespace zolta

namespace zolta::ui {

struct OnlineSession;

inline constexpr int kLaunchPlay = 0;
inline constexpr int kLaunchOnline = 1;  // an online session is ready in *session
inline constexpr int kLaunchQuit = 2;

// The text under the buttons when the search found no game folder.
std::string describe_problem(const GameDirSearch& search);

// Runs the menu until Play (0), a ready online race (1) or Quit (2); changes the
// settings in place, and game and search when a picked folder holds the game. The
// caller saves the settings whatever the result. A notice (what settings.ini lost,
// say) stands above the help until the player changes or chooses something.
int run_launcher(Presenter& presenter, Gamepad& gamepad, Settings& settings, std::optional<GameDir>& game,
                 GameDirSearch& search, OnlineSession* session, const std::filesystem::path& maps_folder,
                 const std::filesystem::path& objects_folder, const std::string& notice = {},
                 std::optional<std::string> invite = std::nullopt);

// One call's screen: the loop of run_launcher is take_answers, layout, handle for each
// event, draw and present.
class LauncherScreen {
 public:
  LauncherScreen(Presenter& presenter, Gamepad& gamepad, Settings& settings, std::optional<GameDir>& game,
                 GameDirSearch& search, OnlineSession* session, std::filesystem::path maps_folder,
                 std::filesystem::path objects_folder);

  // Forwarded invites and a picked folder; a result when the screen ends.
  std::optional<int> take_answers();
  // Sizes the canvas to the output and works out the rows' places.
  void layout(Canvas& canvas);
  // One event; a result when the screen ends.
  std::optional<int> handle(const SDL_Event& event);
  void draw(Canvas& canvas) const;

  // The text row i is drawn at (setting rows, then the buttons).
  int row_y(int row) const;

  int selected = 0;
  std::string problem;
  std::string notice;  // shown above the help
  // A friend's invite that came before the game folder: joined once a folder is picked.
  std::optional<std::string> invite;
  bool typing = false;  // row 0 takes a typed path (no folder dialog on this system)
  std::string typed;

 private:
  std::optional<int> handle_key(const SDL_KeyboardEvent& key);
  std::optional<int> handle_typing(const SDL_Event& event, bool& taken);
  void handle_typing_pad(const SDL_Event& event);
  void finish_typing(bool take);
  std::optional<int> activate(int row, int d);
  std::optional<int> escape();
  void change(int row, int d);
  void select_next(int step) { selected = (selected + step + kRowCount) % kRowCount; }
  void need_game_folder();
  int row_at(int fy) const;
  bool pointer_row(int32_t x, int32_t y, int& row) const;
  void draw_status(Canvas& canvas) const;

  Presenter& presenter_;
  Gamepad& gamepad_;
  Settings& settings_;
  std::optional<GameDir>& game_;
  GameDirSearch& search_;
  OnlineSession* session_;
  std::filesystem::path maps_folder_;
  std::filesystem::path objects_folder_;
  bool mouse_moved_ = false;
  int mouse_start_x_ = 0;
  int mouse_start_y_ = 0;
  std::vector<uint8_t> key_bytes_;
  DosRelease release_;  // of game_'s ZOLTA.EXE
  // Layout of the last layout() call, in canvas units.
  int width_ = 500;
  int height_ = 340;
  int lines_ = 1;
  int top_ = 40;
  int row_h_ = 9;
  int help_gap_ = 8;  // from the separator's line to the help's first line
};

}  // namespace zolta::ui
