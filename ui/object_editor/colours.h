// The colours of the object editor's 2D interface: the bars, panels, menus, buttons and
// their text, shared by everything that draws over the views.
#pragma once

#include <cstdint>

namespace zolta::ui::editor_colours {

constexpr uint32_t kPanel = 0x161C30;
constexpr uint32_t kBar = 0x1D2440;
constexpr uint32_t kRule = 0x2E3A5C;
constexpr uint32_t kOpen = 0x28345A;
constexpr uint32_t kHover = 0x34406A;
constexpr uint32_t kButton = 0x232C4A;
constexpr uint32_t kAccent = 0xFFC23C;
constexpr uint32_t kText = 0xD6DAE4;
constexpr uint32_t kBright = 0xEEF0F4;
constexpr uint32_t kDim = 0x7C8396;
constexpr uint32_t kHeading = 0xC5CAD6;
constexpr uint32_t kDisabled = 0x5D6475;
constexpr uint32_t kWarning = 0xFF6464;

}  // namespace zolta::ui::editor_colours
