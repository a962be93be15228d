// The in-game key sheet: every key of the race in two columns on a panel in the middle
// of an overlay canvas, whose key colour the presenter leaves transparent.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "platform/canvas.h"

namespace zolta::ui {

// A key and what it does; an empty key makes the action a heading, both empty a blank line.
struct KeyRow {
  std::string_view key;
  std::string_view action;
};

inline constexpr std::array<KeyRow, 20> kLeft = {{
    {"", "Driving"},
    {"Up  I", "Gas"},
    {"Down  Space", "Brake"},
    {"Left  J", "Steer left"},
    {"Right  L", "Steer right"},
    {"U  O", "Gas and steer"},
    {"N  ,", "Brake and steer"},
    {"K", "Straighten up"},
    {"A", "Automatic gears"},
    {"1-6  0", "Gear, neutral"},
    {"-  =", "Shift down, up"},
    {"R", "Reverse"},
    {"C", "Cruise control"},
    {"X", "Horn"},
    {"", ""},
    {"", "Race"},
    {"P", "Pause"},
    {"Esc", "Menu, quit race"},
    {"S", "Sound on, off"},
    {"E", "Engine noise"},
}};

inline constexpr std::array<KeyRow, 19> kRight = {{
    {"", "View"},
    {"F1  F3", "Look left, right"},
    {"F2", "Look ahead"},
    {"F4  Keypad+", "Helicopter"},
    {"F5", "Full-screen view"},
    {"F6", "Rear-view mirror"},
    {"F7  F8", "Camera up, down"},
    {"F9  F10", "Tilt up, down"},
    {"H", "Map"},
    {"D", "Damage display"},
    {"W", "Building windows"},
    {"B", "Buildings"},
    {"", ""},
    {"", "ZOLTA! 2026"},
    {"Ctrl+H", "These keys"},
    {"Tab", "2P: tag, arrow"},
    {"Alt+Q", "Quit to desktop"},
    {"F11", "Full screen"},
    {"Alt+Enter", "Full screen"},
}};

// The race takes keys by their position; the tables name them by the US legends. A
// layout's label of the key at a US legend's position ("Q" for "A" on a French keyboard).
using KeyLabel = std::function<std::string(std::string_view legend)>;

// A table's key text with each key that goes by position (a single character, or each end
// of a range such as "1-6") named by `label`; named keys ("Up", "F4", "Keypad+") and the
// program's chords by letter ("Ctrl+H", "Alt+Q") stay as they are.
std::string layout_key_text(std::string_view keys, const KeyLabel& label);

// Both columns' key texts as the player's layout labels them.
struct KeySheetKeys {
  std::array<std::string, kLeft.size()> left;
  std::array<std::string, kRight.size()> right;
};
KeySheetKeys key_sheet_keys(const KeyLabel& label);

// The colour of the canvas that the overlay leaves transparent.
inline constexpr uint32_t kKeySheetKey = 0xFF00FF;

// The canvas scale over an output of width x height pixels: 2 or more from 1024 x 644
// on, else 1; with the link's notice above the panel, from 1024 x 720 on.
int key_sheet_scale(int width, int height, bool notice = false);

// Resets the canvas for an output of width x height pixels (at key_sheet_scale) and
// draws the 488 x 298 panel; paused chooses the footer, and with `notice` the panel
// leaves the top of the canvas to the link's notice. `keys` names the keys (the tables'
// US legends when null).
void draw_key_sheet(Canvas& canvas, int width, int height, bool paused, bool notice = false,
                    const KeySheetKeys* keys = nullptr, bool pad = false);

}  // namespace zolta::ui
