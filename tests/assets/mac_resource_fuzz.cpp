// Fuzz target: a resource fork, its lookups and the sounds in it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/mac_sound.h"
#include "assets/resource_fork.h"

// Parses the input as a resource fork, then feeds each parsed resource back into the lookups by id
// and by name before decoding the sounds; input that fails to parse ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::assets;
  ResourceFork fork;
  std::string error;
  if (!fork.parse(std::vector<uint8_t>(data, data + size), &error)) return 0;
  for (const uint32_t type : fork.types()) {
    for (const Resource* r : fork.of_type(type)) {
      fork.data(*r);
      fork.get(type, r->id);
      if (r->name) fork.find(type, std::string_view(*r->name));
    }
  }
  std::vector<std::string> warnings;
  decode_mac_sounds(fork, &warnings);
  return 0;
}
