// Fuzz target: compose over frames and guest memory made from the input, with both art
// sets loaded once. Byte 0 picks the art, the frame size and the kit picture the frame
// starts from; bytes 1-16 set the dashboard, course, list and font words in guest
// memory; the rest are (offset, colour) changes to the frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "art_kit.h"
#include "graphics/mac_screens.h"
#include "graphics/substitution.h"

namespace {

using namespace zolta;

constexpr std::array<int, 8> kSeeds = {1, 9, 11, 12, 13, 22, 40, 0};

struct Sets {
  std::unique_ptr<graphics::Substitution> mac;
  std::unique_ptr<graphics::Substitution> pc98;
  std::vector<uint8_t> memory = std::vector<uint8_t>(0x100000, 0);
  // The kit pictures frames start from: [seed][0] 640 wide, [seed][1] 320 wide.
  std::array<std::array<std::vector<uint8_t>, 2>, 8> frames;
  graphics::Composite out;  // refilled by each compose
  Sets() {
    for (size_t i = 0; i < kSeeds.size(); ++i) {
      frames[i][0] = test_art::kit_pixels(640, 200, kSeeds[i]);
      frames[i][1] = test_art::kit_pixels(320, 200, kSeeds[i]);
    }
    test_art::ArtKit kit;
    const graphics::ArtFiles files = kit.folders();
    mac = std::make_unique<graphics::Substitution>(graphics::Art::mac, files);
    pc98 = std::make_unique<graphics::Substitution>(graphics::Art::pc98, files);
    mac->set_program_memory(memory.data());
    pc98->set_program_memory(memory.data());
  }
};

// Made before the first input: the art kit runs the picture tools, which takes seconds
// and would count against the first input's time limit.
Sets& sets() {
  static Sets made;
  return made;
}

constexpr uint32_t kWords[8] = {graphics::kSpeedAddress, graphics::kRevsAddress, graphics::kGearAddress,
                                graphics::kGearCountAddress, graphics::kSideAddress, graphics::kCourseAddress,
                                0x20CBA, 0x10100};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sets();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sets& made = sets();
  if (size < 17) return 0;
  const bool mac = (data[0] & 1) != 0;
  const int width = (data[0] & 2) ? 320 : 640;
  std::vector<uint8_t> frame = made.frames[(data[0] >> 2) & 7][width == 640 ? 0 : 1];
  if ((data[0] & 0x20) != 0) std::fill(frame.begin(), frame.begin() + width * 50, graphics::kTransparent);
  std::vector<uint8_t>& m = made.memory;
  for (size_t i = 0; i < 8; ++i) {
    m[kWords[i]] = data[1 + 2 * i];
    m[kWords[i] + 1] = data[2 + 2 * i];
  }
  for (size_t i = 0; i < 960; ++i) m[graphics::kFontAddress + i] = (data[0] & 0x40) && i >= 10 ? 0x81 : 0;
  for (size_t i = 17; i + 2 < size; i += 3) {
    const size_t at = (static_cast<size_t>(data[i]) << 8 | data[i + 1]) * 2 % frame.size();
    frame[at] = data[i + 2];
  }
  std::array<uint32_t, 16> palette = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  if ((data[0] & 0x80) != 0) palette[data[1] & 15] = 0x123456;
  const graphics::FrameView view{frame.data(), width, 200, &palette};
  (mac ? *made.mac : *made.pc98).compose(view, made.out);
  return 0;
}
