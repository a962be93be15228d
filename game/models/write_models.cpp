/*
 * Writes a pack's models into guest memory: vertices, faces and orders go one after another into
 * the model area, and the headers in the model segment are pointed at them. write_models first
 * gathers the edited slots and, when objects need the space behind the table, the model whose
 * vertices lie there. It refuses what can't fit, then calls write_one for each slot and each
 * object. All of them share one AreaWriter, so each model starts where the one before ended.
 */
#include "game/models/install_pack.h"
#include "game/models/model_names.h"
#include "game/models/model_table.h"

namespace zolta::game {
namespace {

constexpr uint16_t kNoModel = 0xFFFF;
constexpr uint16_t kListEnd = 0xFFFF;
constexpr uint32_t kLastWord = 0xFFFE;  // the highest offset a word of the area may start at

uint16_t ds_word(const host::Memory& memory, uint16_t offset) {
  return static_cast<uint16_t>(memory.data[linear(kModelSegment, offset)] |
                               memory.data[linear(kModelSegment, static_cast<uint16_t>(offset + 1))] << 8);
}

void put_word(host::Memory& memory, uint16_t segment, uint16_t offset, uint16_t value) {
  memory.write8(linear(segment, offset), static_cast<uint8_t>(value));
  memory.write8(linear(segment, static_cast<uint16_t>(offset + 1)), static_cast<uint8_t>(value >> 8));
}

// Appends words to the model area while they fit.
class AreaWriter {
 public:
  explicit AreaWriter(host::Memory& memory) : memory_(memory) {}

  uint32_t used() const { return used_; }
  bool word(uint16_t value) {
    // used_ has 32 bits so that a full 64 KB counts as 10000h and is refused; in 16 bits it would
    // wrap to 0 and overwrite the first model.
    if (used_ > kLastWord) return false;
    put_word(memory_, kModelArea, static_cast<uint16_t>(used_), value);
    used_ += 2;
    return true;
  }
  // Fills in a word appended earlier; at must lie below used(), and nothing here tests it.
  void poke(uint32_t at, uint16_t value) { put_word(memory_, kModelArea, static_cast<uint16_t>(at), value); }

 private:
  host::Memory& memory_;
  uint32_t used_ = 0;
};

bool write_one(host::Memory& memory, AreaWriter& area, const ModelData& given, uint16_t header,
               const std::string& name, std::string& error) {
  // This comes first because the code below takes polygon.front() and face_at[f] without tests of
  // its own.
  const std::string fault = check_model(given);
  if (!fault.empty()) {
    error = name + ": " + fault;
    return false;
  }
  // Orders are made only when all eight are empty, and on a copy, as the pack is const. A single
  // filled octant is enough to keep the orders as given.
  bool no_orders = true;
  for (const auto& order : given.orders) no_orders = no_orders && order.empty();
  std::optional<ModelData> ordered;
  if (no_orders) make_orders(ordered.emplace(given));
  const ModelData& model = ordered ? *ordered : given;

  bool fits = true;
  // Once a word has failed, fits stays false and nothing more is appended, so the writing needs
  // just one test at the end.
  auto word = [&](uint16_t value) { fits = fits && area.word(value); };
  const uint32_t vertex_list = area.used();
  for (const ModelData::Vertex& v : model.vertices) {
    for (int16_t c : v) word(static_cast<uint16_t>(c));
  }
  std::vector<uint32_t> face_at;
  for (const ModelData::Face& face : model.faces) {
    face_at.push_back(area.used());
    word(face.flags);
    // The colour is the low byte and so comes first in memory, where read_face looks for it.
    word(static_cast<uint16_t>(face.colour | face.outline << 8));
    for (const std::vector<uint16_t>& polygon : face.polygons) {
      // The count is one less than the references that follow. A filled triangle 5, 6, 7 is
      // written as 3, 20, 24, 28, 20, with its first corner repeated; a line from 5 to 6 as 1, 20,
      // 24.
      word(static_cast<uint16_t>(face.line() ? polygon.size() - 1 : polygon.size()));
      for (uint16_t v : polygon) word(static_cast<uint16_t>(v * 4));
      if (!face.line()) word(static_cast<uint16_t>(polygon.front() * 4));
    }
    word(kListEnd);
  }
  const uint32_t order_table = area.used();
  // The eight words are reserved first, because each list's offset is known only when the list is
  // reached; poke then fills them in.
  for (int k = 0; k < ModelData::kOctants; ++k) word(0);
  for (size_t k = 0; k < model.orders.size() && fits; ++k) {
    area.poke(order_table + 2 * k, static_cast<uint16_t>(area.used()));
    word(kListEnd);
    for (uint16_t f : model.orders[k]) word(static_cast<uint16_t>(face_at[f]));
    word(kListEnd);
  }
  if (!fits) {
    error = kAreaFull;
    return false;
  }
  // The header changes only after all the model's words have fitted, so it never points at a model
  // cut short.
  put_word(memory, kModelSegment, header, kModelArea);
  put_word(memory, kModelSegment, static_cast<uint16_t>(header + 2), static_cast<uint16_t>(model.vertices.size()));
  put_word(memory, kModelSegment, static_cast<uint16_t>(header + 4), static_cast<uint16_t>(vertex_list));
  put_word(memory, kModelSegment, static_cast<uint16_t>(header + 6), static_cast<uint16_t>(order_table));
  return true;
}

std::string hex4(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 0; i < 4; ++i) text[static_cast<size_t>(3 - i)] = kDigits[(value >> (4 * i)) & 0xF];
  return text;
}

}  // namespace

