// The invite hand-over channel. Its name is fixed per user, and abstract Unix
// socket names are per network namespace, so each test process first moves
// into a network namespace of its own.
#include "net/instance_channel.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "net/invite_request.h"
#include "net/steady_ms.h"

namespace zolta::net {
namespace {

constexpr uid_t kOtherUid = 65534;
const std::string kLink = "zolta2026://join/ZOLTA-4KQ7";

// The channel's address for `uid` (this process's user by default).
sockaddr_un channel_address(socklen_t& length, uid_t uid = getuid()) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = instance_channel_name(uid);
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

// A blocking client of the channel that speaks raw bytes; -1 when refused.
int raw_client(uid_t listener_uid = getuid()) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t length = 0;
  const sockaddr_un address = channel_address(length, listener_uid);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  timeval limit{0, 100'000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

void send_text(int fd, const std::string& text) {
  ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// What the client has received, and "<closed>" once the channel hung up;
// "<open>" when nothing came and the connection still stands.
std::string answer_of(int fd) {
  char chunk[64];
  std::string got;
  while (true) {
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n == 0) return got + "<closed>";
    if (n < 0) return got.empty() ? "<open>" : got;
    got.append(chunk, static_cast<size_t>(n));
  }
}

class NetInstanceChannel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { in_own_namespace_ = unshare(CLONE_NEWNET) == 0; }
  void SetUp() override {
    if (!in_own_namespace_) GTEST_SKIP() << "no network namespace of our own (needs root): " << std::strerror(errno);
  }
  void TearDown() override { channel().close(); }
  static InstanceChannel& channel() { return InstanceChannel::get(); }

  // Runs forward on another thread while this one takes links and answers them.
  static bool forward_answered(const std::string& link, bool answer, std::optional<std::string>* taken = nullptr) {
    auto sent = std::async(std::launch::async, [&] { return InstanceChannel::forward(link, 1500); });
    while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
      if (const auto got = channel().take()) {
        if (taken != nullptr) *taken = got;
        channel().reply(answer);
      }
    }
    return sent.get();
  }

  static inline bool in_own_namespace_ = false;
};

TEST_F(NetInstanceChannel, HandsOverLinksAndWaitsForTheAnswer) {
  ASSERT_TRUE(channel().listen());
  ASSERT_TRUE(channel().listen());  // already listening: the same socket
  std::optional<std::string> taken;
  EXPECT_TRUE(forward_answered(kLink, true, &taken));
  EXPECT_EQ(taken, kLink);
  taken.reset();
  EXPECT_FALSE(forward_answered(kLink, false, &taken));  // taken but not acted on
  EXPECT_EQ(taken, kLink);

  const std::string longest = "zolta2026://" + std::string(494 - 12, 'x');
  taken.reset();
  EXPECT_TRUE(forward_answered(longest, true, &taken));
  EXPECT_EQ(taken, longest);
  const int64_t start = steady_now_ms();
  EXPECT_FALSE(InstanceChannel::forward(longest + "x", 1500));  // 495 bytes: never sent
  EXPECT_LT(steady_now_ms() - start, 100);
  EXPECT_FALSE(channel().take());

  taken.reset();
  EXPECT_FALSE(forward_answered("https://rooms.example/join/ZOLTA-4KQ7", true, &taken));  // not an app link
  EXPECT_FALSE(taken);
}

TEST_F(NetInstanceChannel, UnansweredLinkIsRefusedAtTheNextTake) {
  ASSERT_TRUE(channel().listen());
  const int client = raw_client();
  ASSERT_GE(client, 0);
  send_text(client, *invite_request(kLink));
  std::optional<std::string> taken;
  for (int i = 0; i < 50 && !taken; ++i) {
    taken = channel().take();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(taken, kLink);
  EXPECT_EQ(answer_of(client), "<open>");  // waiting for reply()
  EXPECT_FALSE(channel().take());
  EXPECT_EQ(answer_of(client), "<closed>");
  channel().reply(true);  // too late: nothing to answer
  close(client);
}

TEST_F(NetInstanceChannel, NoListenerRefusesAtOnce) {
  const int64_t start = steady_now_ms();
  EXPECT_FALSE(InstanceChannel::forward(kLink, 1500));
  EXPECT_LT(steady_now_ms() - start, 200);
  EXPECT_FALSE(channel().take());  // not listening
  ASSERT_TRUE(channel().listen());
  channel().close();
  EXPECT_FALSE(InstanceChannel::forward(kLink, 1500));
  EXPECT_TRUE(channel().listen());  // listening again after close
}

TEST_F(NetInstanceChannel, MisbehavingClientsAreDropped) {
  ASSERT_TRUE(channel().listen());
  int held[4];
  for (int& fd : held) {
    fd = raw_client();
    ASSERT_GE(fd, 0);
  }
  EXPECT_FALSE(channel().take());
  const int fifth = raw_client();
  ASSERT_GE(fifth, 0);
  EXPECT_FALSE(channel().take());
  EXPECT_EQ(answer_of(fifth), "<closed>");
  EXPECT_EQ(answer_of(held[0]), "<open>");

  // 600 bytes without an LF.
  send_text(held[0], std::string(600, 'z'));
  // A request in pieces, taken once its LF arrives.
  const std::string request = *invite_request(kLink);
  send_text(held[1], request.substr(0, 10));
  EXPECT_FALSE(channel().take());
  EXPECT_EQ(answer_of(held[0]), "<closed>");
  send_text(held[1], request.substr(10, 20));
  EXPECT_FALSE(channel().take());
  // Whole requests that arrive together are taken one a call, in the order their
  // senders came; one whose sender gave up meanwhile is dropped untaken.
  send_text(held[1], request.substr(30));
  send_text(held[2], *invite_request(kLink + "2"));
  send_text(held[3], *invite_request(kLink + "3"));
  EXPECT_EQ(channel().take(), kLink);
  channel().reply(true);
  EXPECT_EQ(answer_of(held[1]), "OK\n<closed>");
  EXPECT_EQ(answer_of(held[2]), "<open>");
  close(held[3]);
  held[3] = -1;
  EXPECT_EQ(channel().take(), kLink + "2");
  channel().reply(true);
  EXPECT_EQ(answer_of(held[2]), "OK\n<closed>");
  EXPECT_FALSE(channel().take());

  // An idle client goes after 2000 ms without a whole line.
  const int64_t start = steady_now_ms();
  const int idle = raw_client();
  send_text(idle, "ZOLTA2026 INV");
  std::string state = "<open>";
  while (state == "<open>" && steady_now_ms() - start < 4000) {
    channel().take();
    state = answer_of(idle);  // waits up to 100 ms
  }
  close(idle);
  EXPECT_EQ(state, "<closed>");
  EXPECT_GE(steady_now_ms() - start, InstanceChannel::kIdleLimitMs);
  for (const int fd : held) {
    if (fd >= 0) close(fd);
  }
  close(fifth);
}

// Runs `body` in a child process under another user id; its exit status.
int as_other_user(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setresgid(kOtherUid, kOtherUid, kOtherUid) != 0 || setresuid(kOtherUid, kOtherUid, kOtherUid) != 0) _exit(90);
    _exit(body());
  }
  return pid;
}

