// Window tests run on an X server of their own (Xvfb with Mesa's software GL), so
// that they neither share a screen nor depend on its size, and read what the window
// showed back from screenshots.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/presenter.h"
#include "test_support.h"

extern char** environ;

namespace zolta::testing {

class OwnDisplay {
 public:
  OwnDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2048x1536x24", "-nolisten", "tcp",
                          nullptr};
    const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      pid_ = 0;
      ::close(fds[0]);
      return;
    }
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) {
      display_ = ":" + number;
      ::setenv("DISPLAY", display_.c_str(), 1);
    }
  }
  ~OwnDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;
  bool ready() const { return !display_.empty(); }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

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

 private:
  SDL_Surface* surface_ = nullptr;
};

// A presenter in a window of its own display, resized at will.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ready()) << "Xvfb did not start";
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

  OwnDisplay display_;
  TempDir dir_;
  int shots_ = 0;
  std::unique_ptr<Presenter> presenter_;
};

}  // namespace zolta::testing
