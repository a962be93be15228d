#include "graphics/mac_screens.h"

namespace zolta::graphics {

// The Macintosh dashboard and course map are shown as their plain pictures until
// their handlers exist.
int read_map_course(const uint8_t* memory) {
  if (memory == nullptr) return 0;
  const int course = memory[kCourseAddress] | memory[kCourseAddress + 1] << 8;
  return course >= 1 && course <= 4 ? course : 0;
}

std::unique_ptr<ScreenHandler> make_mac_dash(const ArtFiles&, std::vector<std::string>&) { return nullptr; }

std::unique_ptr<ScreenHandler> make_mac_map(const ArtFiles&, std::vector<std::string>&) { return nullptr; }

}  // namespace zolta::graphics
