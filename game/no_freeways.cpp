/*
 * Turns the running game into the city without freeways through watches on its code. At game start
 * the map, cell types, route records, road lists and rule bytes are rewritten in the game's
 * memory, and the offsets of the new lists are kept in one Traffic object. During play the traffic
 * watches use those offsets to process each special road from one list only, run extra passes for
 * other big tiles and then copy the results between lists. Further watches adjust the drawing, the
 * opponent's view and a few jumps.
 */
#include "game/no_freeways.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/city_map.h"
#include "game/no_freeway_data.h"
#include "game/no_freeway_drawing.h"
#include "game/no_freeway_points.h"

namespace zolta::game {
namespace {

constexpr uint16_t kEnd = 0xFFFF;
// With the nine group roads added, a joined list has at most 73 entries, within the 128 that
// copy_cells reads.
constexpr int kMostCityEntries = 64;
constexpr int kMostBayTileEntries = 32;
// Must stay above kGroupEntries, so that a list with more than nine roads is counted as such and
// refused.
constexpr int kMostLookedAt = 16;
constexpr int kGroupEntries = 9;
// Stops the copying of a record in which no FFFFh turns up.
constexpr int kMostOwnPoints = 200;
constexpr int kRouteLists = 64;

// What the traffic watches share.
struct Traffic {
  // Offset of the joined list, or 0 when it wasn't made; skip_road_entry and end_of_pass do
  // nothing while it is 0.
  uint16_t joined = 0;
  uint16_t bay_list = 0;
  // 0 when the game's own pass is running, otherwise the index in extra of the next big tile to
  // run.
  size_t step = 0;
  std::vector<uint16_t> extra;
  // The road list of the big tile whose pass the game itself started.
  uint16_t current = 0;
  // This and saved hold the pass state from before the extra passes, put back when they are done.
  uint16_t saved_tile = 0;
  std::array<uint16_t, 5> saved{};
};

uint16_t word_at(const host::Memory& memory, uint16_t offset) {
  // The second byte's offset wraps within the segment, so a word at FFFFh takes its high byte from
  // offset 0.
  return static_cast<uint16_t>(memory.data[data_linear(offset)] |
                               memory.data[data_linear(static_cast<uint16_t>(offset + 1))] << 8);
}

void put_word(host::Memory& memory, uint16_t offset, uint16_t value) {
  memory.write8(data_linear(offset), static_cast<uint8_t>(value));
  memory.write8(data_linear(static_cast<uint16_t>(offset + 1)), static_cast<uint8_t>(value >> 8));
}

void put_words(host::Memory& memory, uint16_t offset, const std::vector<uint16_t>& words) {
  for (uint16_t word : words) {
    put_word(memory, offset, word);
    offset = static_cast<uint16_t>(offset + 2);
  }
}

// Appends the entries (two words each) of the road list at list before its end, at most `most`.
int append_entries(const host::Memory& memory, uint16_t list, int most, std::vector<uint16_t>& out) {
  // Counts entries, not words. A result equal to `most` doesn't tell whether the list ended there.
  int count = 0;
  for (; count < most; ++count) {
    const auto at = static_cast<uint16_t>(list + 4 * count);
    const uint16_t road = word_at(memory, at);
    if (road == kEnd) break;
    out.push_back(road);
    out.push_back(word_at(memory, static_cast<uint16_t>(at + 2)));
  }
  return count;
}

// The nine entries of a group's list, when it holds exactly nine roads of the group.
bool append_group(const host::Memory& memory, uint16_t list, bool (*member)(uint16_t), std::vector<uint16_t>& out) {
  // Collected apart, so that out is untouched when the list is refused.
  std::vector<uint16_t> entries;
  if (append_entries(memory, list, kMostLookedAt, entries) != kGroupEntries) return false;
  for (size_t i = 0; i < entries.size(); i += 2) {
    if (!member(entries[i])) return false;
  }
  out.insert(out.end(), entries.begin(), entries.end());
  return true;
}

bool group_a(uint16_t road) { return road != 0xEB28 && golden_gate(road); }

// Free space ends at 7970h, where the new cell types begin; going past it would overwrite them.
// The 32-bit sum can't wrap as a 16-bit offset would.
bool fits(uint32_t at, size_t words) { return at + 2 * words <= kNfFreeEnd; }

// The route record of road with the leg's points after its first `keep` points.
std::vector<uint16_t> route_record(const host::Memory& memory, uint16_t road, const Leg& leg) {
  std::vector<uint16_t> words;
  // A record opens with four words that are copied unchanged; its points follow from byte 8, two
  // words each, until an x of FFFFh.
  for (int i = 0; i < 4; ++i) words.push_back(word_at(memory, static_cast<uint16_t>(road + 2 * i)));
  const int own = leg.keep < 0 ? kMostOwnPoints : leg.keep;
  for (int i = 0; i < own; ++i) {
    const auto at = static_cast<uint16_t>(road + 8 + 4 * i);
    const uint16_t x = word_at(memory, at);
    if (x == kEnd) break;
    words.push_back(x);
    words.push_back(word_at(memory, static_cast<uint16_t>(at + 2)));
  }
  // Each added point is stored relative to the big tile of the point before it, the first one
  // relative to leg.tile. In the first leg, tile 1 turns 63488 into 30720 and 71680 into 38912;
  // 71680 lies in tile 2, so 77824 becomes 12288. A step into a lower tile goes negative and wraps
  // to 16 bits.
  int tx = leg.tile[0];
  int ty = leg.tile[1];
  for (const Point& p : leg.points) {
    words.push_back(static_cast<uint16_t>(p.x - 32768 * tx));
    words.push_back(static_cast<uint16_t>(p.y - 32768 * ty));
    tx = p.x / 32768;
    ty = p.y / 32768;
  }
  words.push_back(kEnd);
  return words;
}

// Points the route-list entries of road with the leg's key at the new record.
void redirect_routes(host::Memory& memory, uint16_t road, int key, uint16_t record) {
  // Four blocks of three lists are searched, and each matching entry is changed, not just the
  // first. Only the road word is replaced; the key word stays.
  for (int b = 0; b < 4; ++b) {
    const uint16_t block = word_at(memory, static_cast<uint16_t>(kNfRouteBlocks + 2 * b));
    for (int l = 0; l < 3; ++l) {
      const uint16_t list = word_at(memory, static_cast<uint16_t>(block + 2 * l));
      for (int e = 0; e < kRouteLists; ++e) {
        const auto at = static_cast<uint16_t>(list + 4 * e);
        const uint16_t entry_road = word_at(memory, at);
        if (entry_road == kEnd) break;
        if (entry_road == road && word_at(memory, static_cast<uint16_t>(at + 2)) == static_cast<uint16_t>(key)) {
          put_word(memory, at, record);
        }
      }
    }
  }
}

// Writes the legs' route records from 7602h on; returns where the free space goes on.
uint32_t write_routes(host::Memory& memory) {
  uint32_t p = kNfFreeStart;
  for (const Leg& leg : legs()) {
    for (uint16_t road : leg.roads) {
      if (road == 0) continue;
      const std::vector<uint16_t> record = route_record(memory, road, leg);
      // A record that doesn't fit is left out and its road keeps the old route. p stays put, so a
      // shorter record may still fit later.
      if (!fits(p, record.size())) continue;
      put_words(memory, static_cast<uint16_t>(p), record);
      redirect_routes(memory, road, leg.key, static_cast<uint16_t>(p));
      p += static_cast<uint32_t>(2 * record.size());
    }
  }
  return p;
}

void apply_rule_edits(host::Memory& memory) {
  for (const CellEdit& edit : kRuleEdits) {
    const int t = CityMap::tile_of(edit.x, edit.y);
    const uint16_t rules = word_at(memory, static_cast<uint16_t>(kNfRuleTables + 2 * t));
    memory.write8(data_linear(static_cast<uint16_t>(rules + CityMap::cell_of(edit.x, edit.y))), edit.value);
  }
}

// The city list and the Golden Gate roads as one list at the first even offset from p, with
// end just past it; 0 when it can't be made.
uint16_t write_joined_list(host::Memory& memory, uint32_t p, uint32_t& end) {
  // Everything that can fail is checked before the first write, so a return of 0 leaves memory and
  // end unchanged.
  std::vector<uint16_t> list;
  append_entries(memory, kNfCityList, kMostCityEntries, list);
  if (!append_group(memory, kNfGroupAList, group_a, list)) return 0;
  list.push_back(kEnd);
  const uint32_t at = (p + 1) & ~1u;
  if (!fits(at, list.size())) return 0;
  put_words(memory, static_cast<uint16_t>(at), list);
  end = at + static_cast<uint32_t>(2 * list.size());
  const auto joined = static_cast<uint16_t>(at);
  // Each big tile that used the city list now uses the joined one; tiles with other lists are left
  // alone.
  for (int t = 0; t < kBigTiles; ++t) {
    const auto entry = static_cast<uint16_t>(kNfTileLists + 2 * t);
    if (word_at(memory, entry) == kNfCityList) put_word(memory, entry, joined);
  }
  if (word_at(memory, kNfListWord) == kNfListEFBE) put_word(memory, kNfListWord, kNfListEFC0);
  return joined;
}

// The bay tile's list and the bay roads as one list, right after at; 0 when it can't be made.
uint16_t write_bay_list(host::Memory& memory, uint32_t at) {
  // Tile 10 must still point at the expected list, otherwise its entry would be replaced by a list
  // built from another one.
  if (word_at(memory, kNfTile10List) != kNfBayTileList) return 0;
  std::vector<uint16_t> list;
  append_entries(memory, kNfBayTileList, kMostBayTileEntries, list);
  if (!append_group(memory, kNfBayRoads, bay_car, list)) return 0;
  list.push_back(kEnd);
  if (!fits(at, list.size())) return 0;
  put_words(memory, static_cast<uint16_t>(at), list);
  put_word(memory, kNfTile10List, static_cast<uint16_t>(at));
  return static_cast<uint16_t>(at);
}

// The order matters: the routes take the free space first, the joined list starts where they stop,
// and the bay list starts at the joined list's end. If the map can't be read nothing is changed.
// Without a joined list the rule edits and the bay list are left out, though the cell types, roads
// and routes are already written.
void game_start(host::Memory& memory, Traffic& traffic) {
  std::string error;
  std::optional<CityMap> map = CityMap::read(memory, error);
  if (!map) return;
  add_no_freeway_cell_types(memory);
  add_no_freeway_roads(*map);
  map->write(memory);
  const uint32_t p = write_routes(memory);
  uint32_t end = 0;
  traffic.joined = write_joined_list(memory, p, end);
  if (traffic.joined == 0) return;
  apply_rule_edits(memory);
  traffic.bay_list = write_bay_list(memory, end);
}

// The new lists repeat roads that other lists hold too. Golden Gate roads are therefore processed
// only from the bay tile's list, old or new, and bay roads only from their own list; copy_lists
// carries the results to the other copies.
void skip_road_entry(host::Cpu& cpu, const Traffic& traffic) {
  if (traffic.joined == 0) return;
  const uint16_t list = word_at(cpu.memory, kNfPassList);
  const uint16_t road = cpu.regs.si;
  bool skip = false;
  if (golden_gate(road)) {
    skip = list != kNfBayTileList && (traffic.bay_list == 0 || list != traffic.bay_list);
  } else if (bay_car(road)) {
    skip = list != kNfBayRoadList;
  }
  if (skip) {
    // Entries are 4 bytes, so bx has to move on here before the loop resumes at its next entry.
    cpu.regs.bx = static_cast<uint16_t>(cpu.regs.bx + 4);
    cpu.regs.ip = kNfNextEntry;
  }
}

// Golden Gate results come from whichever bay tile list was processed. No checks are needed around
// the calls, since copy_cells ignores a target of 0 or one equal to its source.
void copy_lists(host::Memory& memory, const Traffic& traffic) {
  const uint16_t from =
      traffic.bay_list != 0 && traffic.bay_list == traffic.current ? traffic.bay_list : kNfBayTileList;
  copy_cells(memory, from, traffic.joined, golden_gate);
  copy_cells(memory, from, traffic.bay_list, golden_gate);
  copy_cells(memory, from, kNfBayTileList, golden_gate);
  copy_cells(memory, kNfBayRoadList, traffic.joined, bay_car);
  copy_cells(memory, kNfBayRoadList, traffic.bay_list, bay_car);
}

// Runs at the end of each pass and may send the game back to the pass start for another big tile.
// With extra {15, 8}, the first end saves the state and sets the tile word to 30, the second sets
// it to 16, and the third restores the state and copies the lists.
void end_of_pass(host::Cpu& cpu, Traffic& traffic) {
  if (traffic.joined == 0) return;
  host::Memory& memory = cpu.memory;
  if (traffic.step != 0) {
    if (traffic.step < traffic.extra.size()) {
      put_word(memory, kNfPassTile, static_cast<uint16_t>(2 * traffic.extra[traffic.step]));
      ++traffic.step;
      cpu.regs.ip = kNfPassStart;
      return;
    }
    traffic.step = 0;
    put_word(memory, kNfPassTile, traffic.saved_tile);
    for (size_t i = 0; i < traffic.saved.size(); ++i) put_word(memory, kNfPassWords[i], traffic.saved[i]);
  } else {
    const uint16_t tile_word = word_at(memory, kNfPassTile);
    // With no valid big tile there is no list to look up, so neither extra passes nor copying take
    // place.
    if (tile_word > 49) return;
    traffic.current = word_at(memory, static_cast<uint16_t>(kNfTileLists + tile_word));
    traffic.extra.clear();
    const bool bay_list = traffic.bay_list != 0;
    if (traffic.current == kNfBayTileList) {
      if (bay_list) traffic.extra.push_back(8);
    } else {
      // Tile 15 is left out when the current list is already a bay tile list, and tile 8 when it
      // is the bay road list.
      if (!(bay_list && traffic.current == traffic.bay_list)) traffic.extra.push_back(15);
      if (traffic.current != kNfBayRoadList && bay_list) traffic.extra.push_back(8);
    }
    if (!traffic.extra.empty()) {
      traffic.saved_tile = tile_word;
      for (size_t i = 0; i < traffic.saved.size(); ++i) traffic.saved[i] = word_at(memory, kNfPassWords[i]);
      put_word(memory, kNfPassTile, static_cast<uint16_t>(2 * traffic.extra[0]));
      traffic.step = 1;
      cpu.regs.ip = kNfPassStart;
      return;
    }
  }
  copy_lists(memory, traffic);
}

// The opponent's map cell, from its big tile words and the cell bits of its position.
void opponent_cell(const host::Memory& memory, int& x, int& y) {
  // Bits 3-6 of the byte give the cell within the big tile: tile x 2 with byte 37h gives 32 + 6 =
  // 38.
  x = 16 * word_at(memory, kNfOpponentTileX) + ((memory.data[data_linear(kNfOpponentCellX)] >> 3) & 15);
  y = 16 * word_at(memory, kNfOpponentTileY) + ((memory.data[data_linear(kNfOpponentCellY)] >> 3) & 15);
}

}  // namespace

void install_opponent_look(host::Cpu& cpu) {
  cpu.add_watch(kNfOpponentLook.linear, [](host::Cpu& c) {
    const uint16_t road = word_at(c.memory, c.regs.si);
    const bool a = group_a(road);
    if (!a && !bay_car(road)) return;
    int x = 0;
    int y = 0;
    opponent_cell(c.memory, x, y);
    // Type 0 will do, because only group C looks at the type and those roads have already
    // returned.
    const Placement placement = no_freeway_placement(road, x, y, 0);
    // Group A roads are hidden in `always` cells as well as `never` ones; bay roads only in
    // `never` cells.
    if (a ? placement != Placement::normal : placement == Placement::never) c.regs.ip = kNfOpponentHidden;
  });
  cpu.add_watch(kNfOpponentLane.linear, [](host::Cpu& c) {
    c.regs.ax &= 0x7FF;
    if (!bay_car(static_cast<uint16_t>(c.regs.bx - 2))) return;
    int x = 0;
    int y = 0;
    opponent_cell(c.memory, x, y);
    // Any bay road and any y from 0 to 11 give the same lane, so fixed values stand in for them.
    if (x == 38 && y < 12) c.regs.ax = static_cast<uint16_t>(no_freeway_lane_x(0xED68, 38, 0, c.regs.ax));
  });
}

void install_no_freeways(host::Machine& machine) {
  host::Cpu& cpu = machine.cpu;
  // Shared by the watches that capture it, which keep it alive after this function returns.
  auto traffic = std::make_shared<Traffic>();
  cpu.add_watch(kNfGameStart.linear, [traffic](host::Cpu& c) { game_start(c.memory, *traffic); });
  cpu.add_watch(kNfRoadEntry.linear, [traffic](host::Cpu& c) { skip_road_entry(c, *traffic); });
  for (const CodePoint& point : {kNfBayListAx, kNfBayListBp}) {
    cpu.add_watch(point.linear, [traffic, at = point.offset](host::Cpu& c) {
      uint16_t& reg = at == kNfBayListAx.offset ? c.regs.ax : c.regs.bp;
      // Shows the game the old list's offset in place of the new one, so code that works with this
      // register still finds the bay tile's list it knows.
      if (traffic->bay_list != 0 && reg == traffic->bay_list) reg = kNfBayTileList;
    });
  }
  cpu.add_watch(kNfPassEnd.linear, [traffic](host::Cpu& c) { end_of_pass(c, *traffic); });
  install_no_freeway_drawing(cpu);
  install_opponent_look(cpu);
  cpu.add_watch(kNfSkip1.linear, [](host::Cpu& c) { c.regs.ip = kNfSkip1To; });
  cpu.add_watch(kNfSkip2.linear, [](host::Cpu& c) {
    // The counter is moved on by 2 here before the jump to kNfSkip2To.
    put_word(c.memory, kNfRouteCounter, static_cast<uint16_t>(word_at(c.memory, kNfRouteCounter) + 2));
    c.regs.ip = kNfSkip2To;
  });
  cpu.add_watch(kNfRampSkip.linear, [](host::Cpu& c) {
    // Route 0 is a real ramp, so the test is for 0 or more; other roads carry on in the game's
    // code.
    if (freeway_ramp_route(c.regs.bx) >= 0) c.regs.ip = kNfRampSkipTo;
  });
}

}  // namespace zolta::game
