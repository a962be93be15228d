/*
 * Parses a resource fork held in memory into a flat list of resources and an index by type and id,
 * then answers lookups from them. The parse checks offsets against the map or the data area before
 * reading through them; a bad header or type list fails the whole parse, while a bad reference is
 * only counted and passed over. Lookups return pointers into the list and spans into the stored
 * bytes, so another parse invalidates both.
 */
#include "assets/resource_fork.h"

#include <algorithm>

#include "assets/byte_source.h"
#include "assets/mac_roman.h"
#include "assets/paths.h"

namespace zolta::assets {

std::string fourcc_string(uint32_t code) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16),
                            static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
  return mac_roman_to_utf8(std::span<const uint8_t>(bytes, 4));
}

std::optional<uint32_t> fourcc_from_string(std::string_view text) {
  // The length is counted in bytes, and they are taken unconverted: "TEXT" gives 0x54455854.
  if (text.size() != 4) return std::nullopt;
  return be32(reinterpret_cast<const uint8_t*>(text.data()));
}

bool ResourceFork::parse(std::vector<uint8_t> fork, std::string* error) {
  bytes.clear();
  resources.clear();
  index.clear();
  skipped = 0;
  auto fail = [this, error](const char* reason) {
    resources.clear();
    index.clear();
    skipped = 0;
    if (error) *error = reason;
    return false;
  };

  const uint64_t n = fork.size();
  if (n <= 15) return fail(n == 0 ? "empty resource fork" : "resource fork too short");
  const uint8_t* p = fork.data();
  const uint64_t data_offset = be32(p);
  const uint64_t map_offset = be32(p + 4);
  const uint64_t data_length = be32(p + 8);
  const uint64_t map_length = be32(p + 12);
  // The sums are 64-bit, so two large 32-bit fields can't wrap past the check. The minimum of 30
  // also covers the fixed fields read at 24 and 26 below.
  if (map_length < 30 || map_offset + map_length > n) return fail("resource map outside the fork");
  if (data_offset > n) return fail("resource data outside the fork");
  const uint64_t data_end = std::min(data_offset + data_length, n);

  const uint8_t* map = p + map_offset;
  const uint64_t type_list = be16(map + 24);
  const uint64_t name_list = be16(map + 26);
  if (type_list + 2 > map_length) return fail("resource type list outside the map");
  // The count is stored less one: 0 means one type, and 0xFFFF wraps to 0, an empty list.
  const uint32_t type_count = (uint32_t{be16(map + type_list)} + 1) & 0xFFFF;
  if (type_list + 2 + 8 * uint64_t{type_count} > map_length) return fail("resource type list truncated");

  for (uint32_t t = 0; t < type_count; ++t) {
    const uint8_t* entry = map + type_list + 2 + 8 * t;
    const uint32_t type = be32(entry);
    const uint64_t references = uint64_t{be16(entry + 4)} + 1;
    const uint64_t reference_list = type_list + be16(entry + 6);
    // A list that overruns the map loses all its references, since none of them is read; the other
    // types are still parsed.
    if (reference_list + 12 * references > map_length) {
      skipped += static_cast<int32_t>(references);
      continue;
    }
    for (uint64_t r = 0; r < references; ++r) {
      const uint8_t* ref = map + reference_list + 12 * r;
      Resource resource;
      resource.type = type;
      resource.id = static_cast<int16_t>(be16(ref));
      resource.attributes = ref[4];
      const uint16_t name_offset = be16(ref + 2);
      if (name_offset != 0xFFFF) {
        const uint64_t at = name_list + name_offset;
        // A name outside the map costs only the name; the resource is kept.
        if (at < map_length && at + 1 + map[at] <= map_length) {
          resource.name = mac_roman_to_utf8(std::span<const uint8_t>(map + at + 1, map[at]));
        }
      }
      // The offset is three bytes, big-endian: 00 01 02 is 258, so with data_offset 256 the length
      // word is at 514 and the data starts at 518.
      const uint64_t position = data_offset + ((uint32_t{ref[5]} << 16) | (uint32_t{ref[6]} << 8) | ref[7]);
      if (position + 4 > data_end || position + 4 + be32(p + position) > data_end) {
        ++skipped;
        continue;
      }
      resource.offset = static_cast<uint32_t>(position + 4);
      resource.size = be32(p + position);
      // The size before the push is the new resource's position. For a repeated type and id,
      // emplace keeps the first, though the list holds both.
      index.emplace(std::make_pair(type, resource.id), resources.size());
      resources.push_back(std::move(resource));
    }
  }
  // Moved last, because the pointers used above look into fork's buffer.
  bytes = std::move(fork);
  return true;
}

std::vector<uint32_t> ResourceFork::types() const {
  std::vector<uint32_t> out;
  for (const Resource& r : resources) {
    if (std::find(out.begin(), out.end(), r.type) == out.end()) out.push_back(r.type);
  }
  return out;
}

std::vector<const Resource*> ResourceFork::of_type(uint32_t type) const {
  std::vector<const Resource*> out;
  for (const Resource& r : resources) {
    if (r.type == type) out.push_back(&r);
  }
  return out;
}

const Resource* ResourceFork::find(uint32_t type, int16_t id) const {
  const auto found = index.find({type, id});
  return found == index.end() ? nullptr : &resources[found->second];
}

const Resource* ResourceFork::find(uint32_t type, std::string_view name) const {
  for (const Resource& r : resources) {
    if (r.type == type && r.name && same_file_name(*r.name, name)) return &r;
  }
  return nullptr;
}

std::span<const uint8_t> ResourceFork::data(const Resource& resource) const {
  // An empty span also stands for a resource of size zero, so get can't tell that from a missing
  // one; find can.
  if (uint64_t{resource.offset} + resource.size > bytes.size()) return {};
  return std::span<const uint8_t>(bytes.data() + resource.offset, resource.size);
}

std::span<const uint8_t> ResourceFork::get(uint32_t type, int16_t id) const {
  const Resource* resource = find(type, id);
  return resource ? data(*resource) : std::span<const uint8_t>();
}

}  // namespace zolta::assets
