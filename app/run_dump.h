// --dump-frame: the game's title picture written as a 640x200 BMP file, without
// starting the platform's video.
#pragma once

#include "app/options.h"

namespace zolta {

// 0 when written; 1 when no game folder was found (its text logged as an error).
// Throws for unreadable or damaged files.
int dump_title_frame(const Options& options);

}  // namespace zolta
