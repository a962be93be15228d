// Map and object-pack files: a name's path, loading one with each way it can fail, and
// cleaning a typed name.
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "ui/clean_name.h"
#include "ui/map_files.h"
#include "ui/pack_files.h"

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

// A name that holds a folder separator or a NUL names no file, even where one could be
// reached through it: both loaders answer as for a missing file.
TEST(MapFiles, NamesWithSeparatorsOrNulNameNoFile) {
  TempDir maps;
  game::CityMap map;
  std::filesystem::create_directories(maps / "sub");
  std::ofstream(maps / "sub" / "inner.zmap") << map.serialize();
  std::ofstream(maps / "plain.zmap") << map.serialize();
  std::ofstream(maps / "sub" / "inner.zobj") << "ZOLTA2026 MODELS 1\n";
  std::string error;
  ASSERT_TRUE(ui::load_map(maps.path(), "plain", error)) << error;

  const std::string nul_name("plain\0x", 7);
  const std::string names[] = {"sub/inner", "../" + maps.path().filename().string() + "/plain", nul_name};
  for (const std::string& name : names) {
    EXPECT_FALSE(ui::load_map(maps.path(), name, error)) << name;
    EXPECT_EQ(error, "there's no map called \"" + name + "\"");
    EXPECT_FALSE(ui::load_object_pack(maps.path(), name, error)) << name;
    EXPECT_EQ(error, "there's no set of objects called \"" + name + "\"");
  }
}

TEST(MapFiles, CleanName) {
  const struct {
    std::string typed;
    std::string name;
  } cases[] = {
      {"  My map! 2  ", "My map 2"},
      {std::string(45, 'a'), std::string(40, 'a')},
      {"!?./\\:*", ""},
      {"\xC3\xA9\xC3\xA8\xC3\xAA", ""},  // accented letters only
      {std::string(10, ' ') + std::string(35, 'b'), std::string(30, 'b')},
      {"Caf\xC3\xA9 racer", "Caf racer"},
      {"a-b_c 9", "a-b_c 9"},
      {std::string("x\0y", 3), "xy"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::clean_name(c.typed), c.name) << c.typed;
}

}  // namespace
}  // namespace zolta::testing
