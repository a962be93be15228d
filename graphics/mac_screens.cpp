#include "graphics/mac_screens.h"

namespace zolta::graphics {

// The Macintosh dashboard and course map are shown as their plain pictures until
// their handlers exist.
std::unique_ptr<ScreenHandler> make_mac_dash(const ArtFiles&, std::vector<std::string>&) { return nullptr; }

std::unique_ptr<ScreenHandler> make_mac_map(const ArtFiles&, std::vector<std::string>&) { return nullptr; }

}  // namespace zolta::graphics
