/*
 * Turns pictures into BMP files by way of SDL surfaces. save_bmp copies an indexed frame and its
 * 16 colours into an 8-bit surface and hands that to write_bmp, which encodes any surface in
 * memory and passes the finished bytes to replace_file. Failures come back from write_bmp as a
 * reason, which save_bmp turns into an exception.
 */
#include "platform/bmp.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/sdl_error.h"
#include "assets/atomic_file.h"
#include "assets/paths.h"
#include "assets/printable.h"

namespace zolta {

bool write_bmp(SDL_Surface* surface, const std::filesystem::path& path, std::string& reason) {
  // Made in memory first: the file's headers and palette take well under 2 KB, and a row
  // at most four bytes a pixel and its padding.
  const size_t bound = 2048 + static_cast<size_t>(surface->h) * (static_cast<size_t>(surface->w) * 4 + 4);
  std::string bytes(bound, '\0');
  SDL_RWops* memory = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
  if (memory == nullptr || SDL_SaveBMP_RW(surface, memory, 0) != 0) {
    // Read before the stream is closed, as a later SDL call could replace the message.
    reason = SDL_GetError();
    if (memory != nullptr) SDL_RWclose(memory);
    return false;
  }
  // The buffer was sized by an upper bound; the stream's position after saving is the file's real
  // length.
  bytes.resize(static_cast<size_t>(SDL_RWtell(memory)));
  SDL_RWclose(memory);
  return replace_file(path, bytes, 0644, reason);
}

void save_bmp(const Framebuffer& frame, const std::string& path) {
  // Ensures that every row copied below lies inside `pixels`; extra pixels are ignored.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() < static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) {
    throw std::runtime_error("save_bmp failed: the picture has no pixels of its size");
  }
  SdlPtr<SDL_Surface> surface(SDL_CreateRGBSurfaceWithFormat(0, frame.width, frame.height, 8,
                                                             SDL_PIXELFORMAT_INDEX8));
  if (!surface) throw_sdl_error("SDL_CreateRGBSurfaceWithFormat");
  if (surface->format->palette == nullptr) throw_sdl_error("SDL_AllocPalette");
  SDL_Color colours[16];
  for (size_t i = 0; i < 16; ++i) {
    colours[i] = SDL_Color{frame.palette[i][0], frame.palette[i][1], frame.palette[i][2], 0xFF};
  }
  if (SDL_SetPaletteColors(surface->format->palette, colours, 0, 16) != 0) {
    throw_sdl_error("SDL_SetPaletteColors");
  }
  auto* rows = static_cast<uint8_t*>(surface->pixels);
  // Copied row by row because SDL may pad a surface's rows, making `pitch` larger than the width.
  for (int y = 0; y < frame.height; ++y) {
    std::memcpy(rows + static_cast<std::ptrdiff_t>(y) * surface->pitch,
                frame.pixels.data() + static_cast<std::ptrdiff_t>(y) * frame.width, static_cast<size_t>(frame.width));
  }
  std::string reason;
  if (!write_bmp(surface.get(), path_from_utf8(path), reason)) {
    throw std::runtime_error("Couldn't write " + shown_text(path, kNameBytes) + ": " + reason);
  }
}

}  // namespace zolta
