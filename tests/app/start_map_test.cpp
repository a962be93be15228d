// The start-up's map choice, one case per log line, and the online race's note of the
// host's map, whose name arrives from the peer.
#include <gtest/gtest.h>

#include <fstream>

#include "app/start_map.h"
#include "game/city_map.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace zolta::testing {
namespace {

// Each case runs install_start_map on a machine of its own and compares the whole log, so an extra
// line fails it just as a missing one does.
TEST(StartMap, LogsWhichMapTheRaceUses) {
  TempDir maps;
  game::CityMap good;
  good.layout.fill(2);
  std::ofstream(maps / "Good.zmap") << good.serialize();
  std::ofstream(maps / "Bad.zmap") << "ZOLTA2026 MAP 2\n";

  const struct {
    const char* map;
    bool link;
    std::vector<std::string> log;
  } kCases[] = {
      {"", false, {}},
      {"Good", true, {"INFO: Map: the original (two-player races use it)"}},
      {"Good", false, {"INFO: Map: Good"}},
      {"Nowhere", false, {"WARN: Map Nowhere: there's no map called \"Nowhere\"; the original instead"}},
      {"Bad", false, {"WARN: Map Bad: line 1: not a ZOLTA! 2026 map file; the original instead"}},
  };
  for (const auto& c : kCases) {
    host::Machine machine(host::MachineConfig{});
    Options options;
    // A listening port is enough to make this a two-player race: "Good" is then passed over for
    // the original map, with an INFO line and no warning.
    if (c.link) options.link_listen = 4000;
    Settings settings;
    settings.map = c.map;
    // Starts after the machine is built, so that only lines logged from here on count.
    LogCapture log;
    install_start_map(options, settings, maps.path(), machine);
    EXPECT_EQ(log.lines(), c.log) << c.map;
  }
}

TEST(StartMap, TheHostsMapNameIsShownAsPrintableText) {
  EXPECT_EQ(host_map_note("Bayside"), "Map: Bayside (the host's, for both players)");
  // The escape byte and the newline each become one "?", while the printable "[2J" between them
  // stays.
  EXPECT_EQ(host_map_note("Bay\x1b[2J\nside"), "Map: Bay?[2J?side (the host's, for both players)");
  // Of 300 letters the first 40 are kept.
  EXPECT_EQ(host_map_note(std::string(300, 'a')), "Map: " + std::string(40, 'a') + " (the host's, for both players)");
}

}  // namespace
}  // namespace zolta::testing
