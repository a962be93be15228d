/*
 * Runs a two-player race over an online session, from attaching the link to the machine's serial
 * port until it is taken off again. make_online_race moves the session in, puts a pacer between
 * the machine and the session's link, and then starts the menu driver. Each pass calls update,
 * which polls that driver, feeds the link's status to the story for the log and the notice, and
 * once a second rewrites the window title.
 */
#include "app/online_race.h"

#include <utility>

#include "app/driving_aids.h"
#include "platform/run_ticks.h"
#include "net/online_link.h"
#include "assets/printable.h"

namespace zolta {

OnlineRace::~OnlineRace() {
  // Detaches only while the port still holds this race's pacer, so another link attached since
  // then stays. It has to precede pacer.reset(), or the machine would keep a pointer to a
  // destroyed pacer.
  if (machine != nullptr && pacer && machine->serial_link == pacer.get()) machine->attach_serial(nullptr);
  start.reset();
  pacer.reset();
}

std::string OnlineRace::other_name() const { return session.friend_name; }

void OnlineRace::update([[maybe_unused]] host::Machine& machine_in, [[maybe_unused]] DrivingAids* aids) {
  if (start) {
    // Compared across the poll, so a failure is logged in the pass where it happens and not again
    // in later ones.
    const game::TwoPlayerStart::Phase before = start->phase;
    start->poll();
    if (start->phase == game::TwoPlayerStart::Phase::failed && before != game::TwoPlayerStart::Phase::failed) {
      SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Online race: %s", start->failure.c_str());
    }
  }
  if (session.online == nullptr) return;
  // The link is looked at every pass, so that a drop's length is measured to the pass.
  const uint64_t now_ns = ticks_ns();
  const net::OnlineStatus status = session.online->status();
  for (const std::string& line : story.update(status, other_name(), now_ns)) {
    SDL_Log("Online race: %s", line.c_str());
  }
  const bool ended = status.state == net::LinkState::friend_gone || status.state == net::LinkState::failed ||
                     status.state == net::LinkState::closed;
  if (ended && !end_logged) {
    end_logged = true;
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Online race: the link ended: %s",
                printable_text(status.detail.empty() ? status.message : status.detail, 200).c_str());
  }
  // next_title_ns starts at 0, so the first pass sets the title at once. The logging above must
  // stay ahead of this return to see every pass.
  if (now_ns < next_title_ns) return;
  next_title_ns = now_ns + kTitleEveryNs;
  if (session.host) session.strangers.update(status, now_ns);
  if (window != nullptr) SDL_SetWindowTitle(window, online_race_title(status, other_name()).c_str());
}

std::string online_race_title(const net::OnlineStatus& status, const std::string& other) {
  std::string text = "ZOLTA! 2026 - online race: ";
  switch (status.state) {
    case net::LinkState::connected:
      text += "racing " + other + ", " + net::to_string(status.route);
      if (status.rtt_ms >= 0) {
        // Rounded to the nearest millisecond: 41.6 shows as 42. A negative time is left out.
        text += ", " + std::to_string(static_cast<long long>(status.rtt_ms + 0.5)) + " ms";
      }
      break;
    case net::LinkState::reconnecting:
      text += "reconnecting...";
      break;
    case net::LinkState::friend_reconnecting:
      text += other + "'s connection dropped";
      break;
    default:
      text += other + " has gone";
      break;
  }
  return text;
}

std::unique_ptr<OnlineRace> make_online_race(ui::OnlineSession session, const Settings& settings,
                                             host::Machine& machine, DrivingAids* aids, SDL_Window* window) {
  auto race = std::make_unique<OnlineRace>();
  race->session = std::move(session);
  race->window = window;
  // The intro link, when there is one, takes the place of the session's own link under the pacer.
  // The session is read through race because the parameter has been moved from.
  host::SerialLink* paced = race->session.intro ? static_cast<host::SerialLink*>(race->session.intro.get())
                                                : race->session.link.get();
  race->pacer = std::make_unique<game::LinkPacer>(machine, *paced);
  // The destructor detaches the port only when this is set.
  race->machine = &machine;
  machine.attach_serial(race->pacer.get());
  const game::TwoPlayerSetup& setup = race->session.setup;
  // The driving follows the session's setup, but lane centering is this player's own setting.
  if (aids != nullptr) aids->driving.set_options(game::Driving::Options{setup.improved, settings.lane_centering});
  race->start = std::make_unique<game::TwoPlayerStart>(
      machine, race->session.host ? game::TwoPlayerStart::Role::host : game::TwoPlayerStart::Role::guest, setup,
      game::TwoPlayerStart::Own{});
  race->start->log_sink = [](const std::string& text) { SDL_Log("Online race: %s", text.c_str()); };
  SDL_Log("Online race: %s, course %d, %s driving", race->session.host ? "hosting" : "joined", setup.course,
          setup.improved ? "improved" : "original");
  return race;
}

}  // namespace zolta
