// The factories of the Macintosh screens' handlers (dashboard and course map), which
// load their pictures once when the art is loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/art_files.h"
#include "graphics/screen_handler.h"

namespace zolta::graphics {

// The course chosen in the game: the 16-bit word at linear 321B0h (224A:FD10) when it
// is 1 to 4, else 0; 0 without memory.
inline constexpr uint32_t kCourseAddress = 0x321B0;
int read_map_course(const uint8_t* memory);

// Each returns null when a picture it needs is missing (its warning appended).
std::unique_ptr<ScreenHandler> make_mac_dash(const ArtFiles& files, std::vector<std::string>& warnings);
std::unique_ptr<ScreenHandler> make_mac_map(const ArtFiles& files, std::vector<std::string>& warnings);

}  // namespace zolta::graphics
