/*
 * Overwrites four words in a copy of the configuration and keeps the rest; the 20-byte minimum
 * exists because word 9 occupies bytes 18 and 19.
 */
#include "game/link_config.h"

namespace zolta::game {
namespace {

void set_word(std::vector<uint8_t>& bytes, size_t word, uint16_t value) {
  bytes[2 * word] = static_cast<uint8_t>(value & 0xFF);
  bytes[2 * word + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

std::vector<uint8_t> link_config(std::span<const uint8_t> config) {
  if (config.size() < 20) return {};
  std::vector<uint8_t> bytes(config.begin(), config.end());
  set_word(bytes, 0, 4);
  set_word(bytes, 1, 4);
  set_word(bytes, 2, 28);
  set_word(bytes, 9, 4);
  return bytes;
}

}  // namespace zolta::game
