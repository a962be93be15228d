// Entry point of zolta_sfx, the AdLib sound-bank editor.
#include <SDL.h>

#include <exception>
#include <iostream>

#include "sfx/run.h"

// Runs the editor and turns an exception that escapes it into a console line, a message box and
// exit code 1, then shuts SDL down.
int main(int argc, char** argv) {
  int code = 1;
  try {
    code = zolta::sfx::run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << zolta::sfx::kTitle << ": " << e.what() << "\n";
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, zolta::sfx::kTitle, e.what(), nullptr);
    code = 1;
  }
  SDL_Quit();
  return code;
}
