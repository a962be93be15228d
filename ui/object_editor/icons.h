// The object editor's toolbar pictures: 16 rows of 16 characters, one pixel each
// ("." clear, c cyan, d dark, g grey, r red, w white, y yellow, anything else white).
#pragma once

#include <cstdint>

namespace zolta::ui::icons {

using Icon = const char* const[16];

// 0xRRGGBB of one icon character, or -1 for a clear pixel.
int64_t colour_of(char c);

extern Icon kUndo, kMove, kTurn, kScale, kSnap, kSymmetry, kVertices, kFaces, kNewVertex, kNewFace, kExtrude,
    kFlip, kMirror, kDelete, kQuad, kFrame, kZoomIn, kZoomOut, kPan, kOrbit;

}  // namespace zolta::ui::icons
