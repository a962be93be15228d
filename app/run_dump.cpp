/*
 * Takes the title picture from the game folder to a BMP file: TITLE.BIN is run-length decoded into
 * bit planes, and these into one palette index per pixel.
 */
#include "app/run_dump.h"

#include <stdexcept>
#include <string>

#include <SDL.h>

#include "platform/bmp.h"
#include "platform/framebuffer.h"
#include "app/run_game_folder.h"
#include "assets/dos_picture.h"
#include "assets/printable.h"

namespace zolta {

int dump_title_frame(const Options& options) {
  const GameDirSearch search = find_game_dir(options.game);
  if (!search.dir) {
    SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "%s", missing_game_files_text(search).c_str());
    return 1;
  }
  check_zolta_exe(*search.dir);

  Framebuffer frame;
  frame.width = 640;
  frame.height = 200;
  frame.palette = kEgaPalette;
  const std::vector<uint8_t> planes = rle_decode(search.dir->read("TITLE.BIN"));
  // 640 x 200 pixels at 8 per byte make 16000 bytes a plane, 64000 for four. Checked before
  // decode_planar() relies on that size.
  if (planes.size() != 64000) {
    throw std::runtime_error("TITLE.BIN decoded to " + std::to_string(planes.size()) + " bytes, expected " +
                             std::to_string(64000));
  }
  frame.pixels = decode_planar(planes, 640, 200);
  // dump_frame must hold a path; run() comes here only when it does.
  save_bmp(frame, *options.dump_frame);
  SDL_Log("Wrote %s", shown_text(*options.dump_frame, kNameBytes).c_str());
  return 0;
}

}  // namespace zolta
