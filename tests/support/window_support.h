// Window tests: a presenter in a window on the test display (Xvfb with Mesa's
// software GL), and what the window showed read back from screenshots.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <SDL.h>

#include "platform/canvas.h"
#include "platform/presenter.h"
#include "support/display.h"
#include "support/log_capture.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace zolta::testing {

// A key press as SDL hands it to a screen, for feeding a screen's event handler.
inline SDL_Event key_event(SDL_Scancode code, uint16_t mod = 0, uint8_t repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  e.key.keysym.mod = mod;
  return e;
}

// A screenshot read back as 0xRRGGBB pixels.
class Shot {
 public:
  explicit Shot(const std::string& path) {
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    if (loaded == nullptr) return;
    surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
  }
  ~Shot() { SDL_FreeSurface(surface_); }
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;
  bool ok() const { return surface_ != nullptr; }
  int width() const { return surface_ ? surface_->w : 0; }
  int height() const { return surface_ ? surface_->h : 0; }
  uint32_t at(int x, int y) const {
    const auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }
  // The colour at (x, y) of the 320x200 game picture, shown in the 4:3 box centred in
  // the shot; x and y may name a point inside a game pixel (x + 0.5 is its centre).
  uint32_t picture_at(double x, double y) const {
    double w = width();
    double h = height();
    if (w * 3 > h * 4) w = h * 4 / 3;
    else h = w * 3 / 4;
    const double left = (width() - w) / 2;
    const double top = (height() - h) / 2;
    return at(static_cast<int>(left + x / 320 * w), static_cast<int>(top + y / 200 * h));
  }

 private:
  SDL_Surface* surface_ = nullptr;
};

// Whether `text` at canvas unit (x, y) is drawn in `colour` on a canvas of w x h units
// whose pixel (px, py) reads as `at(px, py)`: every pixel the font lights has that colour.
template <typename At>
bool text_drawn(int w, int h, int x, int y, std::string_view text, uint32_t colour, int size, bool bold, At&& at) {
  Canvas probe;
  probe.reset(w, h, 1, 0x000000);
  probe.text(x, y, text, 0xFFFFFF, size, bold);
  int lit = 0;
  for (int py = 0; py < h; ++py) {
    for (int px = 0; px < w; ++px) {
      if (probe.pixels[static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)] == 0) continue;
      ++lit;
      if (at(px, py) != colour) return false;
    }
  }
  return lit > 0;
}

// The same on a canvas.
inline bool text_at(const Canvas& canvas, int x, int y, std::string_view text, uint32_t colour, int size = 1,
                    bool bold = false) {
  return text_drawn(canvas.width, canvas.height, x, y, text, colour, size, bold, [&](int px, int py) {
    return canvas.pixels[static_cast<size_t>(py) * static_cast<size_t>(canvas.width) + static_cast<size_t>(px)];
  });
}

// The same in the screenshot of a window that shows a canvas at `scale` from its top-left
// corner (the launcher's, the editors' and the online screen's at 1280 x 960: scale 2).
inline bool text_at(const Shot& shot, int scale, int x, int y, std::string_view text, uint32_t colour, int size = 1,
                    bool bold = false) {
  if (!shot.ok() || scale < 1) return false;
  return text_drawn(shot.width() / scale, shot.height() / scale, x, y, text, colour, size, bold,
                    [&](int px, int py) { return shot.at(scale * px + scale / 2, scale * py + scale / 2); });
}

// How many of the shot's pixels are `colour`.
inline int count(const Shot& shot, uint32_t colour) {
  int n = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) n += shot.at(x, y) == colour;
  }
  return n;
}

// Whether two shots of one size differ in any pixel of rows [top, bottom).
inline bool rows_differ(const Shot& a, const Shot& b, int top, int bottom) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = std::max(top, 0); y < std::min(bottom, a.height()); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.at(x, y) != b.at(x, y)) return true;
    }
  }
  return false;
}

// The canvas row y at which `text` is drawn at x in `colour` in such a screenshot, or -1.
inline int text_row(const Shot& shot, int scale, int x, std::string_view text, uint32_t colour, int size = 1,
                    bool bold = false) {
  for (int y = 0; scale >= 1 && y < shot.height() / scale; ++y) {
    if (text_at(shot, scale, x, y, text, colour, size, bold)) return y;
  }
  return -1;
}

// A program's window on the test display found by its exact title (xdotool), and
// given the keyboard focus; empty when none appeared within `timeout_ms` (by default a
// bound of a hang only: a busy machine can take long to open a window).
inline std::string find_window(const std::string& title, int timeout_ms = kHangBound_ms) {
  // xdotool ends on an X error when a window it looks at goes away in the middle of its
  // search (any short-lived window of another client), and its message then stands where
  // the id would: only a line of digits is an id, and a failed search is asked again.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string id;
  while (id.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    std::string out;
    run_command({"xdotool", "search", "--sync", "--name", "^" + title + "$"}, &out, static_cast<int>(left.count()));
    std::istringstream lines(out);
    for (std::string line; id.empty() && std::getline(lines, line);) {
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) id = line;
    }
    if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  run_command({"xdotool", "windowfocus", "--sync", id}, nullptr, 10'000);
  return id;
}

// A window's size on the test display (xdotool); {0, 0} when it can't be read.
inline std::pair<int, int> window_size(const std::string& id) {
  std::string out;
  run_command({"xdotool", "getwindowgeometry", "--shell", id}, &out, 10'000);
  std::pair<int, int> size = {0, 0};
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("WIDTH=")) size.first = std::atoi(line.c_str() + 6);
    if (line.starts_with("HEIGHT=")) size.second = std::atoi(line.c_str() + 7);
  }
  return size;
}

