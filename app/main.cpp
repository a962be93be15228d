// Entry point of zolta2026.
#include <SDL.h>

#include "app/run.h"

int main(int argc, char** argv) {
  const int code = zolta::run(argc, argv);
  SDL_Quit();
  return code;
}
