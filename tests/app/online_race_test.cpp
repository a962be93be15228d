// The window title of an online race for each state of the link: the route and the
// round trip rounded to whole milliseconds while connected, the friend's name otherwise.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zolta
