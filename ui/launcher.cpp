/*
 * Runs the start menu until the player starts a race, goes online or quits, and returns that
 * choice. Each turn of run_launcher's loop takes answers that came from outside the window, lays
 * out the rows for the present window size, passes waiting events to handle, and draws. The layout
 * has to come before both the events and the drawing, since they find rows through row_y.
 * Keyboard, mouse and gamepad end in the same few actions on a row, and an empty optional from
 * them means that the menu stays open. The folder dialog and the typed path share one folder pick,
 * which take_answers reads under its mutex.
 */
#include "ui/launcher.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/gamepad.h"
#include "platform/key_chords.h"
#include "platform/paced_screen.h"
#include "platform/presenter.h"
#include "assets/paths.h"
#include "assets/printable.h"
#include "ui/folder_dialog.h"
#include "ui/folder_steps.h"
#include "ui/map_editor.h"
#include "ui/object_editor/editor.h"
#include "ui/online/invite_forwarding.h"
#include "ui/online/online_screen.h"
#include "ui/text_fit.h"
#include "ui/window_size.h"
#include "zolta_version.h"

namespace zolta::ui {
namespace {

constexpr uint32_t kBackground = 0x0E1324;
constexpr uint32_t kSeparator = 0x2E3A5C;
constexpr uint32_t kHighlight = 0xFFC23C;
constexpr uint32_t kLabel = 0xC5CAD6;
constexpr uint32_t kValue = 0xEEF0F4;
constexpr uint32_t kHelp = 0xD6DAE4;
constexpr uint32_t kHint = 0x7C8396;
constexpr uint32_t kWarning = 0xFF6464;
constexpr uint32_t kFound = 0x62D96B;
constexpr uint32_t kCaution = 0xFFA64D;  // found, but not as it should be
constexpr uint32_t kCredit = 0xB9BECB;
constexpr uint32_t kSelectedBar = 0x28345A;
constexpr uint32_t kAbsent = 0x5D6475;
constexpr uint64_t kAnswerWaitNs = 100'000'000;  // how soon a folder picked or an invite is seen

constexpr const char* kChooseFolderFirst = "Choose the game folder first.";
constexpr const char* kNoOnline = "This copy of ZOLTA! 2026 was built without online play.";
constexpr const char* kInviteWaits = "Your friend's invite waits: choose the game folder to join the race.";
constexpr const char* kTypePath = "Type the game folder's path: Enter takes it, Esc drops it.";
constexpr const char* kTypePathPad =
    "With the gamepad: Up and Down go through the folders beside this one, Right goes into its first "
    "folder and Left up to the one it is in; A or Start takes the path, B or Back drops it.";

// Set-1 make codes that the gamepad translator gives for its menu buttons.
constexpr uint8_t kEscByte = 1;
constexpr uint8_t kEnterByte = 28;
constexpr uint8_t kUpByte = 72;
constexpr uint8_t kDownByte = 80;
constexpr uint8_t kLeftByte = 75;
constexpr uint8_t kRightByte = 77;

// change ignores a row outside this range, so Left and Right do nothing on the folder row or the
// buttons.
bool is_setting_row(int row) { return row >= 1 && row <= kLastSettingRow; }

// The version's folder relative to the DOS folder's parent, when that gives a path.
std::string shown_folder(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& dos) {
  if (dos) {
    std::error_code error;
    // With the DOS files in /games/zolta, a version in /games/pc98 shows as "pc98" and the DOS
    // folder itself as "zolta". Folders on different Windows drives have no relative path; the
    // result is then empty and the full path is shown.
    const std::filesystem::path relative = std::filesystem::relative(folder, dos->parent_path(), error);
    if (!error && !relative.empty()) return shown_path(relative);
  }
  return shown_path(folder);
}

}  // namespace

// The search's own message goes first. Otherwise the missing files are named, at most three of
// them: four missing files A, B, C and D give "(missing A, B, C, ...).", and an empty list gives
// the plain "not found" text.
std::string describe_problem(const GameDirSearch& search) {
  if (!search.problem.empty()) return search.problem;
  if (search.missing.empty()) return "Game files not found. Choose the folder with your DOS ZOLTA! files.";
  std::string text = "Not all ZOLTA! files are there (missing ";
  for (size_t i = 0; i < search.missing.size() && i < 3; ++i) {
    if (i > 0) text += ", ";
    text += search.missing[i];
  }
  if (search.missing.size() > 3) text += ", ...";
  return text + ").";
}

LauncherScreen::LauncherScreen(Presenter& presenter, Gamepad& gamepad, Settings& settings,
                               std::optional<GameDir>& game, GameDirSearch& search, OnlineSession* session,
                               std::filesystem::path maps_folder, std::filesystem::path objects_folder)
    : presenter_(presenter),
      gamepad_(gamepad),
      settings_(settings),
      game_(game),
      search_(search),
      session_(session),
      maps_folder_(std::move(maps_folder)),
      objects_folder_(std::move(objects_folder)) {
  selected = game_ ? kPlayRow : kGameFolderRow;
  if (!game_) problem = describe_problem(search_);
  if (game_) release_ = dos_release(*game_);
  // The pointer's place on the screen when the menu opens; handle measures from here before it
  // lets mouse motion select a row.
  SDL_GetGlobalMouseState(&mouse_start_x_, &mouse_start_y_);
}

std::optional<int> LauncherScreen::take_answers() {
  // The invite given at the start stays here until there is a game folder. It is moved out before
  // the online screen runs, so coming back from that screen doesn't open it again. session_ needs
  // no test because run_launcher sets the invite only when there is a session.
  if (invite && game_) {
    const std::string link = *std::exchange(invite, std::nullopt);
    if (run_online(presenter_, gamepad_, settings_, *game_, maps_folder_, *session_, link)) return kLaunchOnline;
  }
  // An invite handed over while the menu is open. The local name hides the member, so this one
  // isn't kept: without a game folder or online play it is answered with false and dropped.
  if (std::optional<std::string> invite = take_forwarded_invite()) {
    SDL_RaiseWindow(presenter_.window.get());
    const bool used = game_ && session_ != nullptr && online_available();
    // The answer goes out before run_online, which keeps control until the player leaves the
    // online screen.
    answer_forwarded_invite(used);
    if (used && run_online(presenter_, gamepad_, settings_, *game_, maps_folder_, *session_, *invite)) {
      return kLaunchOnline;
    }
  }
  FolderPick& pick = folder_pick();
  // The lock is taken after the online calls above, so the pick isn't held while another screen
  // runs.
  const std::lock_guard lock(pick.mutex);
  if (!pick.done) return std::nullopt;
  // Clearing `done` makes one pick count once; without it the same folder would be searched again
  // on the next turn of the loop.
  pick.done = false;
  GameDirSearch found = find_game_dir(whole_path(pick.picked));
  if (found.dir) {
    // The game is taken out of `found` before the rest of the search moves to search_. An invite
    // still waiting is then opened by the next call, which finds game_ set.
    game_ = std::exchange(found.dir, std::nullopt);
    search_ = std::move(found);
    settings_.game_folder = path_to_utf8(game_->path);
    release_ = dos_release(*game_);
    problem.clear();
    selected = kPlayRow;
  } else {
    // A failed pick changes the message and nothing else: the former game folder, its versions and
    // the setting stay in use.
    problem = describe_problem(found);
  }
  return std::nullopt;
}

void LauncherScreen::layout(Canvas& canvas) {
  int w = 0;
  int h = 0;
  presenter_.output_size(w, h);
  // Never smaller than the smallest window, where every row and its help fit.
  const int scale = std::max(1, std::min(h / kMinimumWindowHeight, w / kMinimumWindowWidth));
  canvas.reset(std::max(1, w / scale), std::max(1, h / scale), scale, kBackground);
  width_ = canvas.width;
  height_ = canvas.height;
  lines_ = height_ > 397 ? 3 : 1;
  // A short canvas brings the rows up under the title and the help up to its line, so
  // that three lines of help end above the key line.
  top_ = height_ > 375 ? 56 : 40;
  help_gap_ = height_ > 375 ? 10 : 8;
  // Room for the rows: what is left below the title once the status lines and 66 pixels for the
  // help and the key line are taken off.
  const int space = height_ - top_ - 11 * lines_ - 66;
  // The way from top_ to the status line is 26 row heights: 22 and a half down to the Play row,
  // then three and a half more. A canvas 480 high leaves 480 - 56 - 33 - 66 = 325, and 325 / 26
  // gives rows of 12. The least is 9, one more than the 8-pixel text, and the most is 14.
  row_h_ = space < 9 * 26 ? 9 : std::min(space / 26, 14);
}

int LauncherScreen::row_y(int row) const {
  if (row < kPlayRow) return top_ + row * row_h_;
  // The buttons keep this fixed place, half a row below the 22 row heights set aside for the rows
  // above them.
  const int buttons = top_ + 22 * row_h_ + row_h_ / 2;
  return buttons + (row - kPlayRow) * row_h_;
}

int LauncherScreen::row_at(int fy) const {
  for (int row = 0; row < kRowCount; ++row) {
    // The same band that draw fills for the selected row, so the bar and the clickable area agree.
    // At a row height of 12 it starts 2 pixels above the text. A point between the bands or
    // outside them gives -1.
    const int band = row_y(row) - (row_h_ - 8) / 2;
    if (fy >= band && fy < band + row_h_) return row;
  }
  return -1;
}

bool LauncherScreen::pointer_row(int32_t x, int32_t y, int& row) const {
  int fx = 0;
  int fy = 0;
  // A point that doesn't map to the frame leaves `row` as it was. For the others the height alone
  // decides, so the full width of a row can be clicked.
  if (!presenter_.window_to_frame(static_cast<float>(x), static_cast<float>(y), fx, fy)) return false;
  row = row_at(fy);
  return row >= 0;
}

void LauncherScreen::need_game_folder() {
  problem = kChooseFolderFirst;
  selected = kGameFolderRow;
}

std::optional<int> LauncherScreen::escape() {
  // The first Esc goes to the Quit row and a second one there quits, so a single stray press
  // doesn't close the menu.
  if (selected == kQuitRow) return kLaunchQuit;
  selected = kQuitRow;
  return std::nullopt;
}

void LauncherScreen::change(int row, int d) {
  if (!is_setting_row(row)) return;
  // The new notice replaces the last one, also when it is empty, so a message about an earlier
  // change doesn't linger.
  notice = change_value(row, d, settings_, maps_folder_, objects_folder_);
  if (!notice.empty()) SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", notice.c_str());
  // These two settings take effect on the menu's own window at once.
  if (row == kDisplayRow) presenter_.set_fullscreen(settings_.fullscreen);
  if (row == kScalingRow) presenter_.smooth = settings_.scaling != 0;
}

// `d` is 1 for Enter, Space, the pad's A and a click, and -1 for a right click. On the rows with
// their own action other than the map and objects rows it makes no difference.
std::optional<int> LauncherScreen::activate(int row, int d) {
  notice.clear();
  switch (row) {
    case kGameFolderRow: {
      FolderPick& pick = folder_pick();
      {
        const std::lock_guard lock(pick.mutex);
        // One pick at a time: while a dialog or a typed path is open, activating the row again
        // does nothing. The inner block ends the lock before the dialog is opened.
        if (pick.open) return std::nullopt;
        pick.open = true;
      }
      if (folder_dialog_available()) {
        open_folder_dialog(pick, game_ ? path_to_utf8(game_->path) : std::string());
      } else {
        // Without a folder dialog the path is typed into the row, starting from the present
        // folder. finish_typing later reports it through the same function as a pick.
        typing = true;
        typed = game_ ? path_to_utf8(game_->path) : std::string();
        SDL_StartTextInput();
      }
      return std::nullopt;
    }
    case kMapRow:
    case kObjectsRow:
      // A right click falls through to change and steps the value back; the other ways open the
      // editor, whose result becomes the setting. With no folder for maps or objects, nothing
      // opens.
      if (d < 1) break;
      if (!game_) {
        need_game_folder();
      } else if (row == kMapRow && !maps_folder_.empty()) {
        settings_.map = run_map_editor(presenter_, gamepad_, *game_, maps_folder_, settings_.map);
      } else if (row == kObjectsRow && !objects_folder_.empty()) {
        settings_.objects = run_object_editor(presenter_, gamepad_, *game_, objects_folder_, settings_.objects, nullptr);
      }
      return std::nullopt;
    case kPlayRow:
      if (game_) return kLaunchPlay;
      need_game_folder();
      return std::nullopt;
    case kOnlineRow:
      if (!game_) {
        need_game_folder();
      } else if (session_ != nullptr && online_available()) {
        if (run_online(presenter_, gamepad_, settings_, *game_, maps_folder_, *session_, std::string())) {
          return kLaunchOnline;
        }
      } else {
        problem = kNoOnline;
      }
      return std::nullopt;
    case kQuitRow: return kLaunchQuit;
    default: break;
  }
  // Activating an ordinary setting steps its value, forward for Enter and back for a right click.
  change(row, d);
  return std::nullopt;
}

// The typed path takes every key and text event while it is open.
std::optional<int> LauncherScreen::handle_typing(const SDL_Event& event, bool& taken) {
  taken = true;
  if (event.type == SDL_TEXTINPUT) {
    typed += event.text.text;
    return std::nullopt;
  }
  if (event.type == SDL_KEYUP) return std::nullopt;
  // Mouse and other events are handed back as not taken, so rows can still be clicked while a path
  // is open.
  if (event.type != SDL_KEYDOWN) {
    taken = false;
    return std::nullopt;
  }
  const SDL_Scancode code = event.key.keysym.scancode;
  const bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
  if (code == SDL_SCANCODE_BACKSPACE) {
    // One UTF-8 character back.
    while (!typed.empty() && (static_cast<unsigned char>(typed.back()) & 0xC0) == 0x80) typed.pop_back();
    // The loop above drops the trailing bytes of the form 10xxxxxx, and this drops the lead byte
    // or a plain ASCII character. For "é", bytes C3 A9, the loop removes A9 and this line C3.
    if (!typed.empty()) typed.pop_back();
  } else if ((enter || code == SDL_SCANCODE_ESCAPE) && event.key.repeat == 0) {
    finish_typing(enter);
  }
  return std::nullopt;
}

void LauncherScreen::finish_typing(bool take) {
  typing = false;
  SDL_StopTextInput();
  // The list points into `typed`, so the text may be cleared only after the call. A null list
  // reports that nothing was picked, and an empty path counts as that too.
  const char* const list[] = {typed.c_str(), nullptr};
  on_folder_picked(&folder_pick(), take && !typed.empty() ? list : nullptr, 0);
  typed.clear();
}

// A pad can't type: it walks the folders from the typed path, takes it or drops it.
void LauncherScreen::handle_typing_pad(const SDL_Event& event) {
  // A and B are read as buttons here; the directions, Start and Back come as key bytes, which
  // handle has to fill in for this event beforehand.
  const SDL_GameControllerButton button = gamepad_.pressed(event);
  if (button == SDL_CONTROLLER_BUTTON_A) return finish_typing(true);
  if (button == SDL_CONTROLLER_BUTTON_B) return finish_typing(false);
  for (const uint8_t byte : key_bytes_) {
    // Once a byte has ended the typing, later ones must not walk or report the cleared path.
    if (!typing) return;
    switch (byte) {
      case kEnterByte: finish_typing(true); break;
      case kEscByte: finish_typing(false); break;
      case kUpByte: typed = step_folder(typed, FolderStep::previous); break;
      case kDownByte: typed = step_folder(typed, FolderStep::next); break;
      case kRightByte: typed = step_folder(typed, FolderStep::into); break;
      case kLeftByte: typed = step_folder(typed, FolderStep::out); break;
      default: break;
    }
  }
}

std::optional<int> LauncherScreen::handle_key(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  const bool repeat = key.repeat != 0;
  const bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
  switch (code) {
    case SDL_SCANCODE_TAB:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_2: select_next(1); return std::nullopt;
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_KP_8: select_next(-1); return std::nullopt;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_KP_4: change(selected, -1); return std::nullopt;
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_KP_6: change(selected, 1); return std::nullopt;
    default: break;
  }
  // The keys above may repeat while held, to run through rows and values. Those below act on a
  // fresh press only, so a held Enter doesn't activate a row over and over.
  if (repeat) return std::nullopt;
  if (enter || code == SDL_SCANCODE_SPACE) return activate(selected, 1);
  if (code == SDL_SCANCODE_ESCAPE) return escape();
  return std::nullopt;
}

std::optional<int> LauncherScreen::handle(const SDL_Event& event) {
  if (event.type == SDL_QUIT) return kLaunchQuit;
  // Alt+Q, F11 and Alt+Enter, also while a path is typed; the display row follows.
  if (take_program_key(event, presenter_) != ProgramKey::none) {
    settings_.fullscreen = presenter_.fullscreen();
    return std::nullopt;
  }
  // The bytes belong to one event; left-over ones would repeat the last pad action.
  key_bytes_.clear();
  gamepad_.handle_event(event, key_bytes_);

  std::optional<int> result;
  bool taken = false;
  if (typing) {
    handle_typing_pad(event);
    // A pad press ends here even if it closed the path. Going on would let the same A press
    // activate the selected row and open the path again.
    if (event.type == SDL_CONTROLLERBUTTONDOWN || !typing) return std::nullopt;
    result = handle_typing(event, taken);
  }
  if (!taken) {
    switch (event.type) {
      case SDL_KEYDOWN: result = handle_key(event.key); break;
      case SDL_MOUSEMOTION: {
        if (!mouse_moved_) {
          int gx = 0;
          int gy = 0;
          SDL_GetGlobalMouseState(&gx, &gy);
          // A menu that opens under a resting pointer keeps its selection until the pointer has
          // moved 8 pixels, across and down added: 5 and 2 are ignored, 5 and 3 count. Screen
          // coordinates are used, so a window that moves under a still pointer doesn't count as
          // motion.
          if (std::abs(gx - mouse_start_x_) + std::abs(gy - mouse_start_y_) < 8) break;
          mouse_moved_ = true;
        }
        int row = 0;
        if (pointer_row(event.motion.x, event.motion.y, row)) selected = row;
        break;
      }
      case SDL_MOUSEBUTTONDOWN: {
        int row = 0;
        // A click needs no such distance: it selects and activates the row under it straight away.
        if (!pointer_row(event.button.x, event.button.y, row)) break;
        selected = row;
        result = activate(row, event.button.button == SDL_BUTTON_RIGHT ? -1 : 1);
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
        if (event.cbutton.button == SDL_CONTROLLER_BUTTON_A) result = activate(selected, 1);
        break;
      case SDL_DROPFILE: {
        const std::string text = event.drop.file != nullptr ? event.drop.file : "";
        // An invite link arrives as a dropped file. The scheme is 12 characters long, so a link
        // with nothing after it is ignored; other dropped files are too.
        if (text.size() > 12 && text.starts_with("zolta2026://") && game_ && session_ != nullptr &&
            online_available() && run_online(presenter_, gamepad_, settings_, *game_, maps_folder_, *session_, text)) {
          result = kLaunchOnline;
        }
        break;
      }
      default: break;
    }
  }
  // SDL leaves the dropped text to the program to free. The link was copied into a string above,
  // so nothing uses it after this.
  if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
  if (typing) return result;  // the pad's menu keys walked the typed path
  for (const uint8_t byte : key_bytes_) {
    // The first result ends the loop, so a later byte can't replace a launch or quit already
    // chosen.
    if (result) break;
    switch (byte) {
      case kEscByte: result = escape(); break;
      case kEnterByte: result = activate(selected, 1); break;
      case kUpByte: select_next(-1); break;
      case kDownByte: select_next(1); break;
      case kLeftByte: change(selected, -1); break;
      case kRightByte: change(selected, 1); break;
      default: break;
    }
  }
  return result;
}

void LauncherScreen::draw(Canvas& canvas) const {
  const int w = canvas.width;
  canvas.text(16, 12, "ZOLTA!", kHighlight, 3, true);
  canvas.text(16 + 176, 14, "Orrin Softworks, 1989", kCredit, 1, false);
  canvas.text(16 + 176, 26, std::string("ZOLTA! 2026 version ") + kVersion, kCredit, 1, false);

  Extras extras;
  extras.pc98 = search_.versions.pc98.has_value();
  extras.mac = search_.versions.mac.has_value();
  extras.depth_on = presenter_.depth_pass_available() ? "On" : "On - not available here";
  // Values start at 176, after the 160-pixel label column, and run to 16 pixels from the right
  // edge. A canvas 640 wide has 448 / 8 = 56 columns.
  const int columns = (w - 32 - 160) / 8;
  for (int row = 0; row < kRowCount; ++row) {
    const int y = row_y(row);
    const bool chosen = row == selected;
    if (chosen) canvas.fill_rect(6, y - (row_h_ - 8) / 2, w - 12, row_h_, kSelectedBar);
    if (row >= kPlayRow) {
      canvas.text(16, y, (chosen ? "> " : "  ") + std::string(row_label(row)), chosen ? kHighlight : kValue, 1,
                  false);
      continue;
    }
    canvas.text(16, y, row_label(row), chosen ? kHighlight : kLabel, 1, false);
    std::string text = row == kGameFolderRow && typing ? typed + "_" : value(row, settings_, search_, extras);
    // Four columns are kept for the "< " and " >" around a value. The test keeps the width at 1 or
    // more, as a negative number would turn into a huge size_t.
    if (columns >= 5) {
      // A path or a name shows its end; the other values are words, which keep their start.
      const size_t n = static_cast<size_t>(columns - 4);
      // Without DOS files the folder row shows words, not a path, unless one is being typed; the
      // words keep their start.
      const bool path = row == kGameFolderRow && (typing || search_.versions.dos);
      const bool name = path || row == kMapRow || row == kObjectsRow;
      text = name ? fit_left(std::move(text), n) : fit_right(std::move(text), n);
    }
    if (row != kGameFolderRow) text = "< " + text + " >";
    // The folder row isn't red while a path is typed, even with no game found yet.
    const bool warn = (row == kGameFolderRow && !game_ && !typing) || files_missing(row, settings_, extras);
    canvas.text(16 + 160, y, text, warn ? kWarning : kValue, 1, false);
  }
  draw_status(canvas);
}

void LauncherScreen::draw_status(Canvas& canvas) const {
  const int w = canvas.width;
  const int h = canvas.height;
  const int n = std::max(0, (w - 32) / 8);
  const int status_y = row_y(kPlayRow) + 3 * row_h_ + row_h_ / 2;
  // A notice is no problem with the game folder: it leaves the versions' lines be and
  // stands first in the help's place.
  const std::string& shown_problem = typing ? std::string(kTypePath) : problem;
  if (!shown_problem.empty()) {
    canvas.text(16, status_y, fit_right(shown_problem, static_cast<size_t>(n)), kWarning, 1, false);
  }
  if (lines_ == 1 && shown_problem.empty()) {
    // The DOS version first, in its own colour when it is not the release the program knows.
    const size_t columns = static_cast<size_t>(std::max(0, n - 11));
    std::string dos;
    if (game_) dos = "DOS (" + release_.note + ")";
    std::string list;
    const auto add = [&list](const char* name) { list += (list.empty() ? "" : ", ") + std::string(name); };
    if (search_.versions.pc98) add("PC-98");
    if (search_.versions.mac) add("Macintosh");
    canvas.text(16, status_y, "Versions", kLabel, 1, false);
    if (dos.empty() && list.empty()) {
      canvas.text(16 + 88, status_y, "none", kAbsent, 1, false);
    } else {
      dos = fit_right(std::move(dos), columns);
      const size_t dos_columns = dos.size();  // ASCII
      if (!dos.empty()) canvas.text(16 + 88, status_y, dos, release_.known ? kFound : kCaution, 1, false);
      if (!dos.empty() && !list.empty()) list = ", " + list;
      if (dos_columns < columns) {
        canvas.text(16 + 88 + 8 * static_cast<int>(dos_columns), status_y, fit_right(list, columns - dos_columns),
                    kFound, 1, false);
      }
    }
  } else if (lines_ == 3) {
    const std::optional<std::filesystem::path> dos =
        game_ ? std::optional<std::filesystem::path>(game_->path) : std::nullopt;
    struct Line {
      const char* label;
      const std::optional<std::filesystem::path>* folder;
      const std::string* brief;
    };
    const Line lines[] = {{"DOS", &dos, &release_.note},
                          {"PC-98", &search_.versions.pc98, &search_.versions.pc98_brief},
                          {"Macintosh", &search_.versions.mac, &search_.versions.mac_brief}};
    // A problem stands on the first status line, so the DOS line gives way to it and the other two
    // keep their places.
    for (int i = shown_problem.empty() ? 0 : 1; i < 3; ++i) {
      const Line& line = lines[i];
      const int y = status_y + 11 * i;
      canvas.text(16, y, line.label, kLabel, 1, false);
      if (!line.folder->has_value()) {
        canvas.text(16 + 88, y, "not found", kAbsent, 1, false);
        continue;
      }
      std::string text = shown_folder(**line.folder, dos);
      if (!line.brief->empty()) text += "  (" + *line.brief + ")";
      const bool caution = i == 0 && !release_.known;
      // fit_left keeps the end of the line, so a long path loses its start before the note in
      // brackets is touched.
      canvas.text(16 + 88, y, fit_left(text, static_cast<size_t>(std::max(0, n - 11))), caution ? kCaution : kFound, 1,
                  false);
    }
  }
  const int help_y = status_y + 11 * lines_;
  canvas.fill_rect(16, help_y + 2, w - 32, 1, kSeparator);
  // As many lines of help as there are above the key line, after the notice's.
  std::vector<std::pair<std::string, uint32_t>> help;
  if (!typing) {
    // The notice goes in ahead of the help, so when room runs out it is the end of the help that
    // is lost.
    for (std::string& line : wrap(notice, static_cast<size_t>(n))) help.emplace_back(std::move(line), kWarning);
  }
  const std::string help_line = typing && gamepad_.connected() ? kTypePathPad : help_text(selected, settings_);
  for (std::string& line : wrap(help_line, static_cast<size_t>(n))) help.emplace_back(std::move(line), kHelp);
  const int key_y = h - 14;
  for (size_t k = 0; k < help.size(); ++k) {
    const int y = help_y + help_gap_ + 12 * static_cast<int>(k);
    // A line that would touch the key line is left out with those after it. On a canvas 480 high
    // with rows of 12, the help starts at 411 and the key line at 466, so four lines fit.
    if (y + 8 >= key_y) break;
    canvas.text(16, y, help[k].first, help[k].second, 1, false);
  }
  canvas.text(16, h - 14, "Up/Down choose   Left/Right change   Enter select   Esc quit", kHint, 1, false);
}

int run_launcher(Presenter& presenter, Gamepad& gamepad, Settings& settings, std::optional<GameDir>& game,
                 GameDirSearch& search, OnlineSession* session, const std::filesystem::path& maps_folder,
                 const std::filesystem::path& objects_folder, const std::string& notice,
                 std::optional<std::string> invite) {
  LauncherScreen screen(presenter, gamepad, settings, game, search, session, maps_folder, objects_folder);
  screen.notice = notice;
  // This test is what lets take_answers use the session for the invite unchecked. Without a
  // session or online play the invite is dropped here.
  if (invite && session != nullptr && online_available()) {
    screen.invite = std::move(invite);
    // Replaces the constructor's message about the missing files, so the player learns why a
    // folder is needed now.
    if (!game) screen.problem = kInviteWaits;
  }
  Canvas canvas;
  FramePacer pacer(display_refresh_ns(presenter.window.get()));
  pacer.looking = true;  // answers come from other threads
  const FrameTally tally("Launch menu", pacer);
  while (true) {
    if (const std::optional<int> result = screen.take_answers()) return *result;
    screen.layout(canvas);
    SDL_Event event;
    // The wait ends after a tenth of a second even without input, so that take_answers is called
    // again soon.
    for (bool first = true; paced_event(pacer, presenter, event, kAnswerWaitNs, first); first = false) {
      if (const std::optional<int> result = screen.handle(event)) {
        if (screen.typing) {  // the typed path is dropped, so that a later menu may open one
          SDL_StopTextInput();
          on_folder_picked(&folder_pick(), nullptr, 0);
        }
        return *result;
      }
    }
    // Draws with the layout that the events of this turn were tested against, so a click and the
    // picture agree on where the rows are.
    show_when_due(pacer, presenter, canvas, [&screen](Canvas& c) { screen.draw(c); });
  }
}

}  // namespace zolta::ui
