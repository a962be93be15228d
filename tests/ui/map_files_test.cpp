// Map files: a name's path in the maps folder, and loading one with each way it can fail.
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "ui/map_files.h"

namespace zolta::testing {
namespace {

TEST(MapFiles, PathOfAName) {
  EXPECT_EQ(ui::map_path("/maps", "Nob Hill"), std::filesystem::path("/maps/Nob Hill.zmap"));
  EXPECT_EQ(ui::map_path("/maps", "Caf\xC3\xA9").filename().string(), "Caf\xC3\xA9.zmap");
}

TEST(MapFiles, Loads) {
  TempDir maps;
  game::CityMap map;
  map.layout.fill(4);
  map.name = "Own name";
  std::ofstream(maps / "Named.zmap") << map.serialize();
  map.name.clear();
  std::ofstream(maps / "Unnamed.zmap") << map.serialize();
  std::ofstream(maps / "Broken.zmap") << "ZOLTA2026 MAP 1\nlayout\n1 2 3\n";

  std::string error;
  const std::optional<game::CityMap> named = ui::load_map(maps.path(), "Named", error);
  ASSERT_TRUE(named) << error;
  EXPECT_EQ(named->name, "Own name");
  EXPECT_EQ(named->sharing(4), 25);
  const std::optional<game::CityMap> unnamed = ui::load_map(maps.path(), "Unnamed", error);
  ASSERT_TRUE(unnamed) << error;
  EXPECT_EQ(unnamed->name, "Unnamed");

  EXPECT_FALSE(ui::load_map(maps.path(), "Broken", error));
  EXPECT_EQ(error, "line 3: expected 5 numbers");
  EXPECT_FALSE(ui::load_map(maps.path(), "Nowhere", error));
  EXPECT_EQ(error, "there's no map called \"Nowhere\"");
  EXPECT_FALSE(ui::load_map(maps / "missing folder", "Named", error));
  EXPECT_EQ(error, "there's no map called \"Named\"");
}

}  // namespace
}  // namespace zolta::testing
