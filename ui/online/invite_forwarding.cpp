#include "ui/online/invite_forwarding.h"

#include <spawn.h>

#include <cstring>
#include <vector>

#include <SDL.h>

#include "platform/link_handler.h"
#include "platform/quit_signal.h"
#include "net/instance_channel.h"

extern char** environ;

namespace zolta::ui {
namespace {

// The path this run was started by, for the copy that takes over an invite.
std::string& program_path() {
  static std::string path;
  return path;
}

}  // namespace

bool online_available() { return true; }

bool forward_invite(const std::string& link) {
  return net::InstanceChannel::forward(link, kForwardLimitMs, quit_signalled);
}

void accept_forwarded_invites(const char* path) {
  program_path() = path != nullptr ? path : "";
  if (!net::InstanceChannel::get().listen()) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Invite links: another game takes them (its channel is in use)");
  }
}

std::optional<std::string> take_forwarded_invite() { return net::InstanceChannel::get().take(); }

void answer_forwarded_invite(bool used) { net::InstanceChannel::get().reply(used); }

bool leave_for_invite(const std::string& link, const std::vector<std::string>& carried) {
  if (program_path().empty()) return false;
  net::InstanceChannel& channel = net::InstanceChannel::get();
  channel.close();
  // The program itself, whatever argv[0] names; an argument vector, never a shell.
  std::vector<std::string> args = {program_path(), link};
  args.insert(args.end(), carried.begin(), carried.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int result = posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ);
  if (result != 0) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Couldn't start the game for the invite: %s", std::strerror(result));
    channel.listen();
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
