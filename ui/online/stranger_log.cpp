/*
 * Turns a link's running totals into occasional log lines by remembering the totals last logged
 * and reporting the difference.
 */
#include "ui/online/stranger_log.h"

#include <SDL.h>

namespace zolta::ui {

std::string StrangerLog::line(uint64_t dropped, uint64_t refused) {
  if (dropped == 0 && refused == 0) return {};
  return "connections from strangers: " + std::to_string(dropped) + " closed before a hello, " +
         std::to_string(refused) + " refused";
}

void StrangerLog::update(const net::OnlineStatus& status, uint64_t now_ns) {
  // Without this reset the unsigned subtraction below would wrap: 2 - 5 gives a huge count.
  if (status.connections_dropped < dropped_ || status.connections_refused < refused_) {
    dropped_ = refused_ = 0;  // a new link counts from 0 again
  }
  // Returning early leaves the stored totals alone, so connections counted meanwhile appear in the
  // next line.
  if (now_ns < next_ns_) return;
  const std::string text = line(status.connections_dropped - dropped_, status.connections_refused - refused_);
  if (text.empty()) return;
  SDL_Log("Online race: %s", text.c_str());
  dropped_ = status.connections_dropped;
  refused_ = status.connections_refused;
  next_ns_ = now_ns + kEveryNs;
}

}  // namespace zolta::ui
