// The factories of the Macintosh screens' handlers (dashboard and course map), which
// load their pictures once when the art is loaded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/art_files.h"
#include "graphics/screen_handler.h"

namespace zolta::graphics {

// Each returns null when a picture it needs is missing (its warning appended).
std::unique_ptr<ScreenHandler> make_mac_dash(const ArtFiles& files, std::vector<std::string>& warnings);
std::unique_ptr<ScreenHandler> make_mac_map(const ArtFiles& files, std::vector<std::string>& warnings);

}  // namespace zolta::graphics
