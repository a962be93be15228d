// Writes a palette-indexed picture as an uncompressed 8-bit paletted BMP file, for
// --dump-frame and for tests.
#pragma once

#include <string>

#include "app/platform/framebuffer.h"

namespace zolta {

// Throws std::runtime_error naming the failing platform call.
void save_bmp(const Framebuffer& frame, const std::string& path);

}  // namespace zolta
