// The link's notice in the race picture: a panel in the middle of the race's overlay
// canvas, near the top of the game's picture, over the game (and over the key sheet
// when it is open), in a window or in full screen alike.
#pragma once

#include <string_view>

#include "platform/canvas.h"

namespace zolta::ui {

// Resets the canvas for an output of width x height pixels as the key sheet does (same
// scale, see-through background), so that the notice keeps its place when the sheet opens.
void start_race_overlay(Canvas& canvas, int width, int height);

// The canvas row for the notice's top over an output of width x height pixels: 15% down
// the 4:3 picture, below the other player's arrow and the name tags' banner; 8 when the
// key sheet is open (over its panel's top when the output is small).
int race_notice_top(const Canvas& canvas, int width, int height, bool key_sheet);

// Draws the headline, and the detail under it when there is one, each cut to the
// canvas's width, on a panel whose top is at canvas row `top`.
void draw_race_notice(Canvas& canvas, int top, std::string_view headline, std::string_view detail);

}  // namespace zolta::ui
