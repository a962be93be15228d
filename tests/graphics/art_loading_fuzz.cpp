// Fuzz target: loading a whole art set with one DOS file, PC-98 file or Macintosh
// PICT (chosen by byte 0) replaced by the rest of the input. The set is made once,
// before the first input (making it runs the picture tools, which takes seconds).
// Each input loads only the screens that use the replaced file: the main art of every
// other screen is left out, so the loader skips those screens after one look-up
// instead of decoding the same pictures again for every input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "art_kit.h"
#include "graphics/screen_table.h"
#include "graphics/substitution.h"

namespace {

using zolta::test_art::Bytes;
namespace graphics = zolta::graphics;

// The files left out while one file is replaced: the main art of the screens that
// do not use it.
struct LeftOut {
  std::set<std::string> pc98;
  std::set<int> picts;
};

// The main art of a screen: what the loader reads first and skips the screen without.
void add_main_art(const graphics::ScreenSpec& spec, LeftOut& out) {
  if (spec.pc98.pc98_file != nullptr) out.pc98.insert(spec.pc98.pc98_file);
  if (spec.mac.pict != 0) out.picts.insert(spec.mac.pict);
  for (const graphics::Paint& paint : spec.mac.paints)
    if (paint.pict != 0) out.picts.insert(paint.pict);
}

bool uses_pict(const graphics::ArtSpec& side, int id) {
  if (side.pict == id || side.mask_pict == id) return true;
  for (const graphics::Paint& paint : side.paints)
    if (paint.pict == id) return true;
  for (const graphics::Indicator& indicator : side.indicators)
    if (indicator.pict == id) return true;
  return false;
}

// `uses` says whether a screen reads the replaced file; a file that no screen reads
// counts as read by the screens with a handler.
LeftOut left_out(const std::vector<graphics::ScreenSpec>& table,
                 const std::function<bool(const graphics::ScreenSpec&)>& uses) {
  std::vector<bool> used(table.size());
  bool any = false;
  for (size_t i = 0; i < table.size(); ++i) any = any || (used[i] = uses(table[i]));
  if (!any)
    for (size_t i = 0; i < table.size(); ++i) used[i] = table[i].mac.handler != 0;
  LeftOut kept, out;
  for (size_t i = 0; i < table.size(); ++i) add_main_art(table[i], used[i] ? kept : out);
  for (const std::string& name : kept.pc98) out.pc98.erase(name);
  for (int id : kept.picts) out.picts.erase(id);
  out.pc98.erase("ZOLTA.EXE");  // the palette
  return out;
}

// The pieces that the dashboard and course map handlers load themselves (PICTs that no
// screen names) are left out too, but for the replaced one, so a handler stops after
// its look-ups. The dashboard's gauge fill levels need the lit speed and revs gauges and
// the digit strip: these stay together when one of them is replaced.
constexpr int kGaugePieces[3] = {16972, 4612, 18439};

void leave_out_pieces(LeftOut& out, const std::vector<int>& pieces, int replaced_pict) {
  const auto gauge = [](int id) { return std::find(std::begin(kGaugePieces), std::end(kGaugePieces), id) !=
                                         std::end(kGaugePieces); };
  for (int id : pieces)
    if (id != replaced_pict && !(gauge(id) && gauge(replaced_pict))) out.picts.insert(id);
}

struct Materials {
  std::map<std::string, Bytes> dos = zolta::test_art::kit_dos_files();
  std::map<std::string, Bytes> pc98 = zolta::test_art::kit_pc98_files();
  std::map<int, Bytes> picts = zolta::test_art::kit_picts();
  std::vector<std::string> dos_names;
  std::vector<std::string> pc98_names;
  std::vector<int> pict_ids;
  std::vector<LeftOut> dos_left_out, pc98_left_out, pict_left_out;

