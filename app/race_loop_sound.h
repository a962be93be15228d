// The race loop's last step of the sound: the mixed float samples brought back into
// 16-bit samples, soft-clipped above 0.8 of full scale.
#pragma once

#include <cstdint>
#include <vector>

namespace zolta {

// Replaces samples[i] by mix[i] (as many as both hold): unchanged up to 0.8, bent by a
// tanh knee above it, then scaled by 32767 and truncated toward zero.
void soft_clip(const std::vector<float>& mix, std::vector<int16_t>& samples);

}  // namespace zolta
