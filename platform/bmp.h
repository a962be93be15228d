// BMP files, written whole or not at all: a palette-indexed picture as an uncompressed
// 8-bit paletted BMP (--dump-frame and tests), and any SDL surface (the screenshots).
#pragma once

#include <filesystem>
#include <string>

#include <SDL.h>

#include "platform/framebuffer.h"

namespace zolta {

// Throws std::runtime_error "Couldn't write <path>: <reason>" (or naming the failing
// platform call); an older file at the path stays whole then.
void save_bmp(const Framebuffer& frame, const std::string& path);

// The surface as a BMP file in place of the one at `path`; false with the reason when it
// can't be written, and then an older file stays whole.
bool write_bmp(SDL_Surface* surface, const std::filesystem::path& path, std::string& reason);

}  // namespace zolta
