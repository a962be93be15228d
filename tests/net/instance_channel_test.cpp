// The invite hand-over channel, listening in a private folder of each test's own.
#include "net/instance_channel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
#include "support/temp_dir.h"

namespace zolta::net {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUid = 65534;
const std::string kLink = "zolta2026://join/ZOLTA-4KQ7";

sockaddr_un channel_address(const fs::path& folder) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = instance_channel_path(folder).string();
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// A blocking client of the channel that speaks raw bytes; -1 when refused.
int raw_client(const fs::path& folder) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = channel_address(folder);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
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
  void SetUp() override { fs::permissions(folder_.path(), fs::perms::owner_all); }
  void TearDown() override { channel().close(); }
  static InstanceChannel& channel() { return InstanceChannel::get(); }
  bool listen() {
    std::string error;
    return channel().listen(folder_.path(), error) == InstanceChannel::Listening::yes;
  }
  bool forward(const std::string& link, int64_t limit_ms = 1500, const std::function<bool()>& stop = {}) const {
    return InstanceChannel::forward(folder_.path(), link, limit_ms, stop);
  }
  int client() const { return raw_client(folder_.path()); }

  // Runs forward on another thread while this one takes links and answers them.
  bool forward_answered(const std::string& link, bool answer, std::optional<std::string>* taken = nullptr) {
    auto sent = std::async(std::launch::async, [&] { return forward(link); });
    while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
      if (const auto got = channel().take()) {
        if (taken != nullptr) *taken = got;
        channel().reply(answer);
      }
    }
    return sent.get();
  }

  testing::TempDir folder_{"zolta-channel"};
};

TEST_F(NetInstanceChannel, HandsOverLinksAndWaitsForTheAnswer) {
  ASSERT_TRUE(listen());
  ASSERT_TRUE(listen());  // already listening: the same socket
  std::optional<std::string> taken;
  EXPECT_TRUE(forward_answered(kLink, true, &taken));
  EXPECT_EQ(taken, kLink);
  taken.reset();
  EXPECT_FALSE(forward_answered(kLink, false, &taken));  // taken but not acted on
  EXPECT_EQ(taken, kLink);

  // 494 bytes are sent, and taken as the invite they hold; 495 are never sent.
  const std::string longest = kLink + "?" + std::string(494 - kLink.size() - 1, 'x');
  taken.reset();
  EXPECT_TRUE(forward_answered(longest, true, &taken));
  EXPECT_EQ(taken, kLink);
  const int64_t start = steady_now_ms();
  EXPECT_FALSE(forward(longest + "x"));
  EXPECT_LT(steady_now_ms() - start, 100);
  EXPECT_FALSE(channel().take());
}

