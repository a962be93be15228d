// Two players in zolta2026 itself: two copies on 127.0.0.1 on the menu simulator, the
// host listening on a port it picks (--link-listen 0) and logging it, the guest
// connecting there; both drive their menus into the race, the guest takes the host's
// setup and name, and its screenshot shows the other car.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "net/instance_channel.h"
#include "support/display.h"
#include "support/window_support.h"
#include "ui/invite_question.h"
#include "support/program.h"
#include "support/wait.h"

namespace zolta::testing {
namespace {

const std::filesystem::path kSimulator = std::filesystem::path(ZOLTA_FIXTURE_DIR) / "TWO_PLAYER_GAME.EXE";
constexpr uint32_t kOtherCar = 0xFFFF55;  // colour 14, drawn once the other game's city frames arrive

struct TwoRuns {
  std::string host_log;
  ProgramResult guest;
  ProgramFolder guest_folder{kSimulator};
};

void run_both(const std::vector<std::string>& guest_extra, TwoRuns& runs) {
  ASSERT_TRUE(ensure_display());
  ProgramFolder host_folder(kSimulator);
  const std::vector<std::string> host_args = background_program(
      host_folder, {"--game", host_folder.game.string(), "--no-launcher", "--link-listen", "0", "--link-course", "3",
                    "--player-name", "Racer7", "--pc", "286", "--fps", "original", "--quit-after", "20"});
  const std::filesystem::path host_log = host_folder.dir / "host.txt";
  ChildProcess host(host_args, host_log.string());
  ASSERT_TRUE(host.started());
  const int port = wait_for_link_port(host, host_log);
  ASSERT_GT(port, 0) << read_text(host_log);

  std::vector<std::string> args = {"--game", runs.guest_folder.game.string(), "--no-launcher", "--link-connect",
                                   "127.0.0.1:" + std::to_string(port), "--pc", "286", "--fps", "original",
                                   "--quit-after", "18", "--shot", "17"};
  args.insert(args.end(), guest_extra.begin(), guest_extra.end());
  runs.guest = run_program(runs.guest_folder, args, Video::x11);
  wait_for([&] { return !host.running(); }, kHangBound_ms, std::chrono::milliseconds(100));
  host.stop();
  runs.host_log = read_text(host_log);
}

void expect_raced(const TwoRuns& runs, bool guest_drives) {
  const std::string& guest = runs.guest.err;
  EXPECT_EQ(runs.guest.exit_code, 0) << guest;
  EXPECT_NE(runs.host_log.find("(zolta2p/1 course=3 improved=0)"), std::string::npos) << runs.host_log;
  EXPECT_NE(runs.host_log.find("Two players: the other game is connected"), std::string::npos) << runs.host_log;
  EXPECT_NE(runs.host_log.find("Two players: racing Player"), std::string::npos) << runs.host_log;
  EXPECT_NE(guest.find("Two players: the host's setup: course 3, original driving"), std::string::npos) << guest;
  EXPECT_NE(guest.find("Two players: racing Racer7"), std::string::npos) << guest;
  EXPECT_EQ(guest.find("not in this build yet"), std::string::npos) << guest;
  if (!guest_drives) {
    EXPECT_EQ(guest.find("-> "), std::string::npos) << guest;
    EXPECT_EQ(runs.host_log.find("-> racing"), std::string::npos) << runs.host_log;
    return;
  }
  EXPECT_NE(runs.host_log.find("-> racing"), std::string::npos) << runs.host_log;
  EXPECT_NE(guest.find("-> racing"), std::string::npos) << guest;
  const Shot shot((runs.guest_folder.work / "shot_17.bmp").string());
  ASSERT_TRUE(shot.ok()) << guest;
  int other = 0;
  for (int y = 0; y < shot.height(); y += 4) {
    for (int x = 0; x < shot.width(); x += 4) other += shot.at(x, y) == kOtherCar ? 1 : 0;
  }
  EXPECT_GT(other, 20) << guest;
}

TEST(TwoPlayerProgram, HostAndGuestRaceOverTcp) {
  TwoRuns runs;
  run_both({}, runs);
  expect_raced(runs, true);
}

TEST(TwoPlayerProgram, RaceOverALaggyLink) {
  TwoRuns runs;
  run_both({"--link-delay", "150", "--link-jitter", "50"}, runs);
  EXPECT_NE(runs.guest.err.find("Two players: arrivals delayed by 150 ms + up to 50 ms"), std::string::npos)
      << runs.guest.err;
  expect_raced(runs, true);
}

TEST(TwoPlayerProgram, ManualGuestDrivesNoMenus) {
  TwoRuns runs;
  run_both({"--link-manual", "--quit-after", "8"}, runs);
  expect_raced(runs, false);
}

// The guest quits and a second one connects: the host's log tells why the first went
// and how long the host was alone.
TEST(TwoPlayerProgram, AGuestComingBackIsLoggedWithTheTimeAway) {
  ProgramFolder host_folder(kSimulator);
  const std::filesystem::path host_log = host_folder.dir / "host.txt";
  ChildProcess host(headless_program(host_folder, "Ann", {"--link-listen", "0", "--quit-after", "600"}),
                    host_log.string());
  const int port = wait_for_link_port(host, host_log);
  ASSERT_GT(port, 0) << read_text(host_log);
  ProgramFolder guest_folder(kSimulator);
  for (int i = 0; i < 2; ++i) {
    const ProgramResult guest =
        run_program(guest_folder, {"--game", guest_folder.game.string(), "--no-launcher", "--link-connect",
                                   "127.0.0.1:" + std::to_string(port), "--link-manual", "--quit-after", "1"},
                    Video::dummy);
    EXPECT_EQ(guest.exit_code, 0) << guest.err;
  }
  const std::string again = "INFO: Two players: the other game is connected again after ";
  EXPECT_TRUE(wait_for([&] { return read_text(host_log).find(again) != std::string::npos; }, kHangBound_ms))
      << read_text(host_log);
  host.stop();
  const std::string log = read_text(host_log);
  const size_t gone = log.find("INFO: Two players: the other side closed the connection");
  EXPECT_NE(gone, std::string::npos) << log;
  EXPECT_LT(gone, log.find(again)) << log;
}

// A friend's invite while two players race: the race asks in its window and goes on under
// the question, its link with it, and the other game is still there once the player
// keeps playing.
TEST(TwoPlayerProgram, TheInviteQuestionLeavesTheLinkRunning) {
  const OwnDisplay display;
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  ProgramFolder host_folder(kSimulator);
  const std::filesystem::path host_log = host_folder.dir / "host.txt";
  ChildProcess host(background_program(host_folder, {"--game", host_folder.game.string(), "--no-launcher",
                                                     "--link-listen", "0", "--player-name", "Racer7"}),
                    host_log.string());
  const int port = wait_for_link_port(host, host_log);
  ASSERT_GT(port, 0) << read_text(host_log);
  ProgramFolder guest_folder(kSimulator);
  const std::filesystem::path guest_log = guest_folder.dir / "guest.txt";
  ChildProcess guest(headless_program(guest_folder, "Bo", {"--link-connect", "127.0.0.1:" + std::to_string(port)}),
                     guest_log.string());
  ASSERT_TRUE(wait_for([&] { return read_text(host_log).find("Two players: racing Bo") != std::string::npos; },
                       kHangBound_ms, std::chrono::milliseconds(50)))
      << read_text(host_log);
  const std::string id = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(net::InstanceChannel::forward(host_folder.runtime, "zolta2026://join/ZOLTA-AB23", kHangBound_ms));
  // The question's footer (canvas 640 x 480 at scale 2) says the race goes on.
  const auto going_on = [](const Shot& s) {
    return text_at(s, 2, 132, (480 - 132) / 2 + 104, ui::kRunningFooter, 0xD6DAE4);
  };
  const auto shot = photograph(id, host_folder.dir / "shot.bmp", "invite_question_linked", going_on);
  EXPECT_TRUE(going_on(*shot)) << read_text(host_log);
  ASSERT_TRUE(type_keys({"Escape"}, 50));
  ASSERT_TRUE(wait_for([&] { return read_text(host_log).find("Invite: kept playing") != std::string::npos; },
                       kHangBound_ms, std::chrono::milliseconds(50)));
  EXPECT_TRUE(host.running() && guest.running());
  for (const std::string& log : {read_text(host_log), read_text(guest_log)}) {
    EXPECT_EQ(log.find("closed the connection"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARN: Two players"), std::string::npos) << log;
  }
  host.stop();
  guest.stop();
}

// Sample points of the game picture's rectangle [left, right) x [top, bottom) in a colour.
int in_picture(const Shot& shot, int left, int top, int right, int bottom, uint32_t colour) {
  int n = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) n += shot.picture_at(x + 0.5, y + 0.5) == colour ? 1 : 0;
  }
  return n;
}

TEST(TwoPlayerProgram, NameTagAndArrowShowTheOtherCarUntilTab) {
  TwoRuns runs;
  run_both({"--shot", "14", "--press", "16.3:Tab"}, runs);
  expect_raced(runs, true);
  const std::string& guest = runs.guest.err;
  EXPECT_NE(guest.find("Name tag and arrow: on (Tab)"), std::string::npos) << guest;
  EXPECT_NE(guest.find("Name tag and arrow: off"), std::string::npos) << guest;
  constexpr uint32_t kYellow = 0xFFFF55;
  constexpr uint32_t kWhite = 0xFFFFFF;
  // The arrow at the top of the window points ahead; the tag "Racer7" stands over the
  // other car, 600 units ahead of this one.
  const Shot on((runs.guest_folder.work / "shot_14.bmp").string());
  ASSERT_TRUE(on.ok()) << guest;
  EXPECT_GT(in_picture(on, 150, 0, 170, 24, kYellow), 45);
  EXPECT_GT(in_picture(on, 140, 50, 180, 64, kWhite), 20);
  // After Tab: no tag, and the banner at the top.
  const Shot off((runs.guest_folder.work / "shot_17.bmp").string());
  ASSERT_TRUE(off.ok()) << guest;
  EXPECT_EQ(in_picture(off, 140, 50, 180, 64, kWhite), 0);
  EXPECT_GT(in_picture(off, 113, 6, 208, 12, kWhite), 60);
}

TEST(TwoPlayerProgram, BadLinksExitWithAReason) {
  ASSERT_TRUE(ensure_display());
  // The refusals run without a display, so their error box can't wait for a click.
  ProgramFolder taken(kSimulator);
  // A port that is taken: a first listener holds it.
  ProgramFolder first(kSimulator);
  const std::vector<std::string> args = background_program(
      first, {"--game", first.game.string(), "--no-launcher", "--link-listen", "0", "--quit-after", "30"});
  const std::filesystem::path log = first.dir / "first.txt";
  ChildProcess holder(args, log.string());
  const int port = wait_for_link_port(holder, log);
  ASSERT_GT(port, 0) << read_text(log);
  const ProgramResult busy = run_program(
      taken, {"--game", taken.game.string(), "--no-launcher", "--link-listen", std::to_string(port)}, Video::dummy);
  holder.stop();
  EXPECT_EQ(busy.exit_code, 1) << busy.err;
  EXPECT_NE(busy.err.find("Two players: can't listen on port " + std::to_string(port)), std::string::npos) << busy.err;

  // A port that can't be one is a bad command line; a host that can't be found, the link's error.
  const std::vector<std::tuple<const char*, int, std::string>> targets = {
      {"127.0.0.1:0", 2, "--link-connect needs HOST:PORT"},
      {"127.0.0.1:70000", 2, "--link-connect needs HOST:PORT"},
      {"127.0.0.1:12x", 2, "--link-connect needs HOST:PORT"},
      {"no-such-host.invalid:5000", 1, "Two players: "}};
  for (const auto& [target, code, message] : targets) {
    const ProgramResult bad =
        run_program(taken, {"--game", taken.game.string(), "--no-launcher", "--link-connect", target}, Video::dummy);
    EXPECT_EQ(bad.exit_code, code) << target << bad.err;
    EXPECT_NE(bad.err.find(message), std::string::npos) << target << bad.err;
  }
}

}  // namespace
}  // namespace zolta::testing
