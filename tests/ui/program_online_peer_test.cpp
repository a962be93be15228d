// zolta2026's online set-up against peers written here: a guest or a host that sends
// pings and never reads, a host whose intro carries escape bytes and overlong texts,
// quit requests while the set-up waits, and rooms servers that flood, refuse, close
// mid-frame or name the room wrongly. Each case runs in a network namespace of its own
// (the set-up uses fixed ports), the program without a window.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../net/direct_peer.h"
#include "../net/scripted_server.h"
#include "support/net_lab.h"
#include "platform/settings.h"
#include "assets/crc32.h"
#include "game/race_intro.h"
#include "net/direct_code.h"
#include "net/instance_channel.h"
#include "net/message_header.h"
#include "support/program.h"
#include "support/shared_folder.h"
#include "support/wait.h"
#include "ui/online/online_setup.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;
using net::testing::NetLab;
using net::testing::RawHello;
using net::testing::RawListener;
using net::testing::RawPeer;
using net::testing::ScriptedConnection;
using net::testing::ScriptedServer;

const fs::path kShowGame = fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE";
const std::vector<uint8_t> kPing = {5, 0, net::kTextFrame, 'p', 'i', 'n', 'g'};

// zolta2026 without a window, started in the network namespace of the calling process;
// its log in a file, its standard output read line by line.
class Program {
 public:
  // `measured`: a test watches how far its memory grows.
  // `env`: NAME=value entries set over the folder's.
  Program(const ProgramFolder& folder, const std::vector<std::string>& args, bool measured = false,
          const std::vector<std::string>& env = {})
      : log_(folder.dir / "log.txt") {
    std::vector<std::string> argv = headless_program(folder, "Bo", args);
    argv.insert(std::find(argv.begin(), argv.end(), std::string(ZOLTA_BUILD_DIR) + "/zolta2026"), env.begin(),
                env.end());
    if (measured) argv = with_own_memory(argv);
    process_ = std::make_unique<ChildProcess>(argv, log_.string());
  }
  pid_t pid() const { return process_->pid(); }
  std::string log() const { return read_text(log_); }
  bool log_has(const std::string& part, int timeout_ms) {
    return wait_for([&] { return log().find(part) != std::string::npos; }, timeout_ms, std::chrono::milliseconds(20));
  }
  // The next line on standard output that starts with `prefix`, or empty.
  std::string line_starting(const std::string& prefix, int timeout_ms) {
    return process_->line_starting(prefix, timeout_ms);
  }
  // Its exit status once it ended within `timeout_ms`, else -2 (and it is stopped).
  int end(int timeout_ms) {
    if (!wait_for([&] { return !process_->running(); }, timeout_ms)) {
      process_->stop();
      return -2;
    }
    return process_->exit_code();
  }

 private:
  fs::path log_;
  std::unique_ptr<ChildProcess> process_;
};

std::string game_build(const fs::path& exe) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", crc32(read_bytes(exe), 0));
  return text;
}

// Pings without reading for at most 6 s, watching the program's memory: "closed" when
// the program closed the connection, and how far its memory grew over where it began.
std::string flood_and_watch(RawPeer& peer, pid_t pid) {
  const long start_kb = resident_kb(pid);
  long most_kb = start_kb;
  bool closed = false;
  for (int round = 0; round < 60 && !closed; ++round) {
    closed = peer.flood(kPing, 100);
    most_kb = std::max(most_kb, resident_kb(pid));
    if (most_kb - start_kb > 256 * 1024) break;  // no need to watch it eat more
  }
  return std::string(closed ? "closed" : "open") + " grew_kb " + std::to_string(most_kb - start_kb);
}

// "closed" or "open", and the growth in kB, out of flood_and_watch's answer.
void expect_bounded(const std::string& answer) {
  std::istringstream in(answer);
  std::string closed, word;
  long grew_kb = -1;
  in >> closed >> word >> grew_kb;
  std::fprintf(stderr, "connection %s, memory grew by %ld kB\n", closed.c_str(), grew_kb);
  EXPECT_EQ(closed, "closed") << answer;
  EXPECT_GE(grew_kb, 0) << answer;
  EXPECT_LT(grew_kb, 16 * 1024) << answer;  // the bound is 1 MiB; before it, hundreds of MB
}

