/*
 * Runs the online race screen, from its menu to a connected two-player session or back to the
 * caller. run_online loops over events, step and drawing; handle turns keys, mouse, gamepad and
 * dropped links into move, back and row_action, which change the page and start or drop the link.
 * step polls the LAN search, takes forwarded invites and lets supervise watch the link, trade
 * intros once connected and fill the OnlineSession. Results are optional: nothing means stay,
 * false means leave, true means the session is ready. On the code page, a link means that joining
 * is under way and the field is locked.
 */
#include "ui/online/online_screen.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "assets/printable.h"
#include "platform/characters.h"
#include "platform/gamepad.h"
#include "platform/key_chords.h"
#include "platform/presenter.h"
#include "platform/paced_screen.h"
#include "platform/run_ticks.h"
#include "net/address.h"
#include "net/invite.h"
#include "ui/online/invite_forwarding.h"
#include "ui/online/online_setup.h"
#include "ui/window_size.h"

namespace zolta::ui {
namespace {

constexpr uint64_t kLinkWaitNs = 20'000'000;  // how often the link is looked at while nothing is drawn
// The connected state stays on screen at least this long, even when the intros are through sooner.
constexpr uint64_t kShowConnectedNs = 800'000'000;
// Counted from the moment of connecting: a friend whose intro never completes can't hold this
// screen longer than this.
constexpr uint64_t kIntroLimitNs = 30'000'000'000;
// In bytes. It limits the code and address fields, and also a pasted name, which may be longer
// than a typed one until it is saved.
constexpr size_t kMaxPastedInvite = 200;
// The limit for typed names; the message in handle_text and the help in help_text both spell out
// this 16.
constexpr size_t kMaxNameEdit = 16;
constexpr int kMouseMoveThreshold = 8;
constexpr int kLanRows = 8;

// Set-1 make codes of the gamepad's menu buttons.
constexpr uint8_t kEscByte = 1;
constexpr uint8_t kEnterByte = 28;
constexpr uint8_t kUpByte = 72;
constexpr uint8_t kDownByte = 80;
constexpr uint8_t kLeftByte = 75;
constexpr uint8_t kRightByte = 77;

// Rows of a group are 14 apart and groups 21. Each row answers the mouse from 3 above its y to 10
// below, 14 in all, so neighbours in a group touch without overlapping.
constexpr int kRowY[OnlineScreen::kRows] = {64, 78, 99, 113, 134, 148, 162, 176, 190, 211};

bool valid_address(const std::string& text) { return net::parse_ipv4(text).has_value(); }

void remove_line_breaks(std::string& text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
}

// Nothing when the clipboard holds no text. SDL hands over the string it returns, so it is copied
// first and then released with SDL_free.
std::optional<std::string> clipboard_text() {
  if (SDL_HasClipboardText() == SDL_FALSE) return std::nullopt;
  char* raw = SDL_GetClipboardText();
  if (raw == nullptr) return std::nullopt;
  std::string text = raw;
  SDL_free(raw);
  return text;
}

void set_clipboard(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

// The same three states as gone in online_layout.cpp. supervise uses them to end a failed attempt
// to join.
bool failed_state(net::LinkState state) {
  return state == net::LinkState::friend_gone || state == net::LinkState::failed || state == net::LinkState::closed;
}

}  // namespace

// The setting runs from 1 to 4, where 4 is all three courses; any other number reads as Course 1.
std::string course_name(int course) {
  switch (course) {
    case 2: return "Course 2";
    case 3: return "Course 3";
    case 4: return "All three in a row";
    default: return "Course 1";
  }
}

// At most 22 characters, which fit between the mark and the details column. A longer name keeps
// its end: of 30 characters the first 11 give way to the dots.
std::string lan_name(const std::string& name) {
  return name.size() > 22 ? "..." + name.substr(name.size() - 19) : name;
}

// Gives one name for each race, in the same order, so that draw_lan can use one index for both.
// Only names that occur more than once get something to tell them apart.
std::vector<std::string> lan_names(const std::vector<net::LanRace>& races) {
  constexpr size_t kShown = 22;
  std::vector<std::string> names;
  for (const net::LanRace& race : races) {
    const auto same_name = [&](const net::LanRace& other) { return other.name == race.name; };
    // The race counts itself, so a name that is unique gives 1.
    if (std::count_if(races.begin(), races.end(), same_name) < 2) {
      names.push_back(lan_name(race.name));
      continue;
    }
    // The computer's address tells them apart, or, for races of one computer, the port.
    const bool one_computer = std::any_of(races.begin(), races.end(), [&](const net::LanRace& other) {
      return &other != &race && same_name(other) && other.address.ipv4() == race.address.ipv4();
    });
    const std::string address = one_computer ? " (port " + std::to_string(race.address.port) + ")"
                                              : " (" + net::format_ipv4(race.address.ipv4()) + ")";
    // The address is kept whole and the name gives way: \" (port 26989)\" takes 13 of the 22
    // characters, so a name over 9 is cut to its first 6 and three dots. With the longest IPv4
    // address, 18 characters with its brackets, one letter and the dots are left.
    const size_t room = address.size() < kShown ? kShown - address.size() : 0;
    std::string name = race.name;
    if (name.size() > room) name = room > 3 ? name.substr(0, room - 3) + "..." : std::string();
    names.push_back(name + address);
  }
  return names;
}

// joinable depends only on the program version and the original game, the same two checks in the
// same order as in move. A race whose setup is absent or can't be decoded can still be joined; it
// just shows no details.
std::string lan_detail(const net::LanRace& race, const std::string& build, bool& joinable) {
  joinable = false;
  if (race.app != kAppVersion) return "ZOLTA! 2026 " + race.app + ": can't join";
  if (race.game != build) return "another original game: can't join";
  joinable = true;
  const std::optional<std::string> text = race.settings.get("setup");
  if (!text) return "";
  const std::optional<game::TwoPlayerSetup> setup = game::TwoPlayerSetup::decode(*text);
  if (!setup) return "";
  return course_name(setup->course) + ", " + (setup->improved ? "Improved" : "Original") + " driving";
}

// Edits a code without a keyboard: Right adds a letter, Left removes the last, and Up or Down
// changes the last. With both at zero, as when only the button is pressed, the code comes back
// unchanged.
std::string gamepad_code(std::string code, int dy, int dx) {
  if (dx > 0) code += "A";
  if (dx < 0 && !code.empty()) code.pop_back();
  if (dy != 0 && !code.empty()) {
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(code.back())));
    // The list is searched for the upper-case letter, so a code typed in small letters can be
    // stepped too. A character outside the list becomes the first symbol.
    const size_t at = kCodeSymbols.find(last);
    const int n = static_cast<int>(kCodeSymbols.size());
    // Up is dy -1 and goes forward in the list. Down from the first symbol gives -1 % n, which is
    // -1 in C++; adding n turns it into n - 1, the last symbol.
    code.back() = at == std::string_view::npos
                      ? kCodeSymbols[0]
                      : kCodeSymbols[static_cast<size_t>(((static_cast<int>(at) - dy) % n + n) % n)];
  }
  return code;
}

