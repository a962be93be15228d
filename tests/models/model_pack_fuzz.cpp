// Fuzz target of the object pack text: whatever parses passes check_model, writes back
// to a text that parses equal, and takes make_orders without fault.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/models/model_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::optional<zolta::game::ModelPack> pack = zolta::game::ModelPack::parse(text, error);
  if (!pack) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::optional<zolta::game::ModelPack> again = zolta::game::ModelPack::parse(pack->serialize(), error);
  if (!again || !(*again == *pack)) std::abort();
  for (auto& [slot, model] : pack->models) {
    zolta::game::make_orders(model);
    if (!zolta::game::check_model(model).empty()) std::abort();
  }
  return 0;
}