// The same-network code of the race that the program hosts, and where it listens.
struct HostedRace {
  net::DirectCode code;
  net::SocketAddress address;
};
std::optional<HostedRace> hosted_race(Program& host) {
  const std::string prefix = "Online race: same-network code ";
  std::istringstream words(host.line_starting(prefix, kHangBound_ms).substr(prefix.size()));
  std::string code_text, address_text;
  words >> code_text >> address_text;  // "(address:port)"
  const auto code = net::DirectCode::decode(code_text);
  if (!code || address_text.size() < 2) return std::nullopt;
  const auto address = net::SocketAddress::parse(address_text.substr(1, address_text.size() - 2), 0);
  if (!address) return std::nullopt;
  return HostedRace{*code, *address};
}

// The hello a copy of this program sends with `code`.
RawHello friend_hello(const net::DirectCode& code) {
  RawHello hello;
  hello.app = ui::kAppVersion;
  hello.game = game_build(kShowGame);
  hello.key = code.key();
  return hello;
}

// Joins a hosted race as a guest would by hand; the welcomed connection, or nothing.
std::unique_ptr<RawPeer> join_race(const HostedRace& race) {
  auto guest = std::make_unique<RawPeer>(race.address);
  const auto welcome = net::testing::raw_handshake(*guest, friend_hello(race.code));
  if (!welcome || welcome->count("t") == 0 || welcome->at("t") != "welcome") return nullptr;
  return guest;
}

// Joins the race that the program hosts on this network.
std::unique_ptr<RawPeer> join_lan_race(Program& host) {
  const std::optional<HostedRace> race = hosted_race(host);
  return race ? join_race(*race) : nullptr;
}

// A host's handshake by hand on an accepted connection: the welcome carries the race
// settings of a default player, so the guest goes on to swap intros.
bool welcome_guest(RawPeer& peer, const net::DirectCode& code) {
  const std::string host_nonce(32, 'c');
  const auto hello = net::testing::raw_challenge(peer, host_nonce);
  if (!hello || hello->count("nonce") == 0) return false;
  const std::string proof = net::direct_host_proof(code.key(), host_nonce, hello->at("nonce"));
  peer.send_text(net::welcome_text("0123456789abcdef", false, proof, 1, ui::race_settings(Settings()).serialize()));
  return true;
}

// The intro as the guest's stream receives it: data messages from offset 0 in 'B' frames.
std::vector<uint8_t> intro_frames(const std::string& intro_text) {
  const std::string bytes = std::string(game::IntroLink::kHeader) + std::to_string(intro_text.size()) + "\n" +
                            intro_text;
  std::vector<uint8_t> frames;
  for (size_t at = 0; at < bytes.size(); at += 1024) {
    const size_t n = std::min<size_t>(1024, bytes.size() - at);
    std::vector<uint8_t> message;
    net::MessageHeader header;
    header.send_offset = static_cast<uint32_t>(at);
    header.append_to(message);
    message.insert(message.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    const size_t length = message.size() + 1;
    frames.insert(frames.end(), {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8),
                                 net::kStreamFrame});
    frames.insert(frames.end(), message.begin(), message.end());
  }
  return frames;
}

// A guest that joined the host's race on this network and then only pings.
TEST(ProgramOnlinePeer, AGuestThatNeverReadsLeavesTheHostsMemoryAlone) {
  NetLab lab;
  NEED_LAB(lab);
  ProgramFolder folder(kShowGame);
  const std::string answer = lab.run_in(lab.lan, [&] {
    Program host(folder, {"--online-lan-host"}, true);
    const std::unique_ptr<RawPeer> guest = join_lan_race(host);
    if (!guest) return "not welcomed: " + host.log();
    const std::string result = flood_and_watch(*guest, host.pid());
    host.end(kHangBound_ms);
    std::ofstream(folder.dir / "host.log") << host.log();
    return result;
  });
  expect_bounded(answer);
  EXPECT_NE(read_text(folder.dir / "host.log").find("WARN: Online race: The other side stopped reading."),
            std::string::npos)
      << read_text(folder.dir / "host.log");
}

