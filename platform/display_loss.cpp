// The keepers' registry and the Xlib handler that calls them.
#include "platform/display_loss.h"

#include <dlfcn.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <SDL.h>

namespace zolta {
namespace {

struct XDisplayHandle;  // Xlib's Display, never looked into
using IoErrorHandler = int (*)(XDisplayHandle*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);

// Xlib's handler takes no pointer of ours, so the keepers are the process's: a list that
// only the window's thread changes and the handler, on that thread, reads.
struct Keepers {
  std::vector<const std::function<void()>*> list;
  IoErrorHandler before = nullptr;
  bool installed = false;
  bool running = false;
};

Keepers& keepers() {
  static Keepers registry;
  return registry;
}

int on_display_lost(XDisplayHandle* display) {
  Keepers& k = keepers();
  if (!k.running) {  // a keeper that touches the display again doesn't start them over
    k.running = true;
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "The display went away: keeping what would be lost.");
    const std::vector<const std::function<void()>*> list = k.list;
    for (auto it = list.rbegin(); it != list.rend(); ++it) (**it)();
  }
  return k.before != nullptr ? k.before(display) : 0;
}

}  // namespace

KeepOnDisplayLoss::KeepOnDisplayLoss(std::function<void()> keep) : keep_(std::move(keep)) {
  keepers().list.push_back(&keep_);
}

KeepOnDisplayLoss::~KeepOnDisplayLoss() {
  std::vector<const std::function<void()>*>& list = keepers().list;
  list.erase(std::remove(list.begin(), list.end(), &keep_), list.end());
}

void keep_on_display_loss() {
  Keepers& k = keepers();
  if (k.installed) return;
  // The X library the video loaded, if it did: this program doesn't link it itself.
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  const auto set = reinterpret_cast<SetIoErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
  if (set != nullptr) {
    k.before = set(on_display_lost);
    k.installed = true;
  }
  ::dlclose(xlib);  // still loaded by the video
}

}  // namespace zolta
