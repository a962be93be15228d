// The smallest window that every screen of the game fits in whole: the launch menu, the
// online race screens, both editors and the race with its key sheet.
#pragma once

namespace zolta::ui {

inline constexpr int kMinimumWindowWidth = 640;
inline constexpr int kMinimumWindowHeight = 400;

}  // namespace zolta::ui
