// Fuzz target: loading a whole art set with one DOS file, PC-98 file or Macintosh
// PICT (chosen by byte 0) replaced by the rest of the input. The set is made once,
// before the first input (making it runs the picture tools, which takes seconds).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "art_kit.h"
#include "graphics/substitution.h"

namespace {

using zolta::test_art::Bytes;

struct Materials {
  std::map<std::string, Bytes> dos = zolta::test_art::kit_dos_files();
  std::map<std::string, Bytes> pc98 = zolta::test_art::kit_pc98_files();
  std::map<int, Bytes> picts = zolta::test_art::kit_picts();
  std::vector<std::string> dos_names;
  std::vector<std::string> pc98_names;
  std::vector<int> pict_ids;

  Materials() {
    for (const auto& [name, bytes] : dos) dos_names.push_back(name);
    for (const auto& [name, bytes] : pc98) pc98_names.push_back(name);
    for (const auto& [id, bytes] : picts) pict_ids.push_back(id);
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
  if (choice < m.dos_names.size()) {
    dos_name = m.dos_names[choice];
    if (data[0] & 0x80) art = Art::pc98;
  } else if ((choice -= m.dos_names.size()) < m.pc98_names.size()) {
    pc98_name = m.pc98_names[choice];
    art = Art::pc98;
  } else {
    pict = m.pict_ids[choice - m.pc98_names.size()];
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
    return it == m.pc98.end() ? Bytes{} : it->second;
  };
  files.mac_pict = [&](int16_t id) {
    if (id == pict) return input;
    auto it = m.picts.find(id);
    return it == m.picts.end() ? Bytes{} : it->second;
  };
  Substitution substitution(art, files);
  for (const std::string& line : substitution.warnings()) {
    if (line.empty()) __builtin_trap();
  }
  return 0;
}
