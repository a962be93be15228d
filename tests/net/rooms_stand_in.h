// The rooms-server stand-in (rooms_server.js on node) for the online link
// tests: started on loopback (or in a namespace), told what to do by commands.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"

namespace zolta::net {

struct RoomsServerOptions {
  std::string cert;  // with `key`: TLS
  std::string key;
  int grace_s = 30;
  std::string address = "127.0.0.1";     // where it listens
  std::vector<std::string> prefix;       // e.g. {"ip", "netns", "exec", "lab-x"}
};

class RoomsServer {
 public:
  explicit RoomsServer(const RoomsServerOptions& options = {}) : address_(options.address) {
    const std::string node = zolta::testing::find_program("node");
    struct stat info;
    if (node.empty() || stat((std::string(ZOLTA_SOURCE_DIR) + "/node_modules/ws").c_str(), &info) != 0) {
      problem = "node or its ws package is missing: run scripts/setup.sh";
      return;
    }
    std::vector<std::string> argv = options.prefix;
    argv.insert(argv.end(), {node, std::string(ZOLTA_SOURCE_DIR) + "/rooms_server.js", "--grace",
                             std::to_string(options.grace_s), "--host", options.address});
    if (!options.cert.empty()) argv.insert(argv.end(), {"--cert", options.cert, "--key", options.key});
    tls_ = !options.cert.empty();
    process_ = std::make_unique<zolta::testing::ChildProcess>(argv);
    const std::string line = process_->read_line(15'000);
    if (line.rfind("LISTENING ", 0) != 0) {
      problem = "the rooms-server stand-in didn't start";
      return;
    }
    port = std::stoi(line.substr(10));
  }

  // The server address for a client: ws:// or wss://, host and port.
  std::string url(const std::string& host = "") const {
    return std::string(tls_ ? "wss://" : "ws://") + (host.empty() ? address_ : host) + ":" + std::to_string(port);
  }
  void command(const std::string& line) { process_->write_line(line); }
  // Binary messages relayed in the room and sockets opened for it, or -1s.
  std::pair<int, int> stats(const std::string& code) {
    command("stats " + code);
    const std::string line = process_->read_line(5000);
    int relayed = -1, sockets = -1;
    char name[16] = {};
    if (std::sscanf(line.c_str(), "STATS %15s %d %d", name, &relayed, &sockets) != 3) return {-1, -1};
    return {relayed, sockets};
  }

  int port = 0;
  std::string problem;

 private:
  std::string address_;
  bool tls_ = false;
  std::unique_ptr<zolta::testing::ChildProcess> process_;
};

}  // namespace zolta::net