int OnlineScreen::row_y(int row) { return kRowY[std::clamp(row, 0, kRows - 1)]; }

OnlineScreen::OnlineScreen(Presenter& presenter, Gamepad& gamepad, Settings& settings, const GameDir& game,
                           std::filesystem::path maps_folder, OnlineSession& out)
    : presenter_(presenter),
      gamepad_(gamepad),
      settings_(settings),
      game_(game),
      maps_folder_(std::move(maps_folder)),
      out_(out) {
  std::string error;
  // This only asks whether a handler exists and registers nothing. The answer picks the wording of
  // the invite text on the hosting page.
  links_open_game = register_url_scheme(error);
  if (!links_open_game) SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Invite links: %s", error.c_str());
  build = game_build(game_);
  computer = net::computer_name();
  // Where the pointer rests now is what handle measures against, so that a screen opening under
  // the mouse doesn't change the selected row.
  SDL_GetGlobalMouseState(&mouse_start_x_, &mouse_start_y_);
  settings_.online_course = online_course(settings_);
}

// The intro goes before the link it was made on; reset_link keeps that order.
OnlineScreen::~OnlineScreen() {
  lan_search.reset();
  reset_link();
}

// An invite from the command line or the caller takes the same way as a pasted one, so a bad one
// ends on the code page with the text still there to correct.
void OnlineScreen::start(std::string_view invite) {
  if (invite.empty()) return;
  open_code_page(std::string(invite));
  join();
}