// Makes the window w x h from outside, as a window manager that ignores the window's
// minimum size would (the test display has none), then waits up to `timeout_ms` for it
// to be at least min_w x min_h; the size it ended at.
inline std::pair<int, int> shrink_window(const std::string& id, int w, int h, int min_w, int min_h, int timeout_ms) {
  run_command({"xdotool", "windowsize", id, std::to_string(w), std::to_string(h)}, nullptr, 10'000);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::pair<int, int> size = window_size(id);
  while ((size.first < min_w || size.second < min_h) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    size = window_size(id);
  }
  return size;
}

// The smallest size the window asks its window manager for (xprop), "W by H"; empty
// when it names none.
inline std::string window_minimum(const std::string& id) {
  std::string out;
  run_command({"xprop", "-id", id, "WM_NORMAL_HINTS"}, &out, 10'000);
  const std::string label = "program specified minimum size: ";
  const size_t at = out.find(label);
  if (at == std::string::npos) return {};
  const size_t from = at + label.size();
  return out.substr(from, out.find('\n', from) - from);
}

// Types the named keys into the focused window; false when xdotool failed.
inline bool type_keys(const std::vector<std::string>& names, int delay_ms) {
  std::vector<std::string> argv = {"xdotool", "key", "--delay", std::to_string(delay_ms)};
  argv.insert(argv.end(), names.begin(), names.end());
  return run_command(argv) == 0;
}

// The process that made the X window (an id as xdotool gives it); 0 when it can't be told.
inline pid_t window_pid(const std::string& id) {
  std::string out;
  if (run_command({"xdotool", "getwindowpid", id}, &out, 10'000) != 0) return 0;
  return static_cast<pid_t>(std::strtol(out.c_str(), nullptr, 10));
}

// Whether the X window (an id as xdotool gives it) is still on the display.
inline bool window_exists(const std::string& id) {
  return run_command({"xdotool", "getwindowname", id}, nullptr, 30'000) == 0;
}

// The window photographed into `file` until `ready` holds, however long a busy machine
// takes to get there (up to `timeout_ms`, which only bounds a hang), or until the window
// is gone; a copy is kept as build/screenshots/<name>.bmp for a person to look at.
inline std::unique_ptr<Shot> photograph(const std::string& id, const std::filesystem::path& file,
                                        const std::string& name, const std::function<bool(const Shot&)>& ready,
                                        int timeout_ms = kHangBound_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::unique_ptr<Shot> shot;
  for (;;) {
    std::error_code gone;
    std::filesystem::remove(file, gone);
    const bool taken = run_command({"import", "-window", id, "bmp3:" + file.string()}, nullptr, 60'000) == 0;
    shot = std::make_unique<Shot>(file.string());
    if (shot->ok() && ready(*shot)) break;
    if (std::chrono::steady_clock::now() > end || (!taken && !window_exists(id))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const std::filesystem::path kept = std::filesystem::path(ZOLTA_BUILD_DIR) / "screenshots";
  std::error_code error;
  std::filesystem::create_directories(kept, error);
  std::filesystem::copy_file(file, kept / (name + ".bmp"), std::filesystem::copy_options::overwrite_existing, error);
  return shot;
}

// A test (Base: ::testing::Test, or TestWithParam) of a program's window on an X server of
// its own, so that the keys typed reach that window only; xdotool types them and import
// photographs the window.
template <typename Base>
class OnOwnDisplay : public Base {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ready()) << "Xvfb did not start";
    ASSERT_FALSE(find_program("xdotool").empty());
    ASSERT_FALSE(find_program("import").empty());
  }

  OwnDisplay display_;
};

// A presenter in a window of its own display, resized at will.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ensure_display()) << "Xvfb did not start";
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  }

  void open(const char* render_driver = nullptr) {
    if (render_driver != nullptr) SDL_SetHint(SDL_HINT_RENDER_DRIVER, render_driver);
    presenter_ = std::make_unique<Presenter>("ZOLTA! 2026");
  }

  // Resizes the window and waits until the render output follows.
  void resize(int w, int h) {
    SDL_SetWindowSize(presenter_->window.get(), w, h);
    for (int i = 0; i < 400; ++i) {  // up to two seconds on a busy machine
      SDL_PumpEvents();
      int ow = 0;
      int oh = 0;
      presenter_->output_size(ow, oh);
      if (ow == w && oh == h) {
        // The X server resizes the window a little later: a few frames let the GL
        // drawable follow before anything is compared.
        for (int frame = 0; frame < 3; ++frame) {
          SDL_RenderClear(presenter_->renderer.get());
          SDL_RenderPresent(presenter_->renderer.get());
          SDL_Delay(20);
          SDL_PumpEvents();
        }
        return;
      }
      SDL_Delay(5);
    }
    FAIL() << "the window did not become " << w << "x" << h;
  }

  // The picture that the next present shows, as the screenshot of it.
  std::string shot_path() { return (dir_ / ("shot" + std::to_string(++shots_) + ".bmp")).string(); }

  template <typename Present>
  std::unique_ptr<Shot> capture(Present&& present) {
    const std::string path = shot_path();
    presenter_->screenshot = path;
    present();
    return std::make_unique<Shot>(path);
  }

  void TearDown() override {
    presenter_.reset();
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
  }

  TempDir dir_{"zolta-window"};
  int shots_ = 0;
  std::unique_ptr<Presenter> presenter_;
};

}  // namespace zolta::testing
