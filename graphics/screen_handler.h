// The interface of the per-screen handlers that add their own layers to a replaced
// screen (the Macintosh dashboard and course map), and what each of them is given.
#pragma once

#include <cstdint>

#include "graphics/composite.h"
#include "graphics/dos_picture.h"
#include "graphics/frame_view.h"

namespace zolta::graphics {

struct HandlerInput {
  const FrameView* frame = nullptr;
  const uint8_t* memory = nullptr;  // guest memory by linear address; may be null
  const DosPicture* dos = nullptr;  // the entry's DOS picture
  IRect found;                      // where that picture was found in the frame
  FRect placed;                     // where the entry's art was placed, frame pixels
  int32_t art_width = 0;
  int32_t art_height = 0;
};

// The frame rectangle of art rectangle r when the whole art of art_w x art_h pixels
// is drawn at `placed`.
FRect art_to_frame(FRect placed, int art_w, int art_h, IRect r);

class ScreenHandler {
 public:
  virtual ~ScreenHandler() = default;
  // Appends layers and pieces; removes nothing.
  virtual void compose(const HandlerInput& input, Composite& out) = 0;
};

}  // namespace zolta::graphics
