// The online race set up without screens, in network namespaces of the test's own (the
// link uses fixed ports): two set-ups meeting on this network, and every way it fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/net_lab.h"
#include "support/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "net/instance_channel.h"
#include "ui/online/connect_online.h"
#include "ui/online/invite_forwarding.h"
#include "ui/shown_name.h"
#include "ui/online/online_setup.h"

namespace zolta::ui {
namespace {

using net::testing::NetLab;

// Drives connect_online and the invite forwarding calls directly and reduces each outcome to a
// line of text. In the network tests the work runs inside a NetLab namespace, and the string that
// run_in returns is compared outside it. One test runs host and guest against each other, the next
// makes one-sided calls that must fail, and the last plays both sender and receiver of a forwarded
// link through the shared InstanceChannel.
GameDir make_game(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  zolta::testing::write_text(folder / "ZOLTA.EXE", "MZ fake game");
  return GameDir(folder);
}

// The session is read only on success; a failure gives just the error. "link yes" needs link,
// online and intro all set, so a half-filled session shows as "no".
std::string describe(bool ok, const OnlineSession& session, const std::string& error) {
  std::ostringstream text;
  if (!ok) return "error: " + error;
  text << (session.host ? "host" : "guest") << " racing " << session.friend_name << " course "
       << session.setup.course << " improved " << session.setup.improved << " freeways " << session.setup.freeways
       << " link " << (session.link && session.online && session.intro ? "yes" : "no");
  return text.str();
}

TEST(ConnectOnline, HostAndGuestMeetOnThisNetwork) {
  NetLab lab;
  NEED_LAB(lab);
  zolta::testing::TempDir dir("zolta-connect");
  const GameDir game = make_game(dir / "Game");
  const std::string result = lab.run_in(lab.lan, [&] {
    Settings host_settings;
    host_settings.player_name = "Ann";
    host_settings.online_course = 7;  // limited to 4
    host_settings.improved_driving = true;
    host_settings.freeways = false;
    // These defaults must not decide the race: the guest's expected line carries the host's course
    // and driving choices.
    Settings guest_settings;  // no name: "Player"
    OnlineSession host_session;
    std::string host_error;
    bool host_ok = false;
    // Each side waits for the other, so the host needs a thread of its own while the guest
    // connects on this one.
    std::thread host([&] {
      host_ok = connect_online(host_settings, game, dir / "maps", true, "lan", host_session, host_error, 20.0);
    });
    OnlineSession guest_session;
    std::string guest_error;
    const bool guest_ok = connect_online(guest_settings, game, dir / "maps", false, "lan", guest_session,
                                         guest_error, 20.0);
    // The host's result, session and error are written by the thread, so they may be read only
    // after the join.
    host.join();
    return describe(host_ok, host_session, host_error) + "\n" + describe(guest_ok, guest_session, guest_error);
  });
  // Each side names the other: the host sees "Player", the guest "Ann". Course 7 arrives as 4 on
  // both.
  EXPECT_EQ(result,
            "host racing Player course 4 improved 1 freeways 0 link yes\n"
            "guest racing Ann course 4 improved 1 freeways 0 link yes");
}

TEST(ConnectOnline, Failures) {
  NetLab lab;
  NEED_LAB(lab);
  zolta::testing::TempDir dir("zolta-connect");
  const GameDir game = make_game(dir / "Game");
  struct Case {
    bool host;
    std::string code;
    double seconds;
    std::string error;  // the start of the error
    bool on_lan = false;  // else on the "internet" side, which has no local network
  };
  // The two hosting cases differ by side: on the LAN the wait runs out after 0.5 seconds, on the
  // other side hosting is refused for want of a local network.
  const Case cases[] = {
      {false, "LAN", 5, "That isn't a ZOLTA! 2026 code or invite link."},  // capitals: a code, not the search
      {false, "ZOLTA-AB23", 5, "Room codes need the online server, and none is set."},
      {false, "lan", 0.3, "No race found on this network."},
      {true, "lan", 0.5, "Nobody joined in time.", true},
      {true, "lan", 5, "This computer isn't on a local network"},
  };
  for (const Case& c : cases) {
    const std::string result = lab.run_in(c.on_lan ? lab.lan : lab.wan, [&] {
      OnlineSession session;
      std::string error;
      const bool ok = connect_online(Settings(), game, dir / "maps", c.host, c.code, session, error, c.seconds);
      // An unexpected success becomes "connected", which matches no expected error and so fails
      // the case.
      return ok ? std::string("connected") : error;
    });
    // Only the start is compared, so an error may go on after the expected text. A shorter result
    // is compared whole and fails.
    EXPECT_EQ(result.substr(0, c.error.size()), c.error) << c.code << ": " << result;
  }
}

// Forwarding without a program path: leaving for an invite is refused and the copy
// keeps taking links; a forwarded link arrives once and is answered.
TEST(InviteForwarding, WithoutAProgramPathAndOneLinkHandedOver) {
  // The channel in a runtime folder of the test's own.
  const zolta::testing::TempDir runtime("zolta-runtime");
  // Owner-only access is what the XDG convention asks of a runtime folder.
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
  const zolta::testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.path().string());
  const std::string result = [] {
    std::string text;
    text += online_available() ? "available" : "not available";
    accept_forwarded_invites(nullptr);
    text += net::InstanceChannel::get().listening() ? ", listening" : ", not listening";
    text += leave_for_invite("zolta2026://join/ZOLTA-AB23", {"--online-server", "ws://x"}) ? ", left" : ", stayed";
    text += net::InstanceChannel::get().listening() ? ", listening" : ", not listening";
    bool forwarded = false;
    // forward_invite reports whether the link was acknowledged, and that answer comes from this
    // thread further down, so the sending runs beside it.
    std::thread sender([&] { forwarded = forward_invite("zolta2026://join/ZOLTA-AB23"); });
    std::optional<std::string> taken;
    // Polls up to 100 times, 10 ms apart, so a link that never arrives ends the wait after about a
    // second.
    for (int i = 0; i < 100 && !taken; ++i) {
      taken = take_forwarded_invite();
      if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (taken) answer_forwarded_invite(true);
    sender.join();
    text += ", took " + taken.value_or("nothing") + (forwarded ? ", acknowledged" : ", not acknowledged");
    // A second take must come back empty, which shows the first one consumed the link.
    text += take_forwarded_invite() ? ", again" : ", once";
    // The channel is shared by the whole process, so it is closed here, while its runtime folder
    // still exists.
    net::InstanceChannel::get().close();
    return text;
  }();
  EXPECT_EQ(result,
            "available, listening, stayed, listening, took zolta2026://join/ZOLTA-AB23, acknowledged, once");
  EXPECT_EQ(shown_name(""), "Player");
  EXPECT_EQ(shown_name(" "), " ");
}

}  // namespace
}  // namespace zolta::ui