int wait_child(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(NetInstanceChannel, OtherUsersAreRefusedBothWays) {
  // A client of another user: its request is never taken nor answered.
  ASSERT_TRUE(channel().listen());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const uid_t me = getuid();
  const pid_t client = as_other_user([&] {
    const int fd = raw_client(me);
    if (fd < 0) return 1;
    const std::string request = *invite_request(kLink);
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return 2;
    const char sent = 's';
    if (write(ready[1], &sent, 1) != 1) return 3;
    std::string state = "<open>";
    for (int i = 0; i < 100 && state == "<open>"; ++i) state = answer_of(fd);  // up to 10 s on a busy machine
    return state == "<closed>" ? 0 : 4;
  });
  char mark = 0;
  ASSERT_EQ(read(ready[0], &mark, 1), 1);
  int status = -1;
  const int64_t start = steady_now_ms();
  std::optional<std::string> taken;
  while (steady_now_ms() - start < 10000 && !taken) {
    taken = channel().take();
    int raw = 0;
    if (waitpid(client, &raw, WNOHANG) == client) {
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(taken);
  if (status < 0) status = wait_child(client);
  EXPECT_EQ(status, 0);
  channel().close();

  // A listener of another user holding this user's name: forward refuses it.
  const pid_t listener = as_other_user([&] {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const sockaddr_un address = channel_address(length, me);  // the parent's name
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0) return 1;
    const char up = 'l';
    if (write(ready[1], &up, 1) != 1) return 2;
    while (true) {  // holds the name until it is killed
      const int peer = accept(fd, nullptr, nullptr);
      if (peer >= 0) {
        (void)!write(peer, "OK\n", 3);
        close(peer);
      }
    }
    return 0;
  });
  ASSERT_EQ(read(ready[0], &mark, 1), 1);
  EXPECT_FALSE(InstanceChannel::forward(kLink, 1500));
  EXPECT_FALSE(channel().listen());  // the name is taken
  kill(listener, SIGKILL);
  wait_child(listener);
  close(ready[0]);
  close(ready[1]);
}

// A running copy that takes the connection but never answers (busy, or hung):
// the sender's wait ends as soon as the program is asked to quit, not at its limit.
TEST_F(NetInstanceChannel, AStopEndsTheWaitForAnAnswer) {
  ASSERT_TRUE(channel().listen());  // listens, and never takes or answers
  const int64_t start = steady_now_ms();
  const auto stop = [&] { return steady_now_ms() - start >= 100; };
  EXPECT_FALSE(InstanceChannel::forward(kLink, 20'000, stop));
  const int64_t took = steady_now_ms() - start;
  EXPECT_LT(took, 10'000) << "the wait went on after the stop";
  EXPECT_GE(took, 100);
}

}  // namespace
}  // namespace zolta::net
