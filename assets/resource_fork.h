// A parsed Macintosh resource fork: its resources found by type and id or by
// name, and the four-character codes that name resource types.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolta::assets {

// Four-character codes: the first character in the most significant byte.
constexpr uint32_t fourcc(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

std::string fourcc_string(uint32_t code);
std::optional<uint32_t> fourcc_from_string(std::string_view text);

struct Resource {
  uint32_t type = 0;
  int16_t id = 0;
  std::optional<std::string> name;  // UTF-8; absent when none or out of the map
  uint8_t attributes = 0;
  uint32_t offset = 0;  // start of the data in the fork's bytes, after the length word
  uint32_t size = 0;
};

class ResourceFork {
 public:
  // Replaces the contents with the parse of bytes; on failure the fork is empty
  // and error (when given) holds the reason.
  bool parse(std::vector<uint8_t> bytes, std::string* error);

  std::vector<uint32_t> types() const;
  std::vector<const Resource*> of_type(uint32_t type) const;
  const Resource* find(uint32_t type, int16_t id) const;
  // First resource of the type whose name equals name with ASCII letters folded.
  const Resource* find(uint32_t type, std::string_view name) const;
  std::span<const uint8_t> data(const Resource& resource) const;
  std::span<const uint8_t> get(uint32_t type, int16_t id) const;

  std::vector<uint8_t> bytes;
  std::vector<Resource> resources;
  std::map<std::pair<uint32_t, int16_t>, size_t> index;
  int32_t skipped = 0;  // references dropped because they lie outside the fork
};

}  // namespace zolta::assets
