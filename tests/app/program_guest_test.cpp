// zolta2026 on a game program that writes without end (hostile_game.asm as ZOLTA.EXE):
// its console text and file names reach the log printable, a console line is cut, its
// floods of lines are held back and counted, and the save folder is a disk of its own
// that fills up, which the game is told as DOS tells a full disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "host/machine.h"
#include "host/save_space.h"
#include "platform/log_gate.h"
#include "support/program.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kHostileGame = fs::path(ZOLTA_FIXTURE_DIR) / "HOSTILE_GAME.EXE";

ProgramResult run_mode(const ProgramFolder& folder, const char* mode, const char* seconds) {
  write_text(folder.game / "MODE.TXT", mode);
  return run_program(folder,
                     {"--game", folder.game.string(), "--no-launcher", "--effects", "off", "--music", "off",
                      "--quit-after", seconds},
                     Video::dummy);
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

bool has_control_bytes(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c != '\n' && static_cast<uint8_t>(c) < 0x20; });
}

// Three floods at once for 3 emulated seconds: console lines of escape sequences, opens
// of a missing file whose name holds one, and opens that are never closed.
TEST(ProgramGuestTest, FloodsReachTheLogPrintableAndHeldBack) {
  const ProgramFolder folder{kHostileGame};
  const ProgramResult run = run_mode(folder, "L", "3");
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.exit_code, 0) << run.err.substr(0, 4000);
  EXPECT_FALSE(has_control_bytes(run.err)) << "escape sequences reached the terminal";
  EXPECT_LT(run.err.size(), 64u * 1024) << "the log grew with the floods";

  for (const char* expected :
       {"INFO: console: ?]0;OWNED??[2J?[31mline", "INFO: open NO?[2JPE.DAT (not found)",
        "INFO: open MODE.TXT (too many open files)", "INFO: delete refused: ?]0;OWNED?.SAV"}) {
    EXPECT_NE(run.err.find(expected), std::string::npos) << expected << "\n" << run.err.substr(0, 4000);
  }
  // A burst of each kind, then one a second; the rest is counted.
  for (const char* kind : {"INFO: console: ", "INFO: open "}) {
    const std::vector<std::string> lines = lines_starting(run.err, kind);
    EXPECT_LE(lines.size(), LogGate::kBurst + 8) << kind;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find(" more like this") != std::string::npos; }))
        << kind << "\n" << run.err.substr(0, 4000);
  }
  // The name with an escape sequence was never made on the player's disk.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.save_folder()))
    EXPECT_FALSE(has_control_bytes(entry.path().filename().string())) << entry.path();
}

// 6 MB of console text without a line end: what is kept and logged of it is one cut line.
TEST(ProgramGuestTest, AConsoleLineIsCut) {
  const ProgramFolder folder{kHostileGame};
  const ProgramResult run = run_mode(folder, "R", "60");
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.exit_code, 0) << run.err.substr(0, 4000);
  const std::vector<std::string> lines = lines_starting(run.err, "INFO: console: ");
  ASSERT_EQ(lines.size(), 2u) << run.err.substr(0, 4000);
  const std::string start = "INFO: console: ";
  EXPECT_EQ(lines[0], start + "?c" + std::string(host::Machine::kConsoleLineBytes - 2, 'X') + "…");
  EXPECT_EQ(lines[1], "INFO: console: DONE");
  EXPECT_FALSE(has_control_bytes(run.err));
}

uint64_t folder_bytes(const fs::path& folder) {
  uint64_t bytes = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) bytes += entry.file_size();
  return bytes;
}

// A game that creates files and grows one until DOS says no: a create fails with access
// denied at the folder's file count, a write falls short at its size, the player is
// told once, and what the folder holds stays within both.
TEST(ProgramGuestTest, TheSaveFolderIsADiskThatFillsUp) {
  const ProgramFolder folder{kHostileGame};
  const ProgramResult run = run_mode(folder, "F", "120");
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.exit_code, 0) << run.err.substr(0, 4000);

  const uint64_t files = static_cast<uint64_t>(
      std::distance(fs::directory_iterator(folder.save_folder()), fs::directory_iterator()));
  EXPECT_EQ(files, host::SaveSpace::kMaxFiles);
  EXPECT_LE(folder_bytes(folder.save_folder()), host::SaveSpace::kMaxBytes);
  const std::vector<std::string> made = lines_starting(run.err, "INFO: console: FILES ");
  ASSERT_EQ(made.size(), 1u) << run.err.substr(0, 4000);
  for (const char* line : {"INFO: console: CREATE 0005", "INFO: console: CLOSE 001D"})
    EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err.substr(0, 4000);
  // Every whole write and the short one fill the folder to its last byte.
  const std::vector<std::string> writes = lines_starting(run.err, "INFO: console: WRITES ");
  const std::vector<std::string> short_write = lines_starting(run.err, "INFO: console: SHORT ");
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_EQ(short_write.size(), 1u);
  const uint64_t whole = std::stoul(writes[0].substr(writes[0].size() - 4), nullptr, 16);
  const uint64_t last = std::stoul(short_write[0].substr(short_write[0].size() - 4), nullptr, 16);
  EXPECT_LT(last, 0x8000u);
  // The grown file failed to close (its old copy stays), so the folder holds what it held before it grew.
  EXPECT_EQ(folder_bytes(folder.save_folder()) + whole * 0x8000 + last, host::SaveSpace::kMaxBytes);
  const std::string told = "WARN: Saves: the game filled its save folder";
  EXPECT_EQ(run.err.find(told), run.err.rfind(told)) << run.err.substr(0, 4000);
  EXPECT_NE(run.err.find(told), std::string::npos) << run.err.substr(0, 4000);
}

}  // namespace
}  // namespace zolta::testing