// A host that welcomed the guest and then only pings.
TEST(ProgramOnlinePeer, AHostThatNeverReadsLeavesTheGuestsMemoryAlone) {
  NetLab lab;
  NEED_LAB(lab);
  ProgramFolder folder(kShowGame);
  const std::string answer = lab.run_in(lab.lan, [&] {
    RawListener fake;
    const net::DirectCode code{0x7F000001, fake.port, 12345};
    Program guest(folder, {"--online-join", code.encode()}, true);
    auto host = fake.accept(20'000);
    if (!host || !welcome_guest(*host, code)) return std::string("no guest");
    if (!guest.log_has("Online race: Connected (direct", kHangBound_ms)) return "not connected: " + guest.log();
    const std::string result = flood_and_watch(*host, guest.pid());
    guest.end(kHangBound_ms);
    std::ofstream(folder.dir / "guest.log") << guest.log();
    return result;
  });
  expect_bounded(answer);
  EXPECT_NE(read_text(folder.dir / "guest.log").find("WARN: Online race: The other side stopped reading."),
            std::string::npos)
      << read_text(folder.dir / "guest.log");
}

// Whether the log holds an escape byte, or a line longer than any it writes itself.
std::string unsafe_lines(const std::string& log) {
  std::string found;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find('\x1b') != std::string::npos || line.size() > 300) found += line.substr(0, 80) + "...\n";
  }
  return found;
}

