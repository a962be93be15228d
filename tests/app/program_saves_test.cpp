// zolta2026 on fake games that save: on a disk that fills up (files may grow to 32 KiB)
// the game is told what the disk took and the old save stays whole; a save folder that
// refuses (read-only, out of inodes, full) is told to the player once per file; a kill
// in the middle of a save leaves the old file.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>

#include "support/file_size_limit.h"
#include "support/program.h"
#include "support/scratch_mount.h"
#include "support/wait.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSaveGame = fs::path(ZOLTA_FIXTURE_DIR) / "SAVE_GAME.EXE";
const fs::path kHalfSave = fs::path(ZOLTA_FIXTURE_DIR) / "HALF_SAVE.EXE";
const std::vector<std::string> kQuiet = {"--effects", "off", "--music", "off", "--quit-after", "20"};

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::vector<std::string> quiet_run(const ProgramFolder& folder) {
  std::vector<std::string> args = {"--game", folder.game.string(), "--no-launcher"};
  args.insert(args.end(), kQuiet.begin(), kQuiet.end());
  return args;
}

std::string warning(const ProgramFolder& folder, const char* name, int reason) {
  return "WARN: Saves: couldn't write " + (folder.save_folder() / name).string() + ": " +
         std::error_code(reason, std::generic_category()).message();
}

TEST(ProgramSavesTest, AFullDiskIsToldToTheGameAndThePlayer) {
  const ProgramFolder folder{kSaveGame};
  write_text(folder.game / "BIG.DAT", std::string(40000, 'g'));
  write_text(folder.save_folder() / "SAVE.DAT", std::string(20000, 'o'));
  // Set here and inherited by the program alone: this process writes no file meanwhile.
  std::optional<ProgramResult> ran;
  {
    const FileSizeLimit limit{32768};
    ASSERT_TRUE(limit.set());
    ran = run_program(folder, quiet_run(folder), Video::dummy);
  }
  const ProgramResult& run = *ran;
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;

  // What the game was told: 32768 of its 40000 bytes, nothing of the next 100, a close
  // that failed (29, the save didn't take the old one's place), BIG.DAT not to be
  // written but still whole to read.
  for (const char* line : {"console: SAVE 8000", "console: MORE 0000", "console: CLOSE 001D", "console: OPEN 0002",
                           "console: READ 9C40"}) {
    EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
  }
  EXPECT_EQ(read_text(folder.save_folder() / "SAVE.DAT"), std::string(20000, 'o')) << "the old save, whole";
  EXPECT_FALSE(fs::exists(folder.save_folder() / "BIG.DAT"));
  for (const char* name : {"SAVE.DAT", "BIG.DAT"}) {
    EXPECT_EQ(count_of(run.err, warning(folder, name, EFBIG)), 1u) << name << "\n" << run.err;
  }
}

// The save folder on a small disk of its own that refuses in each of three ways: the
// seeded CONFIG.BIN and the game's save each get one warning, and both files stay.
TEST(ProgramSavesTest, ASaveFolderThatRefusesIsToldToThePlayer) {
  struct Case {
    const char* name;
    const char* options;
    void (*spoil)(const ScratchMount&);
    int reason;
    bool create_refused;
  };
  const Case cases[] = {
      {"read-only", "size=256k", [](const ScratchMount& m) { ASSERT_TRUE(m.read_only()); }, EROFS, true},
      {"no inodes left", "size=256k,nr_inodes=16", [](const ScratchMount& m) { m.fill_inodes(); }, ENOSPC, true},
      {"no space left", "size=256k", [](const ScratchMount& m) { m.fill_space(); }, ENOSPC, false},
  };
  const std::vector<uint8_t> game_config(24, 0x11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramFolder folder{kSaveGame};
    write_bytes(folder.game / "CONFIG.BIN", game_config);
    const ScratchMount mount(folder.save_folder(), c.options);
    if (!mount.set()) GTEST_SKIP() << "can't mount a tmpfs here (needs root)";
    write_text(folder.save_folder() / "SAVE.DAT", std::string(20000, 'o'));
    write_bytes(folder.save_folder() / "CONFIG.BIN", game_config);  // to be seeded
    c.spoil(mount);
    const ProgramResult run = run_program(folder, quiet_run(folder), Video::dummy);
    ASSERT_FALSE(run.timed_out) << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;

    for (const char* name : {"CONFIG.BIN", "SAVE.DAT"}) {
      EXPECT_EQ(count_of(run.err, warning(folder, name, c.reason)), 1u) << name << "\n" << run.err;
    }
    EXPECT_EQ(run.err.find("create SAVE.DAT (refused)") != std::string::npos, c.create_refused) << run.err;
    EXPECT_EQ(run.err.find("create SAVE.DAT (not found)"), std::string::npos) << run.err;
    EXPECT_EQ(read_text(folder.save_folder() / "SAVE.DAT"), std::string(20000, 'o'));
    EXPECT_EQ(read_bytes(folder.save_folder() / "CONFIG.BIN"), game_config);
  }
}

// Killed after the first 5 bytes of a new 32-byte high-score table, with the file still
// open: the old table is there, whole.
TEST(ProgramSavesTest, AKillMidSaveLeavesTheOldFile) {
  const ProgramFolder folder{kHalfSave};
  const std::string table = "OLD-0123456789abcdefghijklmnopqr";
  write_text(folder.save_folder() / "HISCORE.DAT", table);
  const fs::path log = folder.dir / "stderr.txt";
  {
    std::vector<std::string> args = kQuiet;
    args.back() = "60";
    ChildProcess game(headless_program(folder, "Player", args), log.string());
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(wait_for([&] { return read_text(log).find("console: WROTE") != std::string::npos; }, kHangBound_ms))
        << read_text(log);
    kill(game.pid(), SIGKILL);
  }
  EXPECT_EQ(read_text(folder.save_folder() / "HISCORE.DAT"), table);
}

}  // namespace
}  // namespace zolta::testing
