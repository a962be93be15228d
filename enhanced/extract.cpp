// The city extraction.
//
// Game data read (data segment 224Ah, code segment 4009h):
//   4009:3879, 30C6, B9F6, 2A9C, 2C7A, 002E, BA18   build fingerprints (DOS 1.1)
//   DS:856F, DS:8571    map width and height in big tiles (at most 5 each, 25 in all)
//   DS:8524             word table: near pointer to each big tile's 16 x 16 design
//   design              16 rows of 32 bytes: (type, height) per cell
//   DS:8556             ground colour byte per big tile
//   DS:9D73             word table: offset of each cell type's record
//   record              slope, attribute, list 0, list 1 (8-byte entries, FFFFh ends)
//   3B598h              model table, 8 bytes per model (near header, -, far header, far colour)
//   4009:BA1B-BA27      five "mov [addr], ax" (A3h) stores of the far colour
#include "enhanced/extract.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "enhanced/game_addresses.h"
#include "enhanced/image_view.h"
#include "enhanced/routine_prober.h"
#include "enhanced/tracer.h"

namespace zolta::enhanced {

namespace {

struct Fingerprint {
  uint16_t offset;
  std::vector<uint8_t> bytes;
};

const std::vector<Fingerprint> kFingerprints = {
    {0x3879, {0x89, 0x1E, 0x1C, 0x32, 0x83, 0x06, 0x1C, 0x32, 0x06}},
    {0x30C6, {0xBE, 0x71, 0x2C, 0xE8, 0xBD, 0x04}},
    {0xB9F6, {0xB9, 0x5A, 0x34, 0x8E, 0xD9}},
    {0x2A9C, {0xFF, 0xD3}},
    {0x2C7A, {0xFF, 0xD3}},
    {0x002E, {0xB8, 0x4A, 0x22}},
    {0xBA18, {0x8B, 0x44, 0x06, 0xA3}},
};

// Each store is three bytes long, the A3h opcode and a 16-bit address, hence the spacing.
constexpr uint16_t kFarColourStores[5] = {0xBA1B, 0xBA1E, 0xBA21, 0xBA24, 0xBA27};
constexpr int kMaxSide = 5;  // cells are numbered x * 80 + y elsewhere

}  // namespace

bool extract_world(const host::Machine& machine, World& world, std::string& error) {
  return extract_world(machine.memory.data.data(), world, error);
}

bool extract_world(const uint8_t* memory, World& world, std::string& error) {
  return extract_world(memory, nullptr, world, error);
}

bool extract_world(const uint8_t* memory, Tracer* sandbox, World& world, std::string& error) {
  const auto start = std::chrono::steady_clock::now();
  // Cleared before the first check, so a failed call never leaves the previous city behind.
  world = World{};
  const ImageView view{memory};
  const uint16_t ds = kDataSegment;

  // The addresses used below hold for one build only, so the code bytes are compared before
  // anything else is read.
  for (const Fingerprint& f : kFingerprints) {
    for (size_t i = 0; i < f.bytes.size(); ++i) {
      if (view.u8(kCodeSegment, static_cast<uint16_t>(f.offset + i)) != f.bytes[i]) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "ZOLTA.EXE image not recognised (or not unpacked yet): code at 3009:%04X differs from DOS 1.1",
                      unsigned{f.offset});
        error = text;
        return false;
      }
    }
  }

  const int width = view.u16(ds, 0x856F);
  const int height = view.u16(ds, 0x8571);
  // Must come before the loops, since both the size of cells and the tile number t follow from
  // these values.
  if (width == 0 || height == 0 || width * height > World::kMaxBigTiles || width > kMaxSide || height > kMaxSide) {
    error = "map size " + std::to_string(width) + " x " + std::to_string(height) + " big tiles";
    return false;
  }
  world.width = width;
  world.height = height;
  const int rows = 16 * height;
  world.cells.assign(static_cast<size_t>(256 * width * height), Cell{});
  for (int tx = 0; tx < width; ++tx) {
    for (int ty = 0; ty < height; ++ty) {
      // Big tiles are numbered column by column. With height 4, tile (2, 3) is number 11 and its
      // design pointer is at 8524h + 22 = 853Ah.
      const int t = tx * height + ty;
      world.ground[t] = view.u8(ds, static_cast<uint16_t>(0x8556 + t));
      const uint16_t design = view.u16(ds, static_cast<uint16_t>(0x8524 + 2 * t));
      for (int r = 0; r < 16; ++r) {
        for (int i = 0; i < 16; ++i) {
          const uint16_t at = static_cast<uint16_t>(design + 32 * r + 2 * i);
          // A design row advances x and a byte pair within it advances y. With height 4 there are
          // 64 cells per column, so tile (2, 3), r 5, i 7 is cell 37 * 64 + 55 = 2423.
          Cell& cell = world.cells[static_cast<size_t>(16 * tx + r) * rows + 16 * ty + i];
          cell.type = view.u8(ds, at);
          cell.height = view.u8(ds, static_cast<uint16_t>(at + 1));
        }
      }
    }
  }
  // Has to precede the next loop, which parses the records of used types only. A malformed list of
  // a type that no cell has can't fail the extraction.
  for (const Cell& cell : world.cells) world.types[cell.type].used = true;

  for (int j = 0; j < 256; ++j) {
    CellType& type = world.types[j];
    type.data = view.u16(ds, static_cast<uint16_t>(0x9D73 + 2 * j));
    if (!type.used) continue;
    type.slope = view.u8(ds, type.data);
    type.attribute = view.u8(ds, static_cast<uint16_t>(type.data + 1));
    // The first list starts after the slope and attribute bytes. The offset returned is where the
    // second list begins, and 0 reports a list without an end.
    const uint16_t list1 = read_entry_list(view, ds, static_cast<uint16_t>(type.data + 2), type.lists[0], 64);
    const uint16_t end = list1 == 0 ? 0 : read_entry_list(view, ds, list1, type.lists[1], 64);
    if (list1 == 0 || end == 0) {
      error = "cell type " + std::to_string(j) + ": list not terminated";
      return false;
    }
    ++world.cell_type_count;
  }

  std::vector<uint16_t> patch_addresses;
  for (uint16_t store : kFarColourStores) {
    // The opcode is confirmed first, because only then are the next two bytes the address being
    // written.
    if (view.u8(kCodeSegment, store) != 0xA3) {
      error = "model far colour patch not recognised";
      return false;
    }
    patch_addresses.push_back(view.u16(kCodeSegment, static_cast<uint16_t>(store + 1)));
  }

  for (int k = 0; k < kGameModels; ++k) {
    const uint32_t entry = kModelTable + 8u * k;
    // Joins two bytes, low one first, at a linear address. Model 2, for example, has its entry at
    // 3B598h + 10h = 3B5A8h.
    const auto word = [&](uint32_t at) { return static_cast<uint16_t>(view.at(at) | view.at(at + 1) << 8); };
    Model& model = world.models[k];
    model.far_colour = word(entry + 6);
    const uint16_t near_header = word(entry);
    // A table slot without a near header stays not present, while the models after it keep their
    // numbers.
    if (near_header == 0) continue;
    std::string reason;
    // The far mesh is decoded only if the near one succeeded, so reason belongs to the first
    // failure. Only the far mesh takes the far colour and the addresses it is stored to.
    if (!decode_model_mesh(view, kModelSegment, near_header, model.near, reason) ||
        !decode_model_mesh(view, kModelSegment, word(entry + 4), model.far, reason, model.far_colour,
                           patch_addresses)) {
      error = "model " + std::to_string(k) + ": " + reason;
      return false;
    }
    model.present = true;
    ++world.model_count;
  }

  std::set<uint16_t> ids;
  for (const CellType& type : world.types) {
    if (!type.used) continue;
    for (const auto& list : type.lists)
      for (const ListEntry& e : list) ids.insert(e.routine);
  }
  // Owns the tracer made here until the function returns, because prober works on it by reference.
  std::unique_ptr<Tracer> own_sandbox;
  if (sandbox != nullptr) {
    sandbox->load(memory);
  } else {
    own_sandbox = std::make_unique<Tracer>(memory);
    sandbox = own_sandbox.get();
  }
  RoutineProber prober(*sandbox, world);
  std::deque<uint16_t> queue(ids.begin(), ids.end());
  std::set<uint16_t> probed;
  // Routines called by a probed routine join the queue, so structures are followed to any depth.
  // The probed set ends the loop even when routines call each other or are queued twice.
  while (!queue.empty()) {
    const uint16_t id = queue.front();
    queue.pop_front();
    if (!probed.insert(id).second) continue;
    Routine routine;
    routine.id = id;
    prober.probe(routine);
    // The calls are collected before routine is moved into the world.
    for (const Variant& v : routine.variants)
      for (const SubCall& call : v.calls)
        if (!probed.count(call.routine)) queue.push_back(call.routine);
    world.routines.push_back(std::move(routine));
  }
  std::sort(world.routines.begin(), world.routines.end(),
            [](const Routine& a, const Routine& b) { return a.id < b.id; });

  // Maps the absolute places of a structure's sub-calls to its number in world.compounds, so cells
  // that draw the same structure share one instance.
  std::map<std::vector<int64_t>, size_t> compound_numbers;
  const DrawState plain{1, true, false};
  for (int x = 0; x < 16 * width; ++x) {
    for (int y = 0; y < rows; ++y) {
      const size_t c = static_cast<size_t>(x) * rows + y;
      const Cell& cell = world.cells[c];
      for (const auto& list : world.types[cell.type].lists) {
        for (const ListEntry& e : list) {
          const Routine* r = world.routine(e.routine);
          if (r == nullptr || !r->has_sub_calls) continue;
          const Variant* v = r->select(plain);
          if (v == nullptr) continue;
          // Offsets are added to the cell's own position. An entry in column 1 with dx 0 and one
          // in column 2 with dx -2048 both give 2048, and so can produce equal keys.
          const int64_t px = int64_t{2048} * x + e.dx, py = int64_t{2048} * y + e.dy,
                        pz = int64_t{224} * cell.height + e.dz;
          std::vector<int64_t> key;
          for (const SubCall& s : v->calls) {
            key.push_back(s.routine);
            key.push_back(px + s.x);
            key.push_back(py + s.y);
            key.push_back(pz + s.z);
          }
          // The current size is the number the new instance will get. If the key is known, emplace
          // changes nothing and returns the earlier number.
          auto [it, added] = compound_numbers.emplace(std::move(key), world.compounds.size());
          if (added) {
            // The first cell found sets the instance's routine and position. Later cells are only
            // added to its list.
            CompoundInstance instance;
            instance.routine = e.routine;
            instance.x = static_cast<int32_t>(px);
            instance.y = static_cast<int32_t>(py);
            instance.z = static_cast<int32_t>(pz);
            world.compounds.push_back(std::move(instance));
          }
          auto& cells = world.compounds[it->second].cells;
          // Cells are visited in ascending order, so comparing with the last one is enough to
          // avoid duplicates. At most 25 * 256 = 6400 cells exist, which fits 16 bits.
          if (cells.empty() || cells.back() != c) cells.push_back(static_cast<uint16_t>(c));
        }
      }
    }
  }

  world.routine_count = static_cast<int32_t>(world.routines.size());
  for (const Routine& r : world.routines) {
    if (!r.error.empty()) ++world.failed_routine_count;
    if (r.has_sub_calls) ++world.calling_routine_count;
    world.variant_count += static_cast<int32_t>(r.variants.size());
    if (r.positional) ++world.positional_routine_count;
  }
  world.probe_runs = prober.runs;
  world.extract_ms =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() /
      1'000'000.0;
  // Sorting comes first because unique removes only neighbouring duplicates.
  std::sort(world.warnings.begin(), world.warnings.end());
  world.warnings.erase(std::unique(world.warnings.begin(), world.warnings.end()), world.warnings.end());
  return true;
}

}  // namespace zolta::enhanced
