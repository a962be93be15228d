#include "ui/online/invite_forwarding.h"

#include <spawn.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include <SDL.h>

#include "assets/paths.h"
#include "assets/printable.h"
#include "platform/link_handler.h"
#include "net/instance_channel.h"
#include "net/invite.h"
#include "platform/quit_signal.h"
#include "platform/runtime_dir.h"

extern char** environ;

namespace zolta::ui {
namespace {

constexpr size_t kMaxShownFolder = 200;

// What this run keeps for taking links: the path it was started by, for the copy that
// takes over an invite, and the folder the channel listens in.
struct Taking {
  std::string program_path;
  std::filesystem::path folder;
};

Taking& taking() {
  static Taking state;
  return state;
}

}  // namespace

bool online_available() { return true; }

bool forward_invite(const std::string& link) {
  // Only an invite goes on, and in its one canonical form; anything else is this copy's
  // to show as the error it is.
  const std::optional<std::string> canonical = net::canonical_app_link(link);
  if (!canonical) return false;
  const RuntimeDir place = runtime_dir();
  if (place.folder.empty()) {
    SDL_Log("Invite links: no folder of your own to hand the link over in (%s); it opens in this game",
            printable_text(place.problem, kMaxShownFolder).c_str());
    return false;
  }
  if (net::InstanceChannel::forward(place.folder, *canonical, kForwardLimitMs, quit_signalled)) return true;
  if (quit_signalled()) return false;
  // A running game that looks elsewhere (another runtime folder, an older copy) never
  // hears of the link: where this copy looked is what tells why.
  SDL_Log("Invite links: no running game took the link in %s; it opens in this game",
          printable_text(path_to_utf8(place.folder), kMaxShownFolder).c_str());
  return false;
}

void accept_forwarded_invites(const char* path) {
  taking().program_path = path != nullptr ? path : "";
  const RuntimeDir place = runtime_dir();
  taking().folder = place.folder;
  if (place.folder.empty()) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION,
                "Invite links: no folder of your own to take them in (%s), so each one opens a window of its own",
                place.problem.c_str());
    return;
  }
  if (!place.problem.empty()) {
    SDL_Log("Invite links: %s; taken in %s instead", place.problem.c_str(),
            printable_text(path_to_utf8(place.folder), kMaxShownFolder).c_str());
  }
  std::string error;
  switch (net::InstanceChannel::get().listen(place.folder, error)) {
    case net::InstanceChannel::Listening::yes:
      break;
    case net::InstanceChannel::Listening::other_copy:
      SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Invite links: another game takes them");
      break;
    case net::InstanceChannel::Listening::failed:
      SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Invite links: %s, so each one opens a window of its own",
                  printable_text(error, kMaxShownFolder).c_str());
      break;
  }
}

std::optional<std::string> take_forwarded_invite() { return net::InstanceChannel::get().take(); }

void answer_forwarded_invite(bool used) { net::InstanceChannel::get().reply(used); }

bool leave_for_invite(const std::string& link, const std::vector<std::string>& carried) {
  if (taking().program_path.empty()) return false;
  net::InstanceChannel& channel = net::InstanceChannel::get();
  const bool was_listening = channel.listening();
  channel.close();
  // The program itself, whatever argv[0] names; an argument vector, never a shell.
  std::vector<std::string> args = {taking().program_path, link};
  args.insert(args.end(), carried.begin(), carried.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int result = posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ);
  if (result != 0) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Couldn't start the game for the invite: %s", std::strerror(result));
    std::string error;
    if (was_listening) channel.listen(taking().folder, error);
    return false;
  }
  return true;
}

bool register_url_scheme(std::string& error) {
  if (!link_handler("zolta2026").empty()) return true;
  error = "a clicked zolta2026:// link opens nothing here (the installation registers ZOLTA! 2026 for them)";
  return false;
}

}  // namespace zolta::ui