bool OnlineScreen::editing() const {
  return (page == Page::join_code && !link) || page == Page::address_edit || page == Page::name_edit;
}

void OnlineScreen::layout(Canvas& canvas) {
  int w = 0;
  int h = 0;
  presenter_.output_size(w, h);
  // Never smaller than the smallest window, where every page and its help fit.
  const int scale = std::max(1, std::min(w / kMinimumWindowWidth, h / kMinimumWindowHeight));
  canvas.reset(std::max(1, w / scale), std::max(1, h / scale), scale, 0x0E1324);
  width_ = canvas.width;
  height_ = canvas.height;
  // Characters of 8 pixels between margins of 16: a canvas 640 wide holds 76.
  cols = (width_ - 32) / 8;
}

void OnlineScreen::stop_text_input() { SDL_StopTextInput(); }
void OnlineScreen::start_text_input() { SDL_StartTextInput(); }

void OnlineScreen::reset_link() {
  intro.reset();
  link.reset();
  connected_since_ns = 0;
  // Lets supervise put the next link's code on the clipboard.
  copied = false;
}

std::vector<net::LanRace> OnlineScreen::races() const {
  return lan_search ? lan_search->races() : std::vector<net::LanRace>();
}

// Replaces the link at once; its routes become ready later, and supervise and draw_hosting follow
// them through status. The map is fetched here once and kept, so the intro and the session get the
// same one.
void OnlineScreen::host(bool lan) {
  net::OnlineOptions options = online_options(settings_, game_);
  options.settings = race_settings(settings_);
  options.lan_only = lan;
  intro.reset();
  link = net::OnlineLink::host(std::move(options));
  connected_since_ns = 0;
  copied = false;
  map = host_map(settings_, maps_folder_);
  page = Page::hosting;
  hosting_lan = lan;
  message.clear();
}

// With a text, the field is filled from it as it stands; with nothing, the clipboard is tried.
// Either way an earlier link is dropped, which unlocks the field.
void OnlineScreen::open_code_page(std::optional<std::string> text) {
  page = Page::join_code;
  reset_link();
  if (text) {
    edit = *text;
    message.clear();
  } else {
    edit.clear();
    // Only a clipboard that holds an invite is taken over, so other copied text doesn't appear in
    // the field. One that is too long is dropped rather than cut, since a cut code would be a
    // different one.
    if (const std::optional<std::string> clip = clipboard_text(); clip && net::parse_invite(*clip)) {
      edit = *clip;
      remove_line_breaks(edit);
      if (edit.size() > kMaxPastedInvite) edit.clear();
    }
    message = edit.empty() ? "" : "From your clipboard. Press Enter to join.";
  }
  // Cleared on each call, so a caller that comes from the LAN list has to set it afterwards.
  from_lan_list = false;
  start_text_input();
}

void OnlineScreen::join() {
  // Checked before reset_link, so a mistyped code changes nothing but the message. The field keeps
  // its text after a failed attempt too, and Enter tries it again.
  if (!net::parse_invite(edit)) {
    message = "That isn't an invite link or a code. Paste exactly what your friend sent.";
    return;
  }
  reset_link();
  message.clear();
  link = net::OnlineLink::join(online_options(settings_, game_), edit);
}

void OnlineScreen::open_lan_list() {
  reset_link();
  stop_text_input();
  page = Page::lan_list;
  lan_selected = 0;
  message.clear();
  lan_search = std::make_unique<net::LanSearch>();
  std::string error;
  // The page stays open when the search can't start: races then has nothing to list, and the
  // message says why.
  if (!lan_search->start(error, kLanDiscoveryPort)) message = "Can't look for races on this network: " + error;
}

