/*
 * Builds a small network out of three namespaces and two veth pairs, LAN to router to WAN, by
 * running the ip command, and runs programs or test code inside them. Setup stops at the first
 * failed command and keeps its reason in problem_; nothing is thrown, so the destructor still
 * removes what was made. Whole programs enter a namespace through "ip netns exec", while function
 * bodies run in a forked child that switches its own network namespace. Teardown ends the children
 * first and deletes the namespaces last.
 */
#include "support/net_lab.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

namespace zolta::net::testing {

namespace {

// Tells apart several labs of one test process, which share its pid.
std::atomic<int> lab_counter{0};

// Signal 0 delivers nothing and only checks that the process exists; EPERM means it does, under
// another user. The pid > 0 test matters because kill takes 0 and negative numbers as process
// groups, and strtol gives 0 for a name without digits.
bool pid_alive(long pid) { return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// Removes the namespaces that crashed runs of these tests left behind.
void remove_stale(const std::string& ip) {
  std::string list;
  run_command({ip, "netns", "list"}, &list);
  std::istringstream lines(list);
  std::string line;
  while (std::getline(lines, line)) {
    // The list may show an id after the name, as in "ztn4711_0l (id: 0)", so the line is cut at
    // the first space.
    const std::string name = line.substr(0, line.find(' '));
    if (name.rfind("ztn", 0) != 0) continue;
    // strtol stops at the underscore: "ztn4711_0l" gives 4711. A name whose pid still lives is
    // kept, as it may belong to a test program running in parallel or to another lab of this one.
    const long pid = std::strtol(name.c_str() + 3, nullptr, 10);
    if (!pid_alive(pid)) run_command({ip, "netns", "delete", name});
  }
}

}  // namespace

NetLab::NetLab(bool lan_default_route) {
  ip_ = find_program("ip");
  if (ip_.empty()) {
    problem_ = "the ip command (iproute2) is missing";
    return;
  }
  remove_stale(ip_);
  const std::string id = std::to_string(getpid()) + "_" + std::to_string(lab_counter++);
  lan = "ztn" + id + "l";
  router = "ztn" + id + "r";
  wan = "ztn" + id + "w";
  // Linux limits interface names to 15 characters, so the pid is cut to its last five digits. The
  // counter has already gone up above: the first lab of pid 1234567 gets "345671", and its
  // router's LAN side "zr345671a".
  const std::string short_id = std::to_string(getpid() % 100000) + std::to_string(lab_counter % 10);
  lan_if = "zl" + short_id;
  router_lan_if = "zr" + short_id + "a";
  router_wan_if = "zr" + short_id + "b";
  wan_if = "zw" + short_id;
  for (const std::string& ns : {lan, router, wan}) {
    std::string output;
    if (run_command({ip_, "netns", "add", ns}, &output) != 0) {
      problem_ = "this machine doesn't allow network namespaces (ip netns add: " + output + ")";
      return;
    }
    // Recorded before the next step can fail, so that the destructor deletes this namespace too.
    made_.push_back(ns);
    if (!step(ns, {ip_, "link", "set", "lo", "up"})) return;
  }
  // The order counts: each pair must exist before its ends get addresses, and the chain ends at
  // the first failure. Forwarding is a setting of each network namespace, so sysctl runs inside
  // the router's.
  const bool ok =
      step("", {ip_, "link", "add", "name", lan_if, "netns", lan, "type", "veth", "peer", "name", router_lan_if,
                "netns", router}) &&
      step("", {ip_, "link", "add", "name", router_wan_if, "netns", router, "type", "veth", "peer", "name", wan_if,
                "netns", wan}) &&
      step(lan, {ip_, "addr", "add", std::string(kLanHost) + "/24", "dev", lan_if}) &&
      step(lan, {ip_, "link", "set", lan_if, "up"}) &&
      step(router, {ip_, "addr", "add", std::string(kRouterLan) + "/24", "dev", router_lan_if}) &&
      step(router, {ip_, "link", "set", router_lan_if, "up"}) &&
      step(router, {ip_, "addr", "add", std::string(kRouterWan) + "/24", "dev", router_wan_if}) &&
      step(router, {ip_, "link", "set", router_wan_if, "up"}) &&
      step(wan, {ip_, "addr", "add", std::string(kWanHost) + "/24", "dev", wan_if}) &&
      step(wan, {ip_, "link", "set", wan_if, "up"}) &&
      step(router, {find_program("sysctl"), "-qw", "net.ipv4.ip_forward=1"});
  // Needs lan_if up with its /24 address, or the kernel would refuse a gateway it can't reach. The
  // WAN host gets no route back to the LAN range here.
  if (ok && lan_default_route) step(lan, {ip_, "route", "add", "default", "via", kRouterLan});
}

NetLab::~NetLab() {
  stop_background();
  for (auto& process : processes_) process->stop();
  processes_.clear();
  // Deleting a namespace takes its interfaces with it.
  for (const std::string& ns : made_) run_command({ip_, "netns", "delete", ns});
}

// An empty `ns` runs the command where the test itself runs. Once problem_ is set, further steps
// do nothing, so it keeps the first failure.
bool NetLab::step(const std::string& ns, const std::vector<std::string>& argv) {
  if (!problem_.empty()) return false;
  std::string output;
  if ((ns.empty() ? run_command(argv, &output) : exec(ns, argv, &output)) == 0) return true;
  std::string command;
  for (const auto& a : argv) command += a + " ";
  problem_ = "setting up the network namespaces failed: " + command + ": " + output;
  return false;
}

int NetLab::exec(const std::string& ns, const std::vector<std::string>& argv, std::string* output) {
  std::vector<std::string> full = {ip_, "netns", "exec", ns};
  full.insert(full.end(), argv.begin(), argv.end());
  return run_command(full, output);
}

ChildProcess& NetLab::spawn(const std::string& ns, const std::vector<std::string>& argv,
                            const std::string& error_file) {
  std::vector<std::string> full = {ip_, "netns", "exec", ns};
  full.insert(full.end(), argv.begin(), argv.end());
  // Held by pointer, so the returned reference stays valid when the vector grows.
  processes_.push_back(std::make_unique<ChildProcess>(full, error_file));
  return *processes_.back();
}

namespace {

// Runs in a forked child and must not return into the test's code. _exit skips destructors and
// exit handlers, so the child's copy of the lab doesn't delete the namespaces its parent still
// uses. Status 3 says that the namespace couldn't be entered.
[[noreturn]] void enter_and_run(const std::string& ns, const std::function<void()>& body) {
  const int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) _exit(3);
  body();
  _exit(0);
}

}  // namespace

void NetLab::start_in(const std::string& ns, const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) enter_and_run(ns, body);
  if (pid > 0) background_.push_back(pid);
}

