// LAN discovery between network namespaces of the test's own, joined by veth
// pairs (NetLab): broadcasts never leave them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>

#include "net/direct_code.h"
#include "net/lan_host.h"
#include "net/lan_search.h"
#include "net/steady_ms.h"
#include "support/net_lab.h"

namespace zolta::net {
namespace {

using testing::NetLab;

constexpr uint32_t kLanHostIp = 0x0A4D0002;  // NetLab::kLanHost, 10.77.0.2

// Moves the calling thread into a lab namespace: sockets made afterwards live
// there, those made before stay where they were made.
bool enter(const std::string& ns) {
  const int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = setns(fd, CLONE_NEWNET) == 0;
  close(fd);
  return ok;
}

LanRace hosted_race() {
  LanRace race;
  race.address = SocketAddress::ipv4(kLanHostIp, 26989);
  race.secret = 12345;
  race.name = "Ann";
  race.app = "test";
  race.settings.set("setup", "ring");
  return race;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls host and search until the search lists a race or `limit_ms` passes.
bool find_race(LanHost& host, LanSearch& search, int limit_ms) {
  const int64_t end = steady_now_ms() + limit_ms;
  while (steady_now_ms() < end) {
    host.poll();
    search.poll();
    if (!search.races().empty()) return true;
    pause_ms(10);
  }
  return false;
}

std::string describe(const std::vector<LanRace>& races) {
  std::string text = std::to_string(races.size());
  for (const LanRace& race : races) text += " " + race.address.to_string() + " " + race.code() + " " + race.name;
  return text;
}

TEST(NetLanVeth, SearchFindsTheHostByBroadcastAndForgetsItWhenSilent) {
  NetLab lab;
  NEED_LAB(lab);
  const std::string result = lab.run_in(lab.lan, [&] {
    std::string error;
    LanHost host;
    if (!host.start(error, kLanPort, false)) return "host: " + error;
    host.set_race(hosted_race());
    if (!enter(lab.router)) return std::string("setns failed");
    LanSearch search;
    if (!search.start(error, kLanPort)) return "search: " + error;
    if (!find_race(host, search, 5000)) return std::string("not found");
    // The host falls silent (answers already on their way are read first):
    // the race stays for 3.5 s after it was last heard.
    pause_ms(50);
    search.poll();
    std::string text = describe(search.races());
    const int64_t heard = search.races().front().heard;
    search.poll(heard + 3500);
    text += " | " + std::to_string(search.races().size());
    search.poll(heard + 3501);
    return text + " " + std::to_string(search.races().size());
  });
  const std::string code = DirectCode{kLanHostIp, 26989, 12345}.encode();
  EXPECT_EQ(result, "1 10.77.0.2:26989 " + code + " Ann | 1 0");
}

TEST(NetLanVeth, RaceHeardOnLoopbackAndLanKeepsTheLanAddress) {
  NetLab lab;
  NEED_LAB(lab);
  const std::string result = lab.run_in(lab.lan, [&] {
    std::string error;
    std::string text;
    {
      // A host on loopback only is found through 127.0.0.1.
      LanHost host;
      if (!host.start(error, kLanPort, true)) return "host: " + error;
      host.set_race(hosted_race());
      LanSearch search;
      if (!search.start(error, kLanPort)) return "search: " + error;
      find_race(host, search, 5000);
      text = describe(search.races());
    }
    LanHost host;
    if (!host.start(error, kLanPort, false)) return "host: " + error;
    host.set_race(hosted_race());
    LanSearch search;
    if (!search.start(error, kLanPort)) return "search: " + error;
    // Three rounds of questions, each answered over loopback and the LAN.
    const int64_t end = steady_now_ms() + 2500;
    while (steady_now_ms() < end) {
      host.poll();
      search.poll();
      pause_ms(10);
    }
    return text + " | " + describe(search.races());
  });
  const std::string loopback_code = DirectCode{0x7F000001, 26989, 12345}.encode();
  const std::string lan_code = DirectCode{kLanHostIp, 26989, 12345}.encode();
  EXPECT_EQ(result, "1 127.0.0.1:26989 " + loopback_code + " Ann | 1 10.77.0.2:26989 " + lan_code + " Ann");
}

TEST(NetLanVeth, LoopbackAnswerNeverReplacesALanAddress) {
  NetLab lab;
  NEED_LAB(lab);
  const std::string result = lab.run_in(lab.lan, [&] {
    std::string error;
    // Stand-in hosts: one on 127.0.0.1 at the LAN port (it learns the
    // searcher's port from the question), one answering from the LAN address.
    Socket loopback = Socket::udp_lan(0x7F000001, kLanPort, error);
    Socket lan = Socket::udp_lan(kLanHostIp, 0, error);
    LanSearch search;
    if (loopback.fd < 0 || lan.fd < 0 || !search.start(error, kLanPort)) return "start: " + error;
    search.poll(1000);
    pause_ms(20);
    std::array<uint8_t, 256> buffer;
    SocketAddress asker;
    if (loopback.receive_from(buffer, asker) == 0) return std::string("no question");
    const auto answer = [&](Socket& from, uint32_t to, uint32_t secret, const std::string& name, const char* setup) {
      LanRace race = hosted_race();
      race.secret = secret;
      race.name = name;
      race.settings.set("setup", setup);
      const std::string text = lan_answer(race);
      from.send_to(SocketAddress::ipv4(to, asker.port),
                   std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
      pause_ms(20);
      search.poll(1100);
    };
    answer(lan, kLanHostIp, 1, "lan first", "a");
    answer(loopback, 0x7F000001, 1, "lan first", "b");
    answer(loopback, 0x7F000001, 2, "loopback first", "c");
    answer(lan, kLanHostIp, 2, "loopback first", "d");
    std::string text;
    for (const LanRace& race : search.races()) {
      text += race.name + " " + race.address.to_string() + " " + race.settings.get("setup").value_or("-") + "; ";
    }
    return text;
  });
  EXPECT_EQ(result, "lan first 10.77.0.2:26989 b; loopback first 10.77.0.2:26989 d; ");
}

// A neighbour who repeats a listed race's answer (its secret, port and name are
// in every answer) can't move the race to its own address or change its
// settings: its answer is a race of its own.
TEST(NetLanVeth, AnotherSenderCantTakeOverAListedRace) {
  NetLab lab;
  NEED_LAB(lab);
  const std::string result = lab.run_in(lab.lan, [&] {
    std::string error;
    Socket host = Socket::udp_lan(kLanHostIp, 0, error);
    LanSearch search;
    if (host.fd < 0 || !search.start(error, kLanPort)) return "start: " + error;
    // The searcher's port, learnt from its question to this computer.
    Socket loopback = Socket::udp_lan(0x7F000001, kLanPort, error);
    if (loopback.fd < 0) return "loopback: " + error;
    search.poll(1000);
    pause_ms(20);
    std::array<uint8_t, 256> buffer;
    SocketAddress asker;
    if (loopback.receive_from(buffer, asker) == 0) return std::string("no question");
    if (!enter(lab.router)) return std::string("setns failed");
    Socket neighbour = Socket::udp_lan(0, 0, error);
    if (!enter(lab.lan) || neighbour.fd < 0) return std::string("neighbour: ") + error;
    int64_t now_ms = 1100;
    const auto answer = [&](Socket& from, const char* setup) {
      LanRace race = hosted_race();
      race.settings.set("setup", setup);
      const std::string text = lan_answer(race);
      from.send_to(SocketAddress::ipv4(kLanHostIp, asker.port),
                   std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
      pause_ms(20);
      search.poll(now_ms += 100);
    };
    answer(host, "real");
    answer(neighbour, "fake");
    answer(neighbour, "fake");
    std::string text;
    for (const LanRace& race : search.races()) {
      text += race.name + " " + race.address.to_string() + " " + race.settings.get("setup").value_or("-") + "; ";
    }
    return text;
  });
  EXPECT_EQ(result, "Ann 10.77.0.2:26989 real; Ann 10.77.0.1:26989 fake; ");
}

TEST(NetLanVeth, SenderOutsideTheHostsSubnetsGetsNoAnswer) {
  NetLab lab;
  NEED_LAB(lab);
  ASSERT_EQ(lab.exec(lab.wan, {"ip", "route", "add", "10.77.0.0/24", "via", NetLab::kRouterWan}), 0);
  const std::string result = lab.run_in(lab.lan, [&] {
    std::string error;
    LanHost host;
    if (!host.start(error, kLanPort, false)) return "host: " + error;
    host.set_race(hosted_race());
    Socket probe = Socket::udp_lan(0, kLanPort + 1, error);  // shows the outsider's packets arrive
    if (!enter(lab.wan)) return std::string("setns failed");
    Socket outsider = Socket::udp_lan(0, 0, error);
    if (!enter(lab.router)) return std::string("setns failed");
    Socket neighbour = Socket::udp_lan(0, 0, error);
    // Back home: the host judges senders by the interfaces of the namespace it runs in.
    if (!enter(lab.lan)) return std::string("setns failed");
    const std::string question = lan_question();
    const std::span bytes(reinterpret_cast<const uint8_t*>(question.data()), question.size());
    outsider.send_to(SocketAddress::ipv4(kLanHostIp, kLanPort + 1), bytes);
    outsider.send_to(SocketAddress::ipv4(kLanHostIp, kLanPort), bytes);
    neighbour.send_to(SocketAddress::ipv4(kLanHostIp, kLanPort), bytes);
    std::string text;
    std::array<uint8_t, 2048> buffer;
    SocketAddress from;
    const auto wait_for = [&](Socket& socket) {
      for (int i = 0; i < 50; ++i) {
        host.poll();
        const uint64_t got = socket.receive_from(buffer, from);
        if (got > 0) return std::string(reinterpret_cast<const char*>(buffer.data()), got);
        pause_ms(10);
      }
      return std::string();
    };
    text += wait_for(probe) == question ? "probe arrived" : "probe lost";
    text += parse_lan_answer(wait_for(neighbour), from) ? ", neighbour answered" : ", neighbour unanswered";
    text += wait_for(outsider).empty() ? ", outsider unanswered" : ", outsider answered";
    return text;
  });
  EXPECT_EQ(result, "probe arrived, neighbour answered, outsider unanswered");
}

TEST(NetLanVeth, QuestionsOncePerSecondAndAtMost64Races) {
  NetLab lab;
  NEED_LAB(lab);
  const std::string result = lab.run_in(lab.lan, [&] {
    std::string error;
    // A stand-in host on 127.0.0.1: it sees only the unicast copy of each question.
    Socket fake = Socket::udp_lan(0x7F000001, kLanPort, error);
    LanSearch search;
    if (fake.fd < 0 || !search.start(error, kLanPort)) return "start: " + error;
    std::array<uint8_t, 256> buffer;
    SocketAddress asker;
    const auto questions = [&] {
      int count = 0;
      pause_ms(20);
      while (fake.receive_from(buffer, asker) > 0) ++count;
      return std::to_string(count);
    };
    std::string text;
    for (const int64_t now : {5000, 5001, 5999, 6000, 6500}) {
      search.poll(now);
      text += questions();
    }
    // A 17-byte datagram one byte off the question gets no answer.
    LanHost host;
    if (!host.start(error, kLanPort + 2, true)) return "host: " + error;
    host.set_race(hosted_race());
    std::string wrong = lan_question();
    wrong[10] = 'l';
    fake.send_to(SocketAddress::ipv4(0x7F000001, kLanPort + 2),
                 std::span(reinterpret_cast<const uint8_t*>(wrong.data()), wrong.size()));
    pause_ms(20);
    host.poll();
    pause_ms(20);
    text += " wrong question answered: " + std::to_string(fake.receive_from(buffer, asker) > 0);
    // Seventy different races answer at once from one sender, then five each from
    // twenty others.
    const auto announce = [&](Socket& from, uint32_t first_secret, uint32_t count) {
      for (uint32_t secret = first_secret; secret < first_secret + count; ++secret) {
        LanRace race = hosted_race();
        race.secret = secret;
        const std::string answer = lan_answer(race);
        from.send_to(asker, std::span(reinterpret_cast<const uint8_t*>(answer.data()), answer.size()));
      }
      pause_ms(20);
      search.poll(6600);
      return std::to_string(search.races().size());
    };
    text += " races " + announce(fake, 1, 70);
    for (uint32_t sender = 0; sender < 20; ++sender) {
      Socket other = Socket::udp_lan(0x7F000010 + sender, 0, error);
      const std::string races = announce(other, 100 + 5 * sender, 5);
      if (sender % 5 == 4) text += " " + races;
    }
    return text;
  });
  EXPECT_EQ(result, "10010 wrong question answered: 0 races 4 24 44 64 64");
}

// A stranger on the network floods the host with questions and the searcher with
// answers: one poll reads a bounded number of datagrams, so it always ends, the
// stranger gets few answers, and a neighbour's question or race waits at most a
// poll or two behind the flood.
TEST(NetLanVeth, FloodsAreReadAPollAtATime) {
  NetLab lab;
  NEED_LAB(lab);
  const std::string result = lab.run_in(lab.lan, [&] {
    std::string error;
    LanHost host;
    if (!host.start(error, kLanPort, true)) return "host: " + error;
    host.set_race(hosted_race());
    Socket stranger = Socket::udp_lan(0x7F000002, 0, error);
    Socket neighbour = Socket::udp_lan(0x7F000003, 0, error);
    const std::string question = lan_question();
    const std::span bytes(reinterpret_cast<const uint8_t*>(question.data()), question.size());
    for (int i = 0; i < 100; ++i) stranger.send_to(SocketAddress::ipv4(0x7F000001, kLanPort), bytes);
    neighbour.send_to(SocketAddress::ipv4(0x7F000001, kLanPort), bytes);
    pause_ms(20);
    std::array<uint8_t, 2048> buffer;
    SocketAddress from;
    const auto answers = [&](Socket& socket) {
      pause_ms(20);
      int n = 0;
      while (socket.receive_from(buffer, from) > 0) ++n;
      return std::to_string(n);
    };
    host.poll(1000);
    std::string text = "first poll: stranger " + answers(stranger) + ", neighbour " + answers(neighbour);
    host.poll(1001);
    host.poll(1002);
    text += "; then: stranger " + answers(stranger) + ", neighbour " + answers(neighbour);

    // Sixty-four copies of one race, then another race from another computer.
    Socket fake = Socket::udp_lan(0x7F000001, kLanPort + 3, error);
    Socket other = Socket::udp_lan(0x7F000004, 0, error);
    LanSearch search;
    if (!search.start(error, kLanPort + 3)) return "search: " + error;
    search.poll(1000);
    pause_ms(20);
    SocketAddress asker;
    if (fake.receive_from(buffer, asker) == 0) return std::string("no question");
    const auto send = [&](Socket& socket, uint32_t secret) {
      LanRace race = hosted_race();
      race.secret = secret;
      const std::string answer = lan_answer(race);
      socket.send_to(asker, std::span(reinterpret_cast<const uint8_t*>(answer.data()), answer.size()));
    };
    for (int i = 0; i < LanSearch::kAnswersPerPoll; ++i) send(fake, 1);
    send(other, 2);
    pause_ms(20);
    search.poll(1100);
    text += "; races after one poll " + std::to_string(search.races().size());
    search.poll(1101);
    return text + ", after two " + std::to_string(search.races().size());
  });
  EXPECT_EQ(result,
            "first poll: stranger 8, neighbour 0; then: stranger 0, neighbour 1; races after one poll 1, after two 2");
}

// Empty datagrams are datagrams like any other: they count towards a poll's
// bound but don't end it, so a trickle of them can't hold a neighbour's
// question or race back poll after poll.
TEST(NetLanVeth, EmptyDatagramsDontEndAPoll) {
  NetLab lab;
  NEED_LAB(lab);
  const std::string result = lab.run_in(lab.lan, [&] {
    std::string error;
    LanHost host;
    if (!host.start(error, kLanPort, true)) return "host: " + error;
    host.set_race(hosted_race());
    Socket stranger = Socket::udp_lan(0x7F000002, 0, error);
    Socket neighbour = Socket::udp_lan(0x7F000003, 0, error);
    const std::string question = lan_question();
    const std::span bytes(reinterpret_cast<const uint8_t*>(question.data()), question.size());
    for (int i = 0; i < 40; ++i) stranger.send_to(SocketAddress::ipv4(0x7F000001, kLanPort), {});
    neighbour.send_to(SocketAddress::ipv4(0x7F000001, kLanPort), bytes);
    pause_ms(20);
    std::array<uint8_t, 2048> buffer;
    SocketAddress from;
    host.poll(1000);
    pause_ms(20);
    int answered = 0;
    while (neighbour.receive_from(buffer, from) > 0) ++answered;
    std::string text = "neighbour answered " + std::to_string(answered);

    Socket fake = Socket::udp_lan(0x7F000001, kLanPort + 3, error);
    Socket other = Socket::udp_lan(0x7F000004, 0, error);
    LanSearch search;
    if (!search.start(error, kLanPort + 3)) return "search: " + error;
    search.poll(1000);
    pause_ms(20);
    SocketAddress asker;
    if (fake.receive_from(buffer, asker) == 0) return std::string("no question");
    for (int i = 0; i < 40; ++i) fake.send_to(asker, {});
    const std::string answer = lan_answer(hosted_race());
    other.send_to(asker, std::span(reinterpret_cast<const uint8_t*>(answer.data()), answer.size()));
    pause_ms(20);
    search.poll(1100);
    return text + ", races after one poll " + std::to_string(search.races().size());
  });
  EXPECT_EQ(result, "neighbour answered 1, races after one poll 1");
}

}  // namespace
}  // namespace zolta::net
