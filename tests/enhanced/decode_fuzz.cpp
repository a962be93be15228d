// Fuzz target: the model decoder, the entry-list reader and the packed vertex decoder on
// guest memory images holding the input bytes (one image, restored between inputs).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "enhanced/model_mesh.h"

namespace {

constexpr uint16_t kSegment = 0x345A;
constexpr uint32_t kBase = 0x345A0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::enhanced;
  static std::vector<uint8_t> memory(0x100000, 0);
  const size_t n = std::min<size_t>(size, 0x10000);
  // The input is the model segment from its offset 0 (and, wrapped, the same bytes
  // again at the segment's end so offsets near FFFFh see data too).
  std::memcpy(memory.data() + kBase, data, n);
  std::memcpy(memory.data() + kBase + 0x10000 - n, data, n);
  const ImageView view{memory.data()};
  ModelMesh mesh;
  std::string error;
  const uint16_t header = n >= 2 ? static_cast<uint16_t>(data[0] | data[1] << 8) : 0;
  const std::vector<uint16_t> patches = {0x0402, header, 0xFFFF};
  decode_model_mesh(view, kSegment, header, mesh, error);
  decode_model_mesh(view, kSegment, 0x0002, mesh, error, n > 2 ? data[2] : 0, patches);
  std::vector<ListEntry> entries;
  read_entry_list(view, kSegment, header, entries, 64);
  std::vector<int16_t> words(n / 2);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 2);
  std::vector<std::array<int16_t, 3>> points;
  unpack_vertices({1, 2, 3}, words.data(), words.size() / 3, ideal_axis_table(), points);
  std::memset(memory.data() + kBase, 0, n);
  std::memset(memory.data() + kBase + 0x10000 - n, 0, n);
  return 0;
}