  Materials() {
    const std::vector<graphics::ScreenSpec> table = graphics::make_table();
    std::vector<int> pieces;
    for (const auto& pict_file : picts) {
      const int id = pict_file.first;
      if (std::none_of(table.begin(), table.end(), [&](const graphics::ScreenSpec& s) { return uses_pict(s.mac, id); }))
        pieces.push_back(id);
    }
    // Which pieces each handler screen loads: one Macintosh load with only that screen.
    std::vector<std::set<int>> loaded_by(table.size());
    for (size_t h = 0; h < table.size(); ++h) {
      if (table[h].mac.handler == 0) continue;
      const LeftOut others = left_out(table, [&](const graphics::ScreenSpec& s) { return &s == &table[h]; });
      graphics::ArtFiles files;
      files.dos = [&](const std::string& name) {
        auto it = dos.find(name);
        return it == dos.end() ? Bytes{} : it->second;
      };
      files.mac_pict = [&](int16_t id) {
        auto it = picts.find(id);
        if (it == picts.end() || others.picts.count(id) != 0) return Bytes{};
        loaded_by[h].insert(id);
        return it->second;
      };
      graphics::Substitution load(graphics::Art::mac, files);
    }
    const auto same = [](const char* a, const std::string& b) { return a != nullptr && b == a; };
    for (const auto& file : dos) {
      const std::string& name = file.first;
      dos_names.push_back(name);
      dos_left_out.push_back(left_out(table, [&](const graphics::ScreenSpec& s) { return same(s.dos_file, name); }));
      leave_out_pieces(dos_left_out.back(), pieces, 0);
    }
    for (const auto& file : pc98) {
      const std::string& name = file.first;
      pc98_names.push_back(name);
      pc98_left_out.push_back(
          left_out(table, [&](const graphics::ScreenSpec& s) { return same(s.pc98.pc98_file, name); }));
    }
    for (const auto& pict_file : picts) {
      const int id = pict_file.first;
      pict_ids.push_back(id);
      pict_left_out.push_back(left_out(table, [&](const graphics::ScreenSpec& s) {
        return uses_pict(s.mac, id) || loaded_by[static_cast<size_t>(&s - table.data())].count(id) != 0;
      }));
      leave_out_pieces(pict_left_out.back(), pieces, id);
    }
  }
};

const Materials& materials() {
  static const Materials m;
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  materials();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::graphics;
  const Materials& m = materials();
  if (size < 1) return 0;
  const Bytes input(data + 1, data + size);
  size_t choice = data[0] % (m.dos_names.size() + m.pc98_names.size() + m.pict_ids.size());
  std::string dos_name, pc98_name;
  int pict = 0;
  Art art = Art::mac;
  const LeftOut* out = nullptr;
  if (choice < m.dos_names.size()) {
    dos_name = m.dos_names[choice];
    out = &m.dos_left_out[choice];
    if (data[0] & 0x80) art = Art::pc98;
  } else if ((choice -= m.dos_names.size()) < m.pc98_names.size()) {
    pc98_name = m.pc98_names[choice];
    out = &m.pc98_left_out[choice];
    art = Art::pc98;
  } else {
    choice -= m.pc98_names.size();
    pict = m.pict_ids[choice];
    out = &m.pict_left_out[choice];
  }
  ArtFiles files;
  files.dos = [&](const std::string& name) {
    if (name == dos_name) return input;
    auto it = m.dos.find(name);
    return it == m.dos.end() ? Bytes{} : it->second;
  };
  files.pc98 = [&](const std::string& name) {
    if (name == pc98_name) return input;
    auto it = m.pc98.find(name);
    return it == m.pc98.end() || out->pc98.count(name) != 0 ? Bytes{} : it->second;
  };
  files.mac_pict = [&](int16_t id) {
    if (id == pict) return input;
    auto it = m.picts.find(id);
    return it == m.picts.end() || out->picts.count(id) != 0 ? Bytes{} : it->second;
  };
  Substitution substitution(art, files);
  for (const std::string& line : substitution.warnings()) {
    if (line.empty()) __builtin_trap();
  }
  return 0;
}
