#include "app/link_story.h"

#include <cstdio>

#include "assets/printable.h"

namespace zolta {
namespace {

using net::LinkState;

// Longest detail shown or logged from the link: it may carry a server's words.
constexpr size_t kMaxDetail = 200;

bool down(LinkState state) { return state == LinkState::reconnecting || state == LinkState::friend_reconnecting; }

std::string dropped_line(LinkState state, const std::string& other) {
  return state == LinkState::friend_reconnecting ? "the link dropped; waiting for " + other + " to come back"
                                                 : "the link dropped; reconnecting";
}

std::string back_line(uint64_t down_ns) {
  char text[64];
  std::snprintf(text, sizeof text, "the link came back after %.1f s", static_cast<double>(down_ns) / 1e9);
  return text;
}

}  // namespace

std::vector<std::string> LinkStory::update(const net::OnlineStatus& status, const std::string& other,
                                           uint64_t now_ns) {
  std::vector<std::string> lines;
  const bool was_connected = state_ == LinkState::connected;
  if (was_connected && down(status.state)) {
    down_since_ns_ = now_ns;
    lines.push_back(dropped_line(status.state, other));
  } else if (down(state_) && status.state == LinkState::connected) {
    lines.push_back(back_line(now_ns - down_since_ns_));
    back_until_ns_ = now_ns + kBackShownNs;
  } else if (updated_ && was_connected && status.state == LinkState::connected && status.link.resumes > resumes_) {
    // Dropped and back between two looks: down for no longer than since the last one.
    lines.push_back(dropped_line(status.host ? LinkState::friend_reconnecting : LinkState::reconnecting, other));
    lines.push_back(back_line(now_ns - last_ns_));
    back_until_ns_ = now_ns + kBackShownNs;
  }
  resumes_ = status.link.resumes;
  state_ = status.state;
  last_ns_ = now_ns;
  updated_ = true;

  // As the window title has it: any state but these three means the friend has gone.
  switch (status.state) {
    case LinkState::connected:
      notice_ = now_ns < back_until_ns_ ? LinkNotice{"Connected to " + other + " again.", ""} : LinkNotice{};
      break;
    case LinkState::reconnecting: notice_ = {"The connection dropped. Reconnecting...", ""}; break;
    case LinkState::friend_reconnecting: notice_ = {other + "'s connection dropped. Waiting for them...", ""}; break;
    default:
      notice_ = {other + " has gone.",
                 printable_text(status.detail.empty() ? status.message : status.detail, kMaxDetail)};
      break;
  }
  return lines;
}

}  // namespace zolta
