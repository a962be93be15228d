// Object packs found by name in the objects folder and loaded.
#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"
#include "ui/pack_files.h"

namespace zolta::ui {
namespace {

// Turns a pack's name into a path with pack_path and loads it with load_object_pack, first from a
// temporary folder that the test fills itself, then from the source tree's seeds. One error string
// serves several loads in a row, so each message expected after a failure must have replaced the
// one before.
TEST(PackFiles, PathsAndLoading) {
  testing::TempDir dir;
  EXPECT_EQ(pack_path(dir.path(), "My pack"), dir.path() / "My pack.zobj");
  // The name is given as UTF-8 bytes and must reach the file name unchanged.
  EXPECT_EQ(pack_path(dir.path(), "V\xC3\xA9lo"), dir.path() / "V\xC3\xA9lo.zobj");

  std::string error;
  EXPECT_FALSE(load_object_pack(dir.path(), "nothing", error));
  EXPECT_EQ(error, "there's no set of objects called \"nothing\"");

  testing::write_text(pack_path(dir.path(), "broken"), "ZOLTA2026 MODELS 1\nv 1\n");
  // The file exists but doesn't parse, and parse's message comes through with its line number and
  // nothing added.
  EXPECT_FALSE(load_object_pack(dir.path(), "broken", error));
  EXPECT_EQ(error, "line 2: \"v\" outside a model");

  // The reference frame alone is enough for a model: no further vertices, faces or orders.
  const std::string text = std::string("ZOLTA2026 MODELS 1\nmodel 0\nv 0 0 0\nv -50 0 0\nv 0 0 50\nv 0 50 0\nend\n");
  testing::write_text(pack_path(dir.path(), "taxi"), text);
  const std::optional<game::ModelPack> pack = load_object_pack(dir.path(), "taxi", error);
  ASSERT_TRUE(pack) << error;
  EXPECT_EQ(pack->models.count(0), 1u);
}

// The fuzz target's seeds are good packs, one of them with CRLF line ends.
TEST(PackFiles, TheSeedsLoad) {
  const std::filesystem::path seeds = std::filesystem::path(ZOLTA_SOURCE_DIR) / "seeds";
  std::string error;
  const std::optional<game::ModelPack> one = load_object_pack(seeds, "one_model", error);
  ASSERT_TRUE(one) << error;
  EXPECT_EQ(one->models.at(3).faces.size(), 2u);
  const std::optional<game::ModelPack> both = load_object_pack(seeds, "model_and_object", error);
  ASSERT_TRUE(both) << error;
  EXPECT_EQ(both->models.count(14), 1u);
  EXPECT_EQ(both->objects.at(0x1230).orders[3], std::vector<uint16_t>{0});
}

}  // namespace
}  // namespace zolta::ui
