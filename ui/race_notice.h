// The link's notice in the race picture: a panel at the top middle of the race's
// overlay canvas, over the game (and over the key sheet when it is open), in a window
// or in full screen alike.
#pragma once

#include <string_view>

#include "platform/canvas.h"

namespace zolta::ui {

// Resets the canvas for an output of width x height pixels as the key sheet does (same
// scale, see-through background), so that the notice keeps its place when the sheet opens.
void start_race_overlay(Canvas& canvas, int width, int height);

// Draws the headline, and the detail under it when there is one, each cut to the
// canvas's width, on a panel 8 units below the canvas's top.
void draw_race_notice(Canvas& canvas, std::string_view headline, std::string_view detail);

}  // namespace zolta::ui