// Texts from the host's intro (its map's name, a bad cell of its map) and from an
// invite link reach the log only printable and cut short.
TEST(ProgramOnlinePeer, PeerTextsAreLoggedPrintableAndShort) {
  const std::string long_tail(300, 'x');
  game::CityMap named;
  named.name = "\x1b[31mRed" + long_tail;
  std::string bad_cell = game::CityMap().serialize();
  const size_t cell = bad_cell.find("design 0\n") + 9;
  bad_cell.replace(cell, bad_cell.find(' ', cell) - cell, "\x1b[2J" + long_tail);
  struct Case {
    const char* name;
    std::string map_text;  // the host's map in its intro; empty: an invite link instead
    std::string logged;    // what the log shows in its place
  };
  const Case cases[] = {
      {"map name", named.serialize(), "Online race: racing Ann, in the map ?[31mRed" + std::string(32, 'x') + "\n"},
      {"bad cell", bad_cell, "WARN: Online race: the other game's intro: the host's map: line "},
      {"invite", "", "Invite: room ZOLTA-****\n"},
  };
  for (const Case& c : cases) {
    NetLab lab;
    NEED_LAB(lab);
    ProgramFolder folder(kShowGame);
    const std::string log = lab.run_in(lab.lan, [&] {
      if (c.map_text.empty()) {
        Program program(folder, {"zolta2026://\x1b[2J" + long_tail + "/join/ZOLTA-AB23"});
        program.log_has("Invite: ", kHangBound_ms);
        kill(program.pid(), SIGTERM);
        program.end(kHangBound_ms);
        return program.log();
      }
      RawListener fake;
      const net::DirectCode code{0x7F000001, fake.port, 12345};
      Program guest(folder, {"--online-join", code.encode(), "--quit-after", "1"});
      auto host = fake.accept(20'000);
      if (!host || !welcome_guest(*host, code)) return std::string("no guest");
      game::RaceIntro intro;
      intro.name = "Ann";
      host->send_raw(intro_frames(intro.encode() + "map\n" + c.map_text));
      guest.end(kHangBound_ms);
      return guest.log();
    });
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ":\n" << log;
    EXPECT_EQ(unsafe_lines(log), "") << c.name;
  }
}

// A direct invite's code carries its host's key: however the link ends, the log names
// the invite's kind and never the code.
TEST(ProgramOnlinePeer, InviteCodesStayOutOfTheLogHoweverTheLinkEnds) {
  NetLab lab;
  NEED_LAB(lab);
  const std::string code = net::DirectCode{0x7F000001, 40000, 0x2BCDE}.encode();
  std::string plain = code;  // the code as it could be written without its hyphens
  plain.erase(std::remove(plain.begin(), plain.end(), '-'), plain.end());
  for (const std::string ending : {"/", "?x=/", "#frag/ment", " (see you there)"}) {
    SCOPED_TRACE(ending);
    ProgramFolder folder(kShowGame);
    const std::string log = lab.run_in(lab.lan, [&] {
      Program program(folder, {"zolta2026://direct/" + code + ending});
      program.log_has("Invite: ", kHangBound_ms);
      kill(program.pid(), SIGTERM);
      program.end(kHangBound_ms);
      return program.log();
    });
    EXPECT_NE(log.find("Invite: direct "), std::string::npos) << log;
    EXPECT_EQ(log.find(code), std::string::npos) << log;
    EXPECT_EQ(log.find(plain), std::string::npos) << log;
  }
}

// Without a runtime folder of the player's own (the platform's is open to others, and
// another user made the program's own first) the program says so and goes on.
TEST(ProgramOnlinePeer, WithoutAFolderOfItsOwnTheInviteChannelSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  ProgramFolder folder(kShowGame);
  fs::permissions(folder.runtime, fs::perms::all);
  const fs::path run = folder.home / "ZOLTA2026" / "run";
  fs::create_directories(run);
  ASSERT_EQ(chown(run.c_str(), 65534, 65534), 0);
  Program program(folder, {"--quit-after", "1"});
  EXPECT_EQ(program.end(kHangBound_ms), 0);
  const std::string log = program.log();
  EXPECT_NE(log.find("WARN: Invite links: no folder of your own to take them in (XDG_RUNTIME_DIR "), std::string::npos)
      << log;
  EXPECT_NE(log.find("run belongs to another user), so each one opens a window of its own"), std::string::npos)
      << log;
}

// The platform's runtime folder where another user may put something else in its place
// (it is in a folder of theirs, open to all or not) is passed over for the program's own,
// and the log says why, naming the folder and whose it is: the channel's socket there is
// reached by its path again at every hand-over.
TEST(ProgramOnlinePeer, ARuntimeFolderInAnotherUsersFolderIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  struct Case {
    const char* name;
    mode_t mode;
    std::string why;  // {theirs} for their folder
  };
  const std::vector<Case> cases = {
      {"open to all", 0777,
       "{theirs} is a folder that another user (uid 54321) owns and every user may write to; nothing is written in or "
       "through it"},
      {"closed", 0755,
       "{theirs}/runtime is in {theirs}, a folder that another user (uid 54321) owns, where another user may put "
       "something else in its place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder folder(kShowGame);
    const fs::path theirs = folder.dir / "theirs";
    const fs::path runtime = theirs / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ASSERT_EQ(chmod(theirs.c_str(), c.mode), 0);
    ASSERT_EQ(chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    Program program(folder, {"--quit-after", "1"}, false, {"XDG_RUNTIME_DIR=" + runtime.string()});
    EXPECT_EQ(program.end(kHangBound_ms), 0);
    std::string why = c.why;
    for (size_t at; (at = why.find("{theirs}")) != std::string::npos;) why.replace(at, 8, theirs.string());
    const std::string log = program.log();
    EXPECT_NE(log.find("Invite links: XDG_RUNTIME_DIR " + runtime.string() + ": " + why + "; taken in " +
                       (folder.preferences() / "run").string() + " instead\n"),
              std::string::npos)
        << log;
  }
}

// Whether something accepts TCP connections on this port of this computer.
bool listening(uint16_t port) {
  std::string error;
  net::Socket socket = net::Socket::connect_tcp(net::testing::loopback(port), error);
  int state = 0;
  wait_for([&] { return socket.fd >= 0 && (state = socket.finish_connect(error)) != 0; }, 1000);
  return state == 1;
}

// A quit request while the set-up waits ends the program at once, as a quit does.
TEST(ProgramOnlinePeer, AQuitRequestEndsEveryWait) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string waiting;  // the log line that shows the wait has begun; empty: a direct host listens
    int signal;
    bool guest_joins = false;  // a guest that joins and never sends its intro
  };
  const Case cases[] = {
      {"hosting on this network", {"--online-lan-host"}, "INFO: Online race: Waiting for your friend", SIGTERM},
      {"hosting", {"--online-host"}, "INFO: Online race: ", SIGINT},
      {"looking on this network", {"--online-join", "lan"}, "INFO: Online race: looking for a race", SIGTERM},
      // 203.0.113.99: beyond the lab's router, where nobody answers.
      {"joining a silent address", {"--online-join", net::DirectCode{0xCB007163, 26989, 77}.encode()},
       "INFO: Online race: ", SIGTERM},
      {"swapping intros", {"--online-lan-host"}, "INFO: Online race: Connected (direct", SIGTERM, true},
      {"hosting on the online screen", {"--online-screen", "--press", "0.3:return"}, "", SIGTERM},
  };
  for (const Case& c : cases) {
    NetLab lab;
    NEED_LAB(lab);
    ProgramFolder folder(kShowGame);
    const std::string answer = lab.run_in(lab.lan, [&] {
      Program program(folder, c.args);
      const std::unique_ptr<RawPeer> guest = c.guest_joins ? join_lan_race(program) : nullptr;
      if (c.guest_joins && !guest) return "not welcomed:\n" + program.log();
      const bool began = c.waiting.empty() ? wait_for([] { return listening(net::kDirectPort); }, kHangBound_ms)
                                           : program.log_has(c.waiting, kHangBound_ms);
      if (!began) return "never waiting:\n" + program.log();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const auto asked = std::chrono::steady_clock::now();
      kill(program.pid(), c.signal);
      const int code = program.end(kHangBound_ms);
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
      return "exit " + std::to_string(code) + " after_ms " + std::to_string(took.count()) + "\n" + program.log();
    });
    std::istringstream in(answer);
    std::string word;
    int code = -3;
    long after_ms = -1;
    in >> word >> code >> word >> after_ms;
    EXPECT_EQ(code, 0) << c.name << ": " << answer;
    // Each of these waits would go on for 3 s (an address that never answers) or longer,
    // and the router search of a host for 2 s: ending well before either shows the quit
    // cut the wait short (it takes tens of ms; the margin is for a loaded machine).
    EXPECT_LT(after_ms, 1500) << c.name << ": " << answer;
    std::fprintf(stderr, "%s: quit after %ld ms\n", c.name, after_ms);
  }
}

// The words after `name` in a test's answer, read as a number; -1 when missing.
long figure(const std::string& answer, const std::string& name) {
  const size_t at = answer.find(name + " ");
  return at == std::string::npos ? -1 : std::strtol(answer.c_str() + at + name.size() + 1, nullptr, 10);
}

// A rooms server that takes the upgrade and then sends empty text frames without
// pause, while both sides stay: the host's or the guest's memory stays where it
// was, and a quit request still ends the program at once.
TEST(ProgramOnlinePeer, ARoomsServerThatFloodsLeavesMemoryAloneAndQuitStillWorks) {
  for (const bool host : {true, false}) {
    SCOPED_TRACE(host ? "host" : "guest");
    NetLab lab;
    NEED_LAB(lab);
    ProgramFolder folder(kShowGame);
    const std::string answer = lab.run_in(lab.lan, [&] {
      std::atomic<bool> upgraded{false}, stop{false};
      ScriptedServer server([&](ScriptedConnection& conn) {
        conn.send(net::testing::upgrade_answer(conn.read_request(20'000)));
        upgraded = true;
        std::string burst;
        for (int i = 0; i < 32'768; ++i) burst.append("\x81\x00", 2);
        while (!stop && conn.send(burst)) {
        }
      });
      const std::string url = "ws://127.0.0.1:" + std::to_string(server.port());
      Program program(folder, host ? std::vector<std::string>{"--online-host", "--online-server", url}
                                   : std::vector<std::string>{"--online-join", "ZOLTA-AB23", "--online-server", url});
      if (!wait_for([&] { return upgraded.load(); }, kHangBound_ms)) return "never upgraded:\n" + program.log();
      const long start_kb = resident_kb(program.pid());
      long most_kb = start_kb;
      for (int round = 0; round < 30 && most_kb - start_kb < 256 * 1024; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        most_kb = std::max(most_kb, resident_kb(program.pid()));
      }
      const auto asked = std::chrono::steady_clock::now();
      kill(program.pid(), SIGTERM);
      const int code = program.end(kHangBound_ms);
      const auto took = std::chrono::steady_clock::now() - asked;
      stop = true;
      return "grew_kb " + std::to_string(most_kb - start_kb) + " exit " + std::to_string(code) + " after_ms " +
             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + "\n" +
             program.log();
    });
    std::fprintf(stderr, "%s: memory grew by %ld kB, quit after %ld ms\n", host ? "host" : "guest",
                 figure(answer, "grew_kb"), figure(answer, "after_ms"));
    EXPECT_GE(figure(answer, "grew_kb"), 0) << answer;
    EXPECT_LT(figure(answer, "grew_kb"), 8 * 1024) << answer;  // before the bound: hundreds of MB
    EXPECT_EQ(figure(answer, "exit"), 0) << answer;
    // A quit within a minute is one that the flood didn't hold up (it takes tens of ms on
    // an idle machine; a busy one can take seconds).
    EXPECT_LT(figure(answer, "after_ms"), 60'000) << answer;
  }
}

// A guest whose room can't be joined: the reason, and advice that fits it.
TEST(ProgramOnlinePeer, ARoomThatCantBeJoinedGetsAdviceThatFits) {
  const auto answering = [](std::string text) {
    return [text](ScriptedConnection& conn) {
      conn.send(net::testing::upgrade_answer(conn.read_request(20'000)));
      conn.send(net::testing::server_frame(0x81, text));
      conn.idle(20'000);
    };
  };
  struct Case {
    const char* name;
    ScriptedServer::Script script;  // empty: nothing listens at the address
    std::string shown;
  };
  const Case cases[] = {
      {"the server has no such room", answering(R"({"t":"error","reason":"There is no room with that code."})"),
       "Online race: There is no room with that code. If your friend stopped hosting, they must host again and send "
       "you the new code.\n"},
      {"no server at the address", nullptr,
       "Check your internet connection and the online server address.\n"},
      {"the server closes mid-frame",
       [](ScriptedConnection& conn) {
         conn.send(net::testing::upgrade_answer(conn.read_request(20'000)));
         conn.send(std::string("\x81\x7e\x01", 3));
       },
       "Online race: The server closed the connection. The online server isn't working as it should. Try again "
       "later.\n"},
      {"the welcome names no room code",
       answering(R"({"t":"welcome","role":"guest","token":"x","peer":"here","code":"AB/../x"})"),
       "Online race: The online server sent an invalid room code. The online server isn't working as it should. "
       "Try again later.\n"},
  };
  NetLab lab;
  NEED_LAB(lab);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder folder(kShowGame);
    const std::string log = lab.run_in(lab.lan, [&] {
      std::unique_ptr<ScriptedServer> server;
      uint16_t port = 9;  // discard: nothing listens in the namespace
      if (c.script) {
        server = std::make_unique<ScriptedServer>(c.script, 3);
        port = server->port();
      }
      Program guest(folder, {"--online-join", "ZOLTA-AB23", "--online-server", "ws://127.0.0.1:" + std::to_string(port)});
      guest.end(kHangBound_ms);
      return guest.log();
    });
    EXPECT_NE(log.find(c.shown), std::string::npos) << log;
    EXPECT_EQ(c.shown.find("Check the code") != std::string::npos, log.find("Check the code") != std::string::npos)
        << log;
  }
}

// A rooms server that welcomes each connection and closes it at once: the host and
// the guest come back after a pause that grows, rather than as fast as the server
// answers, and a quit request still ends the program at once.
TEST(ProgramOnlinePeer, ARoomsServerThatDropsEachWelcomedConnectionIsNotHammered) {
  NetLab lab;
  NEED_LAB(lab);
  for (const bool host : {true, false}) {
    SCOPED_TRACE(host ? "host" : "guest");
    ProgramFolder folder(kShowGame);
    const std::string answer = lab.run_in(lab.lan, [&] {
      std::atomic<int> welcomed{0};
      const std::string welcome = host ? R"({"t":"welcome","role":"host","token":"x","code":"AB23"})"
                                       : R"({"t":"welcome","role":"guest","token":"x","code":"AB23","peer":"here"})";
      ScriptedServer server(
          [&](ScriptedConnection& conn) {
            const std::string request = conn.read_request(20'000);
            if (request.empty()) return;
            conn.send(net::testing::upgrade_answer(request));
            conn.send(net::testing::server_frame(0x81, welcome));
            ++welcomed;
          },
          1'000'000);
      const std::string url = "ws://127.0.0.1:" + std::to_string(server.port());
      Program program(folder, host ? std::vector<std::string>{"--online-host", "--online-server", url}
                                   : std::vector<std::string>{"--online-join", "ZOLTA-AB23", "--online-server", url});
      if (!wait_for([&] { return welcomed.load() > 0; }, kHangBound_ms)) return "never welcomed:\n" + program.log();
      const int first = welcomed.load();
      std::this_thread::sleep_for(std::chrono::seconds(4));
      const int in_four_seconds = welcomed.load() - first;
      const auto asked = std::chrono::steady_clock::now();
      kill(program.pid(), SIGTERM);
      const int code = program.end(kHangBound_ms);
      const auto took = std::chrono::steady_clock::now() - asked;
      return "connections " + std::to_string(in_four_seconds) + " exit " + std::to_string(code) + " after_ms " +
             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + "\n" +
             program.log();
    });
    std::fprintf(stderr, "%s: %ld connections in 4 s\n", host ? "host" : "guest", figure(answer, "connections"));
    EXPECT_GE(figure(answer, "connections"), 2) << answer;   // it does come back
    EXPECT_LE(figure(answer, "connections"), 12) << answer;  // pauses of 0.25 s growing to 2 s
    EXPECT_EQ(figure(answer, "exit"), 0) << answer;
    // A quit within a minute is one that the flood didn't hold up (it takes tens of ms on
    // an idle machine; a busy one can take seconds).
    EXPECT_LT(figure(answer, "after_ms"), 60'000) << answer;
  }
}

// Lines of the log that hold `part`.
int count_lines(const std::string& log, const std::string& part) {
  int n = 0;
  for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
  return n;
}

// Forty strangers hold connections to the hosting program open without a word, from
// forty addresses, and open them again as it closes them: the friend still gets in
// within a few seconds, the host's memory stays put, and the log counts the strangers
// now and then instead of a line each.
TEST(ProgramOnlinePeer, FortySilentConnectionsNeverKeepTheFriendOut) {
  NetLab lab;
  NEED_LAB(lab);
  ProgramFolder folder(kShowGame);
  const std::string answer = lab.run_in(lab.lan, [&] {
    Program host(folder, {"--online-lan-host"});
    const std::optional<HostedRace> race = hosted_race(host);
    if (!race) return "no code: " + host.log();
    if (!host.log_has("Online race: Waiting for your friend", kHangBound_ms)) return "not waiting: " + host.log();
    const long start_kb = resident_kb(host.pid());
    long most_kb = start_kb;
    const auto watch = [&](int ms) {
      for (int waited = 0; waited < ms; waited += 50) {
        most_kb = std::max(most_kb, resident_kb(host.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    };
    std::string result;
    {
      net::testing::SilentCrowd crowd(net::testing::loopback(race->address.port), 40);
      wait_for([&] { return crowd.opened() >= 40; }, 3000);
      watch(1500);
      const auto asked = std::chrono::steady_clock::now();
      const std::unique_ptr<RawPeer> guest = join_race(*race);
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
      watch(1500);
      result = std::string(guest ? "welcomed" : "kept_out") + " after_ms " + std::to_string(took.count()) +
               " start_kb " + std::to_string(start_kb) + " most_kb " + std::to_string(most_kb) + " opened " +
               std::to_string(crowd.opened());
    }
    kill(host.pid(), SIGTERM);
    host.end(kHangBound_ms);
    return result + "\n" + host.log();
  });
  std::istringstream in(answer);
  std::string verdict, word;
  long after_ms = -1, start_kb = -1, most_kb = -1, opened = -1;
  in >> verdict >> word >> after_ms >> word >> start_kb >> word >> most_kb >> word >> opened;
  std::fprintf(stderr, "friend %s after %ld ms; VmRSS %ld kB at the start, at most %ld kB; %ld connections opened\n",
               verdict.c_str(), after_ms, start_kb, most_kb, opened);
  EXPECT_EQ(verdict, "welcomed") << answer;
  EXPECT_LT(after_ms, 4000) << answer;
  EXPECT_LT(most_kb - start_kb, 8 * 1024) << answer;
  // Counted now and then: the first line when they came, at most one more 10 s later.
  const int counts = count_lines(answer, "INFO: Online race: connections from strangers: ");
  EXPECT_GE(counts, 1) << answer;
  EXPECT_LE(counts, 2) << answer;
}

// A stranger sends wrong codes to the hosting program as fast as it can, half of them
// with another program version: it never learns the host's version or game build,
// the host keeps taking players and the friend joins.
TEST(ProgramOnlinePeer, AGuesserNeitherClosesTheDoorNorLearnsTheVersion) {
  NetLab lab;
  NEED_LAB(lab);
  ProgramFolder folder(kShowGame);
  const std::string build = game_build(kShowGame);
  const std::string answer = lab.run_in(lab.lan, [&] {
    Program host(folder, {"--online-lan-host"});
    const std::optional<HostedRace> race = hosted_race(host);
    if (!race) return "no code: " + host.log();
    std::atomic<bool> stop{false};
    std::atomic<int> tries{0};
    std::string leaks;
    std::thread guesser([&] {
      RawHello wrong = friend_hello(race->code);
      wrong.key = "code:1";
      const std::string own_app = wrong.app;
      for (int i = 0; !stop; ++i) {
        wrong.app = i % 2 == 0 ? own_app : "0.0.1";
        RawPeer peer(net::testing::loopback(race->address.port));
        const auto refusal = net::testing::raw_handshake(peer, wrong);
        tries.fetch_add(1);
        if (!refusal || refusal->count("reason") == 0) continue;
        const std::string reason = refusal->at("reason");
        if (reason.find(ui::kAppVersion) != std::string::npos || reason.find(build) != std::string::npos) {
          leaks += reason + "\n";
        }
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::unique_ptr<RawPeer> guest = join_race(*race);
    stop = true;
    guesser.join();
    kill(host.pid(), SIGTERM);
    host.end(kHangBound_ms);
    return std::string(guest ? "welcomed" : "kept_out") + " tries " + std::to_string(tries.load()) + "\n" + leaks +
           "--- log\n" + host.log();
  });
  std::fprintf(stderr, "%s\n", answer.substr(0, answer.find('\n')).c_str());
  EXPECT_EQ(answer.rfind("welcomed tries ", 0), 0u) << answer;
  EXPECT_EQ(answer.substr(answer.find('\n') + 1, 8), "--- log\n") << "the version or build leaked:\n" << answer;
  EXPECT_EQ(answer.find("stopped taking players"), std::string::npos) << answer;
  EXPECT_NE(answer.find(" refused"), std::string::npos) << answer;
}

// A copy started with an invite link asks the running copy to take it; one that takes
// the connection and never answers (busy, or hung) can't hold a quit request back:
// the program ends there, without opening a window of its own.
TEST(ProgramOnlinePeer, AQuitWhileHandingAnInviteOverEndsTheProgramThere) {
  NetLab lab;
  NEED_LAB(lab);
  ProgramFolder folder(kShowGame);
  const std::string answer = lab.run_in(lab.lan, [&] {
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = net::instance_channel_path(folder.runtime).string();
    std::memcpy(address.sun_path, path.data(), path.size());
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0) {
      close(listener);
      return std::string("no channel");
    }
    Program program(folder, {"zolta2026://join/ZOLTA-AB23"});
    pollfd waiting{listener, POLLIN, 0};
    const int peer = poll(&waiting, 1, 20'000) == 1 ? accept(listener, nullptr, nullptr) : -1;
    if (peer < 0) {
      close(listener);
      return "never asked:\n" + program.log();
    }
    kill(program.pid(), SIGTERM);
    const int code = program.end(kHangBound_ms);
    close(peer);
    close(listener);
    return "exit " + std::to_string(code) + "\n" + program.log();
  });
  EXPECT_EQ(answer.substr(0, answer.find('\n')), "exit 0") << answer;
  EXPECT_EQ(answer.find("Invite links:"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("Renderer"), std::string::npos) << answer;
}

}  // namespace
}  // namespace zolta::testing