void NetLab::stop_background() {
  for (const int pid : background_) {
    kill(pid, SIGTERM);
    int status = 0;
    // Up to 200 checks 10 ms apart give the child about 2 seconds to end after SIGTERM.
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Returns 0 only for a child still running. One already collected in the loop gives -1 here,
    // so its old pid gets no SIGKILL.
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  background_.clear();
}

std::string NetLab::run_in(const std::string& ns, const std::function<std::string()>& body, int timeout_ms) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return {};
  }
  if (pid == 0) {
    close(out[0]);
    enter_and_run(ns, [&] {
      const std::string answer = body();
      size_t done = 0;
      // A pipe may take just part of a long answer at a time, so writing goes on from where it
      // stopped.
      while (done < answer.size()) {
        const ssize_t n = write(out[1], answer.data() + done, answer.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    });
  }
  // While the parent held this end open, the read below would never see the end of the answer.
  close(out[1]);
  std::string answer;
  // The pipe is emptied before waiting for the child, which could otherwise block on a full pipe
  // and never exit. Polling in 50 ms slices lets the loop notice the deadline.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd entry{out[0], POLLIN, 0};
    if (poll(&entry, 1, 50) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(out[0], chunk, sizeof chunk);
    if (got <= 0) break;
    answer.append(chunk, static_cast<size_t>(got));
  }
  close(out[0]);
  if (std::chrono::steady_clock::now() >= end) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed at the deadline didn't exit normally, so any part of the answer already read is
  // dropped.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : std::string();
}

}  // namespace zolta::net::testing
