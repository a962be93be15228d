/*
 * Logs first, so the message is already recorded while the modal box waits for the user.
 */
#include "platform/report_error.h"

#include <SDL.h>

namespace zolta {

void report_error(const std::string& message, bool show_box) {
  SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "%s", message.c_str());
  if (show_box) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "ZOLTA! 2026", message.c_str(), nullptr);
}

}  // namespace zolta
