// The online race screen: host a race on the internet or this network, join one by
// code, invite link or from the races found on this network, and the few settings of
// online races. One immediate-mode loop; the caller saves the settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SDL.h>

#include "platform/canvas.h"
#include "platform/settings.h"
#include "assets/game_dir.h"
#include "game/city_map.h"
#include "game/race_intro.h"
#include "net/lan_search.h"
#include "net/online_link.h"
#include "ui/online/online_session.h"

namespace zolta {
class Gamepad;
class Presenter;
}  // namespace zolta

namespace zolta::ui {

// True when `out` holds a session ready to race; false on Back or a quit request. A
// non-empty invite opens the code page with it and joins at once.
bool run_online(Presenter& presenter, Gamepad& gamepad, Settings& settings, const GameDir& game,
                const std::filesystem::path& maps_folder, OnlineSession& out, std::string_view invite);

// The gamepad's code symbols, in the order Up steps through.
inline constexpr std::string_view kCodeSymbols = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ-";

// One call's screen: run_online is start, then for each frame layout, handle for
// every event, step, draw and present.
class OnlineScreen {
 public:
  enum class Page : int { menu = 0, hosting = 1, join_code = 2, address_edit = 3, name_edit = 4, lan_list = 5 };
  static constexpr int kRows = 10;
  static constexpr int kBackRow = 9;

  OnlineScreen(Presenter& presenter, Gamepad& gamepad, Settings& settings, const GameDir& game,
               std::filesystem::path maps_folder, OnlineSession& out);
  ~OnlineScreen();
  OnlineScreen(const OnlineScreen&) = delete;
  OnlineScreen& operator=(const OnlineScreen&) = delete;

  // The invite given by the caller: opens the code page with it and joins.
  void start(std::string_view invite);
  // Sizes the canvas to the output.
  void layout(Canvas& canvas);
  // One event; a result when the screen ends.
  std::optional<bool> handle(const SDL_Event& event);
  // The LAN search, a forwarded invite and the link; a result when the screen ends.
  std::optional<bool> step();
  void draw(Canvas& canvas) const;

  // The y of a Menu row's text.
  static int row_y(int row);
  bool editing() const;
  // The help under the page, for what is selected.
  std::string help_text() const;

  Page page = Page::menu;
  int selected = 0;
  int lan_selected = 0;
  std::string message;
  std::string edit;
  std::unique_ptr<net::OnlineLink> link;
  std::unique_ptr<game::IntroLink> intro;
  std::optional<game::CityMap> map;
  std::unique_ptr<net::LanSearch> lan_search;
  bool hosting_lan = false;
  bool from_lan_list = false;
  bool copied = false;
  bool leave = false;
  bool mouse_moved = false;
  uint64_t connected_since_ns = 0;
  std::string build;
  std::string computer;
  // Whether a clicked zolta2026:// link starts the game here: the invite text then says
  // to paste the link in a chat, else where the friend pastes it.
  bool links_open_game = false;
  int cols = 58;

 private:
  std::optional<bool> handle_key(const SDL_KeyboardEvent& key);
  // Typed or pasted text into the field being edited; the name stops at `name_bytes`.
  void handle_text(std::string_view text, size_t name_bytes);
  std::optional<bool> handle_pointer(int32_t x, int32_t y, bool press, uint8_t button);
  std::optional<bool> move(int dy, int dx, bool activate);
  void row_action(int row, int direction);
  bool back();
  void host(bool lan);
  void open_code_page(std::optional<std::string> text);
  void join();
  void open_lan_list();
  void reset_link();
  void copy(bool lan);
  void stop_text_input();
  void start_text_input();
  std::vector<net::LanRace> races() const;
  std::optional<bool> supervise();

  void draw_menu(Canvas& canvas) const;
  void draw_hosting(Canvas& canvas, std::string& keys) const;
  void draw_join(Canvas& canvas, std::string& keys) const;
  void draw_lan(Canvas& canvas, std::string& keys) const;
  int text_block(Canvas& canvas, int y, const std::string& text, uint32_t colour, int lines) const;

  Presenter& presenter_;
  Gamepad& gamepad_;
  Settings& settings_;
  const GameDir& game_;
  std::filesystem::path maps_folder_;
  OnlineSession& out_;
  int mouse_start_x_ = 0;
  int mouse_start_y_ = 0;
  int width_ = 500;
  int height_ = 340;
  std::vector<uint8_t> key_bytes_;
};

// Texts the screens share with their tests.
std::string course_name(int course);
// A LAN race's detail column: the version it can't be joined with, or its set-up.
std::string lan_detail(const net::LanRace& race, const std::string& build, bool& joinable);
// A name of over 22 characters as "..." and its last 19.
std::string lan_name(const std::string& name);
// The races' names as the list shows them (lan_name): a name that more than one race
// goes by carries its host's address (its port, for races of one computer), the name
// cut so that the address shows.
std::vector<std::string> lan_names(const std::vector<net::LanRace>& races);
// The last code symbol stepped by dy (Up +1) after dx added (+1) or removed (-1) one.
std::string gamepad_code(std::string code, int dy, int dx);

}  // namespace zolta::ui
