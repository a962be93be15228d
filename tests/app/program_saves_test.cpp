// zolta2026 on a fake game that saves a file while files may grow to 32 KiB, as on a
// disk that fills up: the game is told what the disk took, the game folder's file it
// couldn't copy stays whole for it, and the player is warned once per file.
#include <gtest/gtest.h>

#include <optional>

#include "support/file_size_limit.h"
#include "support/program.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSaveGame = fs::path(ZOLTA_FIXTURE_DIR) / "SAVE_GAME.EXE";

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ProgramSavesTest, AFullDiskIsToldToTheGameAndThePlayer) {
  const ProgramFolder folder{kSaveGame};
  write_text(folder.game / "BIG.DAT", std::string(40000, 'g'));
  // Set here and inherited by the program alone: this process writes no file meanwhile.
  std::optional<ProgramResult> ran;
  {
    const FileSizeLimit limit{32768};
    ASSERT_TRUE(limit.set());
    ran = run_program(
        folder, {"--game", folder.game.string(), "--no-launcher", "--effects", "off", "--music", "off", "--quit-after", "20"},
        Video::dummy);
  }
  const ProgramResult& run = *ran;
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;

  // What the game was told: 32768 of its 40000 bytes, nothing of the next 100, a
  // close that went through, BIG.DAT not to be written but still whole to read.
  for (const char* line : {"console: SAVE 8000", "console: MORE 0000", "console: CLOSE 0000", "console: OPEN 0002",
                           "console: READ 9C40"}) {
    EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
  }
  EXPECT_EQ(fs::file_size(folder.save_folder() / "SAVE.DAT"), 32768u);
  EXPECT_FALSE(fs::exists(folder.save_folder() / "BIG.DAT"));
  const std::string reason = std::error_code(EFBIG, std::generic_category()).message();
  for (const char* name : {"SAVE.DAT", "BIG.DAT"}) {
    const std::string warning =
        "WARN: Saves: couldn't write " + (folder.save_folder() / name).string() + ": " + reason;
    EXPECT_EQ(count_of(run.err, warning), 1u) << warning << "\n" << run.err;
  }
}

}  // namespace
}  // namespace zolta::testing
