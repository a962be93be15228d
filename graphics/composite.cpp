/*
 * Moves go through one path: the move constructor starts from default members and hands over to
 * the move assignment.
 */
#include "graphics/composite.h"

#include <utility>

namespace zolta::graphics {

Composite::Composite(Composite&& other) noexcept { *this = std::move(other); }

Composite& Composite::operator=(Composite&& other) noexcept {
  if (this == &other) return *this;
  width = other.width;
  height = other.height;
  palette = other.palette;
  background = other.background;
  // A plain move assignment leaves a source vector valid but unspecified; exchange makes it surely
  // empty.
  base = std::exchange(other.base, {});
  layers = std::exchange(other.layers, {});
  overlay = std::exchange(other.overlay, {});
  moved = std::exchange(other.moved, {});
  pieces = std::exchange(other.pieces, {});
  return *this;
}

Composite::~Composite() = default;

}  // namespace zolta::graphics
