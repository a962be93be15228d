// Where an art image goes over the frame rectangle in which its DOS picture was found,
// on a 4:3 display, so that its content part fits that rectangle as the row's fit asks.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "graphics/composite.h"
#include "graphics/screen_table.h"

namespace zolta::graphics {

// The frame rectangle of the whole art_w x art_h art, such that its `content` part
// (all of it when content is empty) fits `found` by `fit` on a frame_w x frame_h
// frame shown 4:3. Sprite art is placed by its caller; here it counts as cover.
FRect place(IRect found, int art_w, int art_h, Fit fit, int frame_w, int frame_h, IRect content);

// Shortens or drops each piece where the content of art drawn after it (a cover: the
// number of pieces that existed when that art came, and its content rectangle) lies
// over the piece's destination; kept pieces stay in order.
void trim_pieces(std::vector<Composite::Piece>& pieces, const std::vector<std::pair<size_t, FRect>>& covers);

}  // namespace zolta::graphics