// Returns true only when the whole screen is to be left. On the menu that takes two steps: the
// first selects Back, the second leaves.
bool OnlineScreen::back() {
  // A page's message (its last error, a confirmation) belongs to that page: it goes
  // with it rather than standing under the menu.
  switch (page) {
    case Page::menu:
      if (selected == kBackRow) return true;
      selected = kBackRow;
      return false;
    case Page::hosting:
      reset_link();
      page = Page::menu;
      message.clear();
      return false;
    case Page::join_code:
      // The first step back stops the attempt and gives the field back with its text; the next one
      // leaves the page.
      if (link) {
        reset_link();
        message.clear();
        return false;
      }
      stop_text_input();
      message.clear();
      // The search was dropped when the race was picked, so returning to the list starts a new
      // one.
      if (from_lan_list) open_lan_list();
      else page = Page::menu;
      return false;
    // The settings are written only on Enter in move, so leaving here discards what was typed.
    case Page::address_edit:
    case Page::name_edit:
      stop_text_input();
      page = Page::menu;
      message.clear();
      return false;
    case Page::lan_list:
      lan_search.reset();
      page = Page::menu;
      message.clear();
      return false;
  }
  return false;
}

// direction matters for the course alone; the on/off rows flip either way. The message is cleared
// first because it belongs to the action before.
void OnlineScreen::row_action(int row, int direction) {
  message.clear();
  switch (row) {
    case 0:
      // With a port forwarded by hand the address has to be known before hosting. The selection
      // moves to its row, so that Enter opens the field.
      if (settings_.online_port_forwarded && !valid_address(settings_.online_address)) {
        message = "Enter your internet address first (or set Router to the automatic way).";
        selected = 8;
      } else {
        host(false);
      }
      break;
    case 1: open_code_page(std::nullopt); break;
    case 2: host(true); break;
    case 3: open_lan_list(); break;
    case 4:
      edit = settings_.player_name;
      page = Page::name_edit;
      start_text_input();
      break;
    // Steps through 1 to 4 in a ring: from 4 upwards (1 + 4 + 3) % 4 is 0, giving 1; from 1
    // downwards (-1 + 1 + 3) % 4 is 3, giving 4. The second + 4 and % 4 keep an odd saved value
    // from going below 1.
    case 5: settings_.online_course = ((direction + settings_.online_course + 3) % 4 + 4) % 4 + 1; break;
    case 6: settings_.player_markers = !settings_.player_markers; break;
    case 7: settings_.online_port_forwarded = !settings_.online_port_forwarded; break;
    case 8:
      edit = settings_.online_address;
      page = Page::address_edit;
      start_text_input();
      break;
    case kBackRow: leave = true; break;
    default: break;
  }
}

