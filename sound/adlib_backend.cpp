/*
 * The player overwrites the buffer it is given, so it renders into a scratch one that is then
 * scaled and added.
 */
#include "sound/adlib_backend.h"

namespace zolta::sound {

void AdlibBackend::render(float* out, int count) {
  if (count <= 0) return;
  buffer_.resize(static_cast<size_t>(count));
  sfx.render(buffer_.data(), count);
  for (int i = 0; i < count; ++i) out[i] += kGain * buffer_[static_cast<size_t>(i)];
}

}  // namespace zolta::sound
