// The window title of an online race for each state of the link: the route and the
// round trip rounded to whole milliseconds while connected, the friend's name otherwise;
// the link's story in the log and in the picture as its state changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/link_story.h"
#include "app/online_race.h"

namespace zolta {
namespace {

using net::LinkState;
using net::Route;

TEST(OnlineRaceTitle, ShowsTheLinkAndTheFriend) {
  struct Case {
    LinkState state;
    Route route;
    double rtt_ms;
    const char* title;
  };
  // The round trip is rounded to the nearest whole number, a half going up: 12.5 gives 13 and
  // 40.49 gives 40. Zero is a real measurement and is shown, while a negative value means there is
  // none and drops the "ms" part. Outside the connected state the round trip is left out even when
  // one is set.
  const Case cases[] = {
      {LinkState::connected, Route::direct, 12.5, "racing Bo, direct, 13 ms"},
      {LinkState::connected, Route::via_server, 40.49, "racing Bo, via server, 40 ms"},
      {LinkState::connected, Route::via_server, 0.0, "racing Bo, via server, 0 ms"},
      {LinkState::connected, Route::direct, -1.0, "racing Bo, direct"},
      {LinkState::reconnecting, Route::direct, 30.0, "reconnecting..."},
      {LinkState::friend_reconnecting, Route::via_server, 30.0, "Bo's connection dropped"},
      {LinkState::connecting, Route::none, -1.0, "Bo has gone"},
      {LinkState::waiting, Route::via_server, -1.0, "Bo has gone"},
      {LinkState::friend_gone, Route::direct, 30.0, "Bo has gone"},
      {LinkState::failed, Route::direct, -1.0, "Bo has gone"},
      {LinkState::closed, Route::via_server, 30.0, "Bo has gone"},
  };
  for (const Case& c : cases) {
    net::OnlineStatus status;
    status.state = c.state;
    status.route = c.route;
    status.rtt_ms = c.rtt_ms;
    EXPECT_EQ(online_race_title(status, "Bo"), std::string("ZOLTA! 2026 - online race: ") + c.title)
        << static_cast<int>(c.state) << " " << c.rtt_ms;
  }
}

// Each look at the link in turn: what it logs and what the picture shows then.
TEST(LinkStory, TellsEachDropAndReturnAndShowsTheState) {
  // resumes is the link's running count of returns, not a flag; lines holds what this one look
  // adds to the log, and notice what the picture shows after it.
  struct Look {
    uint64_t at_ms;
    LinkState state;
    uint32_t resumes;
    std::vector<std::string> lines;
    LinkNotice notice;
  };
  struct Case {
    const char* name;
    bool host;
    std::vector<Look> looks;
  };
  const LinkNotice none;
  const LinkNotice back{"Connected to Bo again.", ""};
  const LinkNotice reconnecting{"The connection dropped. Reconnecting...", ""};
  const LinkNotice waiting{"Bo's connection dropped. Waiting for them...", ""};
  // The times in the lines follow from the looks: down at 1000 ms and back at 3400 ms is 2.4 s,
  // and 500 to 13550 ms is 13.05 s, told as 13.1. The "again" notice lasts three seconds from the
  // return, so it still shows at 6399 ms and is gone at 6400. In the third case the first look's
  // count of 3 is only the starting point; a later rise alone tells of a drop, with a time that
  // fits the gap since the look before.
  const Case cases[] = {
      {"the guest reconnects",
       false,
       {{0, LinkState::connected, 0, {}, none},
        {1000, LinkState::reconnecting, 0, {"the link dropped; reconnecting"}, reconnecting},
        {2000, LinkState::reconnecting, 0, {}, reconnecting},
        {3400, LinkState::connected, 1, {"the link came back after 2.4 s"}, back},
        {6399, LinkState::connected, 1, {}, back},
        {6400, LinkState::connected, 1, {}, none}}},
      {"the host waits for the friend",
       true,
       {{0, LinkState::connected, 0, {}, none},
        {500, LinkState::friend_reconnecting, 0, {"the link dropped; waiting for Bo to come back"}, waiting},
        {13'550, LinkState::connected, 1, {"the link came back after 13.1 s"}, back}}},
      // The drop and the return both fell between two looks: the resume count tells.
      {"dropped and back at once",
       true,
       {{0, LinkState::connected, 3, {}, none},
        {16, LinkState::connected, 4, {"the link dropped; waiting for Bo to come back", "the link came back after 0.0 s"},
         back},
        {20'000, LinkState::connected, 5, {"the link dropped; waiting for Bo to come back",
                                           "the link came back after 20.0 s"}, back}}},
      {"the friend leaves",
       true,
       {{0, LinkState::connected, 0, {}, none},
        {900, LinkState::friend_gone, 0, {}, {"Bo has gone.", "Your friend left the race."}}}},
      {"the link is lost while down",
       false,
       {{0, LinkState::connected, 0, {}, none},
        {100, LinkState::reconnecting, 0, {"the link dropped; reconnecting"}, reconnecting},
        {30'100, LinkState::friend_gone, 0, {}, {"Bo has gone.", "Your friend left the race."}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One story lives through all looks of a case, since each result depends on the looks before
    // it; a new case starts afresh.
    LinkStory story;
    for (const Look& look : c.looks) {
      net::OnlineStatus status;
      status.state = look.state;
      status.host = c.host;
      status.link.resumes = look.resumes;
      // The detail becomes the second line of the notice when the friend has gone; for the other
      // states it stays empty.
      if (look.state == LinkState::friend_gone) status.detail = "Your friend left the race.";
      // update() takes nanoseconds, so 16 ms goes in as 16,000,000. It must run before notice(),
      // which shows the state that update() leaves.
      EXPECT_EQ(story.update(status, "Bo", look.at_ms * 1'000'000), look.lines) << look.at_ms;
      EXPECT_EQ(story.notice(), look.notice) << look.at_ms << ": " << story.notice().headline;
    }
  }
}

}  // namespace
}  // namespace zolta