// Only an app link that holds an invite is taken, and always in its one canonical form:
// the receiving side reads it again whatever the sender checked.
TEST_F(NetInstanceChannel, OnlyInvitesAreTakenAndInTheirCanonicalForm) {
  ASSERT_TRUE(listen());
  const struct {
    std::string sent;
    std::optional<std::string> taken;
  } cases[] = {
      {"zolta2026://", std::nullopt},
      {"zolta2026://join/nonsense", std::nullopt},
      {"zolta2026://direct/", std::nullopt},
      {"https://rooms.example/join/ZOLTA-4KQ7", std::nullopt},  // not an app link
      {"zolta2026:join/ZOLTA-4KQ7", std::nullopt},  // the channel takes "zolta2026://" links only
      {"zolta2026://join/zolta-4kq7/", kLink},
      {"zolta2026://JOIN/4kq7?from=chat#x", kLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    std::optional<std::string> taken;
    EXPECT_EQ(forward_answered(c.sent, true, &taken), c.taken.has_value());
    EXPECT_EQ(taken, c.taken);
  }
}

TEST_F(NetInstanceChannel, UnansweredLinkIsRefusedAtTheNextTake) {
  ASSERT_TRUE(listen());
  const int fd = client();
  ASSERT_GE(fd, 0);
  send_text(fd, *invite_request(kLink));
  std::optional<std::string> taken;
  for (int i = 0; i < 50 && !taken; ++i) {
    taken = channel().take();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(taken, kLink);
  EXPECT_EQ(answer_of(fd), "<open>");  // waiting for reply()
  EXPECT_FALSE(channel().take());
  EXPECT_EQ(answer_of(fd), "<closed>");
  channel().reply(true);  // too late: nothing to answer
  close(fd);
}

TEST_F(NetInstanceChannel, NoListenerRefusesAtOnce) {
  const int64_t start = steady_now_ms();
  EXPECT_FALSE(forward(kLink));
  EXPECT_LT(steady_now_ms() - start, 200);
  EXPECT_FALSE(channel().take());  // not listening
  ASSERT_TRUE(listen());
  EXPECT_TRUE(fs::exists(instance_channel_path(folder_.path())));
  channel().close();
  EXPECT_FALSE(fs::exists(instance_channel_path(folder_.path())));  // taken out with the listener
  EXPECT_FALSE(forward(kLink));
  EXPECT_TRUE(listen());  // listening again after close
}

// The lock beside the socket tells a running copy from a socket that a copy which ended
// left behind: the first is left alone, the second replaced.
TEST_F(NetInstanceChannel, AnotherCopysChannelIsLeftAndAStaleOneReplaced) {
  const fs::path socket_path = instance_channel_path(folder_.path());
  {
    const int left = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = channel_address(folder_.path());
    ASSERT_EQ(bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(left);  // a copy that ended without taking its socket away
  }
  ASSERT_TRUE(fs::exists(socket_path));
  ASSERT_TRUE(listen());
  std::optional<std::string> taken;
  EXPECT_TRUE(forward_answered(kLink, true, &taken));
  EXPECT_EQ(taken, kLink);
  struct stat st {};
  ASSERT_EQ(stat(socket_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  channel().close();

  // A running copy holds the lock (its own open of the file, as another process has).
  const int lock = open((folder_.path() / std::string(kChannelLockName)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  std::string error;
  EXPECT_EQ(channel().listen(folder_.path(), error), InstanceChannel::Listening::other_copy);
  EXPECT_EQ(error, "another game takes them");
  close(lock);
  EXPECT_TRUE(listen());

  error.clear();
  channel().close();
  const fs::path long_folder = folder_.path() / std::string(120, 'f');
  EXPECT_EQ(channel().listen(long_folder, error), InstanceChannel::Listening::failed);
  EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

TEST_F(NetInstanceChannel, MisbehavingClientsAreDropped) {
  ASSERT_TRUE(listen());
  int held[4];
  for (int& fd : held) {
    fd = client();
    ASSERT_GE(fd, 0);
  }
  EXPECT_FALSE(channel().take());
  const int fifth = client();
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
  const std::string second = "zolta2026://join/ZOLTA-AB23";
  send_text(held[1], request.substr(30));
  send_text(held[2], *invite_request(second));
  send_text(held[3], *invite_request("zolta2026://join/ZOLTA-CD45"));
  EXPECT_EQ(channel().take(), kLink);
  channel().reply(true);
  EXPECT_EQ(answer_of(held[1]), "OK\n<closed>");
  EXPECT_EQ(answer_of(held[2]), "<open>");
  close(held[3]);
  held[3] = -1;
  EXPECT_EQ(channel().take(), second);
  channel().reply(true);
  EXPECT_EQ(answer_of(held[2]), "OK\n<closed>");
  EXPECT_FALSE(channel().take());

  // An idle client goes after 2000 ms without a whole line.
  const int64_t start = steady_now_ms();
  const int idle = client();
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

// Runs `body` in a child process under another user id; its pid.
pid_t as_other_user(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setresgid(kOtherUid, kOtherUid, kOtherUid) != 0 || setresuid(kOtherUid, kOtherUid, kOtherUid) != 0) _exit(90);
    _exit(body());
  }
  return pid;
}

// Whether a child wrote its mark to the pipe (within a bound against a hang).
bool marked(int fd) {
  pollfd item{fd, POLLIN, 0};
  char mark = 0;
  return poll(&item, 1, 30'000) == 1 && read(fd, &mark, 1) == 1;
}

int wait_child(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(NetInstanceChannel, OtherUsersCantReachItAndAreRefusedWhereTheyCould) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_TRUE(listen());
  // The private folder keeps another user from connecting at all, and from making the
  // channel's socket first.
  const fs::path folder = folder_.path();
  const pid_t outsider = as_other_user([&] {
    if (raw_client(folder) >= 0) return 1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = channel_address(folder / "elsewhere");
    return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 2 : 0;
  });
  EXPECT_EQ(wait_child(outsider), 0);

  // Where the folder and the socket are open all the same, the user ids are checked: a
  // client of another user is never taken nor answered.
  fs::permissions(folder, fs::perms::all);
  fs::permissions(instance_channel_path(folder), fs::perms::all);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t client = as_other_user([&] {
    const int fd = raw_client(folder);
    if (fd < 0) return 1;
    const std::string request = *invite_request(kLink);
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return 2;
    const char sent = 's';
    if (write(ready[1], &sent, 1) != 1) return 3;
    std::string state = "<open>";
    for (int i = 0; i < 100 && state == "<open>"; ++i) state = answer_of(fd);  // up to 10 s on a busy machine
    return state == "<closed>" ? 0 : 4;
  });
  ASSERT_TRUE(marked(ready[0])) << "the other user's client ended with " << wait_child(client);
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

  // A listener of another user in that folder: forward refuses it.
  const pid_t listener = as_other_user([&] {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = channel_address(folder);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) return 1;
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
  ASSERT_TRUE(marked(ready[0])) << "the other user's listener ended with " << wait_child(listener);
  EXPECT_FALSE(forward(kLink));
  kill(listener, SIGKILL);
  wait_child(listener);
  close(ready[0]);
  close(ready[1]);
}

// A running copy that takes the connection but never answers (busy, or hung):
// the sender's wait ends as soon as the program is asked to quit, not at its limit.
TEST_F(NetInstanceChannel, AStopEndsTheWaitForAnAnswer) {
  ASSERT_TRUE(listen());  // listens, and never takes or answers
  const int64_t start = steady_now_ms();
  const auto stop = [&] { return steady_now_ms() - start >= 100; };
  EXPECT_FALSE(forward(kLink, 20'000, stop));
  const int64_t took = steady_now_ms() - start;
  EXPECT_LT(took, 10'000) << "the wait went on after the stop";
  EXPECT_GE(took, 100);
}

}  // namespace
}  // namespace zolta::net
