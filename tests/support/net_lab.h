// Network namespaces made by a test and removed again: a LAN host behind a
// router whose other side faces a WAN host; plus running code inside one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/wait.h"

namespace zolta::net::testing {

using zolta::testing::ChildProcess;
using zolta::testing::find_program;
using zolta::testing::run_command;

class NetLab {
 public:
  // Addresses on the lab's own interfaces. The "internet" side uses a
  // documentation range; the namespaces have no route anywhere else.
  static constexpr const char* kLanHost = "10.77.0.2";
  static constexpr const char* kRouterLan = "10.77.0.1";
  static constexpr const char* kRouterWan = "203.0.113.1";
  static constexpr const char* kWanHost = "203.0.113.2";

  explicit NetLab(bool lan_default_route = true);  // false: the LAN host has no default gateway
  NetLab(const NetLab&) = delete;
  NetLab& operator=(const NetLab&) = delete;
  ~NetLab();

  // Empty when the lab stands; otherwise why not (the test then skips).
  const std::string& problem() const { return problem_; }

  // Runs a program inside a namespace to its end; its exit status.
  int exec(const std::string& ns, const std::vector<std::string>& argv, std::string* output = nullptr);
  // Starts a program inside a namespace; it is stopped before the lab goes.
  ChildProcess& spawn(const std::string& ns, const std::vector<std::string>& argv, const std::string& error_file = "");
  // Runs `body` in a child process that has entered `ns`, and returns what it
  // returned (empty when it failed or ran over `timeout_ms`, by default only a hang).
  std::string run_in(const std::string& ns, const std::function<std::string()>& body,
                     int timeout_ms = zolta::testing::kHangBound_ms);
  // Runs `body` in a child process inside `ns` in the background; it is
  // stopped (SIGTERM, then SIGKILL) before the lab goes, or by stop_background.
  void start_in(const std::string& ns, const std::function<void()>& body);
  void stop_background();

  std::string lan, router, wan;               // namespace names
  std::string lan_if, router_lan_if, router_wan_if, wan_if;

 private:
  bool step(const std::string& ns, const std::vector<std::string>& argv);

  std::string problem_;
  std::string ip_;
  std::vector<std::string> made_;
  std::vector<std::unique_ptr<ChildProcess>> processes_;
  std::vector<int> background_;
};

}  // namespace zolta::net::testing

// Skips the calling test, with the reason, where the lab can't be built here.
#define NEED_LAB(lab) \
  if (!(lab).problem().empty()) GTEST_SKIP() << (lab).problem()
