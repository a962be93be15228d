// The city map of a race, chosen at start-up: the map setting's file installed into the
// game before it builds its city, or the original with a line in the log saying why.
#pragma once

#include <string>
#include <string_view>

#include "app/options.h"
#include "platform/settings.h"
#include "host/machine.h"
#include "ui/online/online_session.h"

namespace zolta {

// Outside online races: loads the `map` setting's file from the maps folder and installs
// it; an empty setting does nothing, a development link keeps the original.
void install_start_map(const Options& options, const Settings& settings, const std::filesystem::path& maps_folder,
                       host::Machine& machine);

// An online race runs on the host's map when the session carries one, else on the
// original city.
void install_online_map(const ui::OnlineSession& session, host::Machine& machine);

// The log line of an online race on the host's map; the peer's name is shown only as
// printable text of at most 40 bytes.
std::string host_map_note(std::string_view peer_map_name);

}  // namespace zolta