// The common end of keys, gamepad and clicks: dy and dx are steps, activate is Enter or its equal.
// It returns false to leave the screen and nothing to stay.
std::optional<bool> OnlineScreen::move(int dy, int dx, bool activate) {
  switch (page) {
    case Page::menu:
      if (dy != 0) selected = (selected + dy + kRows) % kRows;
      if (dx != 0 && selected >= 5 && selected <= 7) row_action(selected, dx);
      if (activate) row_action(selected, 1);
      break;
    case Page::hosting:
      // The course can change until the friend is connected, and the open link is given the new
      // settings so that it doesn't offer the old course.
      if (dx != 0 && link && link->status().state != net::LinkState::connected) {
        settings_.online_course = ((settings_.online_course + dx + 3) % 4 + 4) % 4 + 1;
        link->set_race_settings(race_settings(settings_));
      }
      break;
    case Page::join_code:
      if (link) break;
      edit = gamepad_code(std::move(edit), dy, dx);
      if (activate) join();
      break;
    case Page::address_edit:
      if (!activate) break;
      // Spaces inside the text go as well, as they may come along with a pasted address. An empty
      // field is accepted and clears the saved address.
      std::erase_if(edit, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
      if (edit.empty() || valid_address(edit)) {
        settings_.online_address = edit;
        message.clear();
        stop_text_input();
        page = Page::menu;
      } else {
        message = "That isn't an internet address: four numbers with dots, like 203.0.113.5.";
      }
      break;
    case Page::name_edit:
      if (!activate) break;
      settings_.player_name = clean_player_name(edit);
      message.clear();
      stop_text_input();
      page = Page::menu;
      break;
    case Page::lan_list: {
      const std::vector<net::LanRace> found = races();
      if (found.empty()) break;
      const int n = static_cast<int>(found.size());
      // The list may have shrunk since the last key. The choice is brought into range before the
      // step, which then wraps: Down on the last race goes to the first.
      lan_selected = std::clamp(lan_selected, 0, n - 1);
      if (dy != 0) lan_selected = ((lan_selected + dy) % n + n) % n;
      if (!activate) break;
      const net::LanRace& race = found[static_cast<size_t>(lan_selected)];
      if (race.app != kAppVersion) {
        message = race.name + " has ZOLTA! 2026 " + race.app + " and you have " + kAppVersion +
                  ". You both need the same version.";
      } else if (race.game != build) {
        message = race.name + " has another version of the original game: you both need DOS ZOLTA! 1.1.";
      } else {
        // race points into found, this function's own copy of the list, so it outlives the search
        // that is dropped next.
        const std::string code = race.code();
        lan_search.reset();
        open_code_page(code);
        // Has to follow open_code_page, which clears the flag and starts text input. The code is
        // already complete, so text input is stopped again.
        from_lan_list = true;
        stop_text_input();
        join();
      }
      break;
    }
  }
  if (leave) return false;
  return std::nullopt;
}

// The caller makes sure there is a link. The invite link is preferred to the bare internet code,
// and while neither exists the clipboard and the message are left alone.
void OnlineScreen::copy(bool lan) {
  const net::OnlineStatus status = link->status();
  std::string text;
  if (lan) {
    text = status.lan.code;
  } else {
    text = link->invite_url();
    if (text.empty()) text = status.internet.code;
  }
  if (text.empty()) return;
  set_clipboard(text);
  message = lan ? "Same-network code copied." : "Code copied.";
}

std::optional<bool> OnlineScreen::handle_key(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  const bool repeat = key.repeat != 0;
  const uint16_t mod = key.keysym.mod;
  if (code == SDL_SCANCODE_ESCAPE) {
    // A held Escape counts once; otherwise one long press would run back through the pages and out
    // of the screen.
    if (repeat) return std::nullopt;
    if (back()) return false;
    return std::nullopt;
  }
  if (code == SDL_SCANCODE_BACKSPACE) {
    if (editing() && !edit.empty()) edit.pop_back();
    return std::nullopt;
  }
  // Letters by the layout's letter, as every screen takes them.
  const SDL_Keycode letter = key.keysym.sym;
  if (letter == SDLK_v && (mod & KMOD_CTRL) != 0) {
    if (editing()) {
      // As typed, but a long name is cut only when it is kept.
      if (std::optional<std::string> clip = clipboard_text()) {
        remove_line_breaks(*clip);
        // A whole code in the field (filled in from the clipboard, or typed) is pasted
        // over: nothing added to it makes another code.
        if (page == Page::join_code && net::parse_invite(edit)) edit.clear();
        handle_text(*clip, kMaxPastedInvite);
      }
    }
    return std::nullopt;
  }
  if ((letter == SDLK_c || letter == SDLK_l) && page == Page::hosting && link) {
    if (!repeat) copy(letter == SDLK_l);
    return std::nullopt;
  }
  const bool arrow = code == SDL_SCANCODE_UP || code == SDL_SCANCODE_DOWN || code == SDL_SCANCODE_LEFT ||
                     code == SDL_SCANCODE_RIGHT;
  // On the code page move would hand arrows to gamepad_code and change the last letter. That is
  // meant for the gamepad, whose steps reach move from handle instead.
  if (arrow && editing()) return std::nullopt;
  switch (code) {
    case SDL_SCANCODE_DOWN: return move(1, 0, false);
    case SDL_SCANCODE_UP: return move(-1, 0, false);
    case SDL_SCANCODE_TAB:
      if (page == Page::menu) return move(1, 0, false);
      return std::nullopt;
    case SDL_SCANCODE_LEFT: return move(0, -1, false);
    case SDL_SCANCODE_RIGHT: return move(0, 1, false);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      // Repeats are ignored so that a held Enter doesn't flip a setting back and forth or join
      // again and again.
      if (!repeat) return move(0, 0, true);
      return std::nullopt;
    case SDL_SCANCODE_SPACE:
      // Only on the menu, because in a field a space is text and arrives through handle_text.
      if (page == Page::menu && !repeat) return move(0, 0, true);
      return std::nullopt;
    default: return std::nullopt;
  }
}

// name_bytes limits the name page only: typing passes 16, pasting 200. The other fields always
// stop at kMaxPastedInvite.
void OnlineScreen::handle_text(std::string_view typed, size_t name_bytes) {
  if (page == Page::name_edit) {
    // What the name can't hold, or can't hold any more, is said at once rather than lost.
    std::string refused;
    bool full = false;
    for (size_t at = 0; at < typed.size();) {
      const size_t start = at;
      // Moves at past the whole character, so the bytes from start to at are what is quoted when
      // it is refused.
      const char32_t c = next_character(typed, at);
      if (c >= 0x20 && c <= 0x7E) {
        // Printable ASCII is one byte a character, so counting bytes here counts letters.
        if (edit.size() < name_bytes) edit += static_cast<char>(c);
        else full = true;
      } else if (const std::string_view one = typed.substr(start, at - start);
                 refused.size() < kQuotedBytes && refused.find(one) == std::string::npos) {
        refused += one;
      }
    }
    // A refused character is reported before a full name, as only one message fits.
    if (!refused.empty()) {
      message = quoted_text(refused) + " can't be in your name: letters A-Z, digits and punctuation only.";
    } else if (full) {
      message = "Your name holds at most 16 characters.";
    }
  } else if (page == Page::address_edit || (page == Page::join_code && !link)) {
    // No address or invite is longer; a longer text is cut where the field ends.
    if (edit.size() < kMaxPastedInvite) edit += typed.substr(0, kMaxPastedInvite - edit.size());
  }
}

std::optional<bool> OnlineScreen::handle_pointer(int32_t x, int32_t y, bool press, uint8_t button) {
  int fx = 0;
  int fy = 0;
  // Turns window pixels into canvas pixels, the unit of the row tables; a pointer outside the
  // canvas does nothing.
  if (!presenter_.window_to_frame(static_cast<float>(x), static_cast<float>(y), fx, fy)) return std::nullopt;
  if (fx < 0 || fy < 0 || fx >= width_ || fy >= height_) return std::nullopt;
  if (page == Page::menu) {
    for (int row = 0; row < kRows; ++row) {
      if (fy >= kRowY[row] - 3 && fy < kRowY[row] + 11) {
        selected = row;
        if (press) {
          // The right button steps backwards, which shows on the course row; the other rows act
          // the same for either button.
          row_action(row, button == SDL_BUTTON_RIGHT ? -1 : 1);
          if (leave) return false;
        }
        break;
      }
    }
  } else if (page == Page::lan_list) {
    const int n = std::min(kLanRows, static_cast<int>(races().size()));
    for (int i = 0; i < n; ++i) {
      // draw_lan puts race i at 82 + 14 * i with its band starting 3 higher: race 0 covers 79 to
      // 92, race 1 covers 93 to 106.
      if (fy >= 79 + 14 * i && fy <= 92 + 14 * i) {
        lan_selected = i;
        if (press) return move(0, 0, true);
        break;
      }
    }
  }
  return std::nullopt;
}

std::optional<bool> OnlineScreen::handle(const SDL_Event& event) {
  // Alt+Q, F11 and Alt+Enter on every page, also while a field is typed in.
  if (take_program_key(event, presenter_) != ProgramKey::none) return std::nullopt;
  key_bytes_.clear();
  // The gamepad adds key bytes for what it makes of the event. They are worked off after the
  // switch, through the same move and back as the keyboard.
  gamepad_.handle_event(event, key_bytes_);
  std::optional<bool> result;
  bool asked_to_leave = false;
  switch (event.type) {
    case SDL_KEYDOWN: result = handle_key(event.key); break;
    case SDL_TEXTINPUT: handle_text(event.text.text, kMaxNameEdit); break;
    case SDL_MOUSEMOTION: {
      // A pointer that rests where it was when the screen opened selects nothing; a
      // click always counts.
      if (!mouse_moved) {
        int gx = 0;
        int gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        // The distance is the sum of both directions: 5 across and 3 down is 8 and counts as a
        // movement. After that the check is skipped for good.
        if (std::abs(gx - mouse_start_x_) + std::abs(gy - mouse_start_y_) < kMouseMoveThreshold) break;
        mouse_moved = true;
      }
      result = handle_pointer(event.motion.x, event.motion.y, false, 0);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      result = handle_pointer(event.button.x, event.button.y, true, event.button.button);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (event.cbutton.button == SDL_CONTROLLER_BUTTON_B) {
        if (back()) result = false;
      } else if (event.cbutton.button == SDL_CONTROLLER_BUTTON_A) {
        result = move(0, 0, true);
      }
      break;
    case SDL_DROPFILE: {
      const std::string text = event.drop.file != nullptr ? event.drop.file : "";
      // The prefix has 12 characters, so 13 asks for at least one after it. A dropped link doesn't
      // end a race that is being hosted.
      if (text.size() >= 13 && text.starts_with("zolta2026://") && !(page == Page::hosting && link)) {
        open_code_page(text);
        join();
      }
      break;
    }
    case SDL_QUIT: {
      // The quit event has been taken from the queue, so a new one is put back for the caller's
      // loop to find after this screen has closed.
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
      stop_text_input();
      return false;
    }
    default: break;
  }
  // The handlers above return either nothing or false, so a result here means leaving; true comes
  // from supervise alone.
  if (result || leave) asked_to_leave = true;
  for (const uint8_t byte : key_bytes_) {
    if (result && *result) break;
    switch (byte) {
      case kUpByte: result = move(-1, 0, false); break;
      case kDownByte: result = move(1, 0, false); break;
      case kLeftByte: result = move(0, -1, false); break;
      case kRightByte: result = move(0, 1, false); break;
      case kEnterByte: result = move(0, 0, true); break;
      case kEscByte:
        // Skipped once leaving has been decided, so that one event doesn't go back twice.
        if (!asked_to_leave && back()) result = false;
        break;
      default: break;
    }
    if (result || leave) asked_to_leave = true;
  }
  if (asked_to_leave) {
    stop_text_input();
    return false;
  }
  return std::nullopt;
}

std::optional<bool> OnlineScreen::step() {
  if (lan_search) lan_search->poll();
  if (std::optional<std::string> invite = take_forwarded_invite()) {
    SDL_RaiseWindow(presenter_.window.get());
    // A race with a connected friend isn't given up for an invite: the sender hears false and
    // opens a window of its own. In any other state the invite replaces what this screen was
    // doing.
    if (link && link->status().state == net::LinkState::connected) {
      answer_forwarded_invite(false);
    } else {
      answer_forwarded_invite(true);
      open_code_page(*invite);
      join();
    }
  }
  if (link) return supervise();
  return std::nullopt;
}

// Called on each pass while there is a link. It returns true once the session is filled and
// nothing otherwise; failures end in a message on this screen.
std::optional<bool> OnlineScreen::supervise() {
  const net::OnlineStatus status = link->status();
  if (page == Page::hosting) out_.strangers.update(status, ticks_ns());
  // Copies once per link, so the player's later copies aren't overwritten. The invite comes first;
  // the LAN code is used only when the internet route has failed or wasn't asked for, as an invite
  // may still follow until then.
  if (page == Page::hosting && !copied) {
    const std::string invite = link->invite_url();
    if (!invite.empty()) {
      set_clipboard(invite);
      copied = true;
    } else if (status.lan.state == net::RouteState::ready &&
               (status.internet.state == net::RouteState::failed || hosting_lan)) {
      set_clipboard(status.lan.code);
      copied = true;
    }
  }
  if (status.state != net::LinkState::connected) {
    connected_since_ns = 0;
    if (page == Page::join_code && failed_state(status.state)) {
      // The text has to be made before reset_link drops the attempt and unlocks the field. A
      // failed host keeps its link, so that the hosting page can go on showing the reason.
      message = state_text(status);
      reset_link();
    }
    return std::nullopt;
  }
  const uint64_t now = ticks_ns();
  if (connected_since_ns == 0) connected_since_ns = now;
  const bool hosting = page == Page::hosting;
  if (!intro) intro = std::make_unique<game::IntroLink>(*link, my_intro(settings_, hosting, map));
  intro->poll();
  // Over means that both intros are through, that the exchange failed, or that 30 seconds have
  // passed. All three go on to the setup below, and finish_session decides whether the session can
  // start.
  const bool over = (intro->state == game::IntroLink::kDone && intro->other) || !intro->error.empty() ||
                    now - connected_since_ns >= kIntroLimitNs;
  // When the intros take 0.2 seconds, the screen still waits until 0.8 have passed since
  // connecting.
  if (!over || now - connected_since_ns < kShowConnectedNs) return std::nullopt;
  std::optional<game::TwoPlayerSetup> setup;
  // The host's own settings decide the race, and the guest reads them from the link. This has to
  // come before the link is moved into finish_session.
  if (hosting) {
    setup = own_setup(settings_);
  } else {
    setup = guest_setup(*link);
  }
  bool finished = false;
  if (setup) {
    finished = finish_session(out_, std::move(link), std::move(intro), hosting, *setup, map, settings_.map);
    if (finished) {
      stop_text_input();
      return true;
    }
  }
  // Reached without a readable setup or when the session couldn't be finished; the message tells
  // the two apart. A guest stays on the code page to try again, and a host returns to the menu,
  // since the hosting page has no link left to show.
  reset_link();
  message = setup ? kNoIntro : kOtherSetup;
  if (hosting) page = Page::menu;
  return std::nullopt;
}

// Returns true when out holds a session to play and false when the player left or asked to quit.
bool run_online(Presenter& presenter, Gamepad& gamepad, Settings& settings, const GameDir& game,
                const std::filesystem::path& maps_folder, OnlineSession& out, std::string_view invite) {
  OnlineScreen screen(presenter, gamepad, settings, game, maps_folder, out);
  screen.start(invite);
  Canvas canvas;
  FramePacer pacer(display_refresh_ns(presenter.window.get()));
  pacer.looking = true;  // the link's state comes from its own threads
  const FrameTally tally("Online screen", pacer);
  // Before the first event, because handle_pointer needs width_ and height_ and drawing needs
  // cols.
  screen.layout(canvas);
  while (true) {
    SDL_Event event;
    for (bool first = true; paced_event(pacer, presenter, event, kLinkWaitNs, first); first = false) {
      if (first) screen.layout(canvas);  // laid out only for what needs it: most passes only look at the link
      const std::optional<bool> result = screen.handle(event);
      // SDL leaves the dropped string to the receiver. handle works on its own copy, and the
      // release comes before the return so that leaving on this event doesn't skip it.
      if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
      if (result) return *result;
    }
    // Runs on every pass, with or without events, because the link and forwarded invites change
    // without one.
    if (const std::optional<bool> result = screen.step()) return *result;
    show_when_due(pacer, presenter, canvas, [&screen](Canvas& c) {
      screen.layout(c);
      screen.draw(c);
    });
  }
}

}  // namespace zolta::ui
