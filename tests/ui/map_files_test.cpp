// Map and object-pack files: a name's path, loading one with each way it can fail, and
// cleaning a typed name.
#include <gtest/gtest.h>

#include <fstream>

#include "support/hostile_files.h"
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
    const std::string shown = name == nul_name ? "plain?x" : name;
    EXPECT_FALSE(ui::load_map(maps.path(), name, error)) << name;
    EXPECT_EQ(error, "there's no map called \"" + shown + "\"");
    EXPECT_FALSE(ui::load_object_pack(maps.path(), name, error)) << name;
    EXPECT_EQ(error, "there's no set of objects called \"" + shown + "\"");
  }
}

// A FIFO, a device, a folder or a file far too large under a map's or a pack's name: both
// loaders refuse it at once, naming the file and saying why.
TEST(MapFiles, WhatIsNoMapOrPackIsRefusedAtOnce) {
  TempDir folder;
  struct Loader {
    const char* extension;
    uint64_t limit;
    const char* limit_text;
    std::function<bool(std::string&)> load;
  };
  const Loader loaders[] = {
      {".zmap", ui::kMapFileLimit, "1 MB",
       [&](std::string& error) { return ui::load_map(folder.path(), "Harbour", error).has_value(); }},
      {".zobj", ui::kObjectPackFileLimit, "4 MB",
       [&](std::string& error) { return ui::load_object_pack(folder.path(), "Harbour", error).has_value(); }},
  };
  for (const Loader& loader : loaders) {
    const std::filesystem::path file = folder / (std::string("Harbour") + loader.extension);
    for (const Hostile kind : kHostileKinds) {
      SCOPED_TRACE(std::string(loader.extension) + ", " + hostile_name(kind));
      make_hostile(file, kind, loader.limit + 1);
      const std::optional<std::string> said = in_child([&] {
        std::string error;
        return loader.load(error) ? std::string("loaded") : error;
      });
      ASSERT_TRUE(said) << "blocked, or read without end";
      EXPECT_EQ(*said, "couldn't read " + file.string() + " (" + hostile_reason(kind, loader.limit_text) + ")");
    }
  }
  EXPECT_LT(game::CityMap{}.serialize().size() * 50, ui::kMapFileLimit);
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