// Finds the model whose vertex list starts right behind the table, where write_models puts the
// objects' entries.
std::optional<std::pair<int, uint16_t>> model_after_table(const host::Memory& memory) {
  for (int slot = 0; slot < kModelSlots; ++slot) {
    const uint16_t header = ds_word(memory, static_cast<uint16_t>(kModelTable + 8 * slot));
    if (header == 0 || header == kNoModel) continue;
    if (ds_word(memory, header) == kModelSegment && ds_word(memory, static_cast<uint16_t>(header + 4)) == kTableEnd) {
      return std::make_pair(slot, header);
    }
  }
  return std::nullopt;
}

std::vector<std::pair<uint16_t, int>> object_models(const ModelPack& pack) {
  std::vector<std::pair<uint16_t, int>> pairs;
  int number = ModelPack::kFirstObjectModel;
  // Numbers follow the map's rising routine order, the order in which write_models lays out the
  // entries: routines 1A20h and 0F00h become models 60 and 59.
  for (const auto& entry : pack.objects) pairs.emplace_back(entry.first, number++);
  return pairs;
}

bool write_models(host::Memory& memory, const ModelPack& pack, std::string& error) {
  std::optional<MovedModel> moved;
  return write_models(memory, pack, moved, error);
}

bool write_models(host::Memory& memory, const ModelPack& pack, std::optional<MovedModel>& moved,
                  std::string& error) {
  std::map<int, ModelData> working = pack.models;
  const size_t h = pack.objects.size();
  if (h > ModelPack::kMaxObjects) {
    error = "more than " + std::to_string(ModelPack::kMaxObjects) + " objects";
    return false;
  }
  std::optional<MovedModel> moved_now;
  if (h > 0) {
    const auto after_table = model_after_table(memory);
    if (after_table) {
      const auto [slot, header] = *after_table;
      // Each object takes an 8-byte entry and an 8-byte header. Three objects fill 71D0h to 71FFh,
      // so the header of the model found there must start at 7200h or later.
      if (header < kTableEnd + 16 * h) {
        error = "no room for " + std::to_string(h) + " objects in this game's model table";
        return false;
      }
      if (working.count(slot) == 0) {
        // The model must be read before anything is written, since the object entries will
        // overwrite its vertices. Added to working, it is written to the model area like an edited
        // slot.
        std::optional<ModelData> model = read_model(memory, slot);
        if (!model) {
          error = model_name(slot) + " couldn't be moved to make room for the objects";
          return false;
        }
        moved_now = MovedModel{slot, *model};
        working.emplace(slot, std::move(*model));
      }
    } else if (moved) {
      // After an earlier call has pointed that slot's header at the model area, model_after_table
      // no longer finds it. The model kept in moved is then written again, because this call fills
      // the area from its start.
      working.emplace(moved->slot, moved->model);  // an edited version of that slot wins
    } else if (pack.models.empty()) {
      error = "no room for the objects in this game's model table";
      return false;
    }
  }

  // Models that each fit but together pass the area are refused before anything is
  // written (the model moved out of the table's way counts too), so that no race runs
  // with part of a pack. A model that fails its own check is named by the loop below.
  std::size_t bytes = 0;
  bool each_fits = true;
  auto count = [&](const ModelData& model) {
    each_fits = each_fits && check_model(model).empty();
    bytes += area_bytes(model);
  };
  for (const auto& entry : working) count(entry.second);
  for (const auto& entry : pack.objects) count(entry.second);
  if (each_fits && bytes > kModelAreaBytes) {
    error = kAreaFull;
    return false;
  }

  AreaWriter area(memory);
  for (const auto& [slot, model] : working) {
    const uint16_t header = ds_word(memory, static_cast<uint16_t>(kModelTable + 8 * slot));
    // A slot can only be replaced where the game has a header for it, as write_one fills in an
    // existing header and makes no table entry.
    if (header == 0 || header == kNoModel || ds_word(memory, header) == 0) {
      error = model_name(slot) + ": not in this game's model table";
      return false;
    }
    if (!write_one(memory, area, model, header, model_name(slot), error)) return false;
  }
  uint16_t t = 0;
  for (const auto& [routine, model] : pack.objects) {
    const auto entry = static_cast<uint16_t>(kTableEnd + 8 * t);
    // The headers start behind the last of the h entries: with three objects, entry 0 is at 71D0h
    // and its header at 71E8h.
    const auto header = static_cast<uint16_t>(kTableEnd + 8 * h + 8 * t);
    // The third word names the far version; giving it the same header makes the object its own far
    // version.
    for (uint16_t k = 0; k < 3; ++k) put_word(memory, kModelSegment, static_cast<uint16_t>(entry + 2 * k), header);
    put_word(memory, kModelSegment, static_cast<uint16_t>(entry + 6), kFarValue);
    if (!write_one(memory, area, model, header, "object " + hex4(routine), error)) return false;
    ++t;
  }
  if (moved_now) moved = std::move(moved_now);
  return true;
}

}  // namespace zolta::game
