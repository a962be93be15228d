// The rooms session with a fake transport and clock: its rules as scripts of
// events, and two sessions that meet through an in-memory rooms server.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "net/json.h"
#include "net/message_header.h"
#include "net/session.h"

namespace zolta::net {
namespace {

// Records what the session asks for and never calls back: a script has to deliver on_open and
// on_closed itself, and disconnect() is only counted.
struct FakeIo : SessionIo {
  int64_t now = 0;
  std::vector<std::pair<int64_t, std::string>> connects;  // time (µs) and target
  std::vector<std::string> texts;
  std::vector<std::vector<uint8_t>> binaries;
  int disconnects = 0;
  uint64_t unsent = 0;  // bytes the connection still holds
  void connect(const std::string& target) override { connects.emplace_back(now, target); }
  void send_text(const std::string& text) override { texts.push_back(text); }
  void send_binary(std::span<const uint8_t> bytes) override { binaries.emplace_back(bytes.begin(), bytes.end()); }
  void disconnect() override { ++disconnects; }
  uint64_t unsent_bytes() const override { return unsent; }
};

// This welcome names no peer, so the host waits; the guest's says "here", so it is linked at once.
// Both carry the token that Rules looks for in the status texts.
const std::string kWelcomeHost = R"({"t":"welcome","role":"host","token":"T0K3N","code":"4KQ7"})";
const std::string kWelcomeGuest = R"({"t":"welcome","role":"guest","token":"T0K3N","code":"4KQ7","peer":"here"})";

// Runs a script: one event a line, "<ms> <verb> <argument>". Verbs: start, open,
// text <message>, closed <reason>, tick, write <count>, leave, fail (each later
// connect fails at once), ticks <until ms> (a tick every 10 ms, failing connects
// answered while `fail` is on).
struct Script {
  // Declared before `session`, whose constructor is handed this object.
  FakeIo io;
  Session session;
  bool fail_connects = false;
  // -1 until a `ticks` line sees the session finished; that also ends the ticking, so the value is
  // exact to the 10 ms step.
  int64_t finished_at_ms = -1;
  std::vector<bool> writes;

  explicit Script(std::string code, SessionConfig config = {}) : session(io, std::move(config), std::move(code)) {}

  // Scripts count in milliseconds, the session in microseconds.
  void at(int64_t ms) { io.now = ms * 1000; }

  // `answered` counts the connects already dealt with. While `fail` is on, each later one is
  // closed at the current time, before the next event runs.
  void answer_connects(size_t& answered) {
    while (fail_connects && answered < io.connects.size()) {
      ++answered;
      session.on_closed("No network here.", io.now);
    }
  }

  // Carries on with the same session, so a check can call it again to add events after the table's
  // script.
  void run(const std::vector<std::string>& lines) {
    size_t answered = 0;
    for (const std::string& line : lines) {
      std::istringstream in(line);
      int64_t ms = 0;
      std::string verb;
      in >> ms >> verb;
      std::string argument;
      // An event without an argument, such as "0 start", leaves it empty, and the rest of the line
      // is kept whole because JSON messages may hold spaces.
      std::getline(in >> std::ws, argument);
      at(ms);
      // Start and open mark the connects so far as answered, so that answer_connects() doesn't
      // also fail one the script handles itself.
      if (verb == "start") session.start(io.now), answered = io.connects.size();
      else if (verb == "open") session.on_open(io.now), answered = io.connects.size();
      else if (verb == "text") session.on_text(argument, io.now);
      else if (verb == "closed") session.on_closed(argument, io.now);
      else if (verb == "tick") session.tick(io.now);
      else if (verb == "leave") session.leave(io.now);
      else if (verb == "write") writes.push_back(session.write(std::vector<uint8_t>(std::stoul(argument), 9), io.now));
      else if (verb == "fail") fail_connects = true, answered = io.connects.size();
      else if (verb == "ticks") {
        // Goes through every 10 ms up to and including the end, because the delays between
        // connects show only when the session gets a tick near each due time.
        for (int64_t t = ms; t <= std::stoll(argument) && finished_at_ms < 0; t += 10) {
          at(t);
          session.tick(io.now);
          answer_connects(answered);
          if (session.finished()) finished_at_ms = t;
        }
      } else {
        ADD_FAILURE() << "bad script line " << line;
      }
      answer_connects(answered);
    }
  }

  std::vector<int64_t> connect_ms() const {
    std::vector<int64_t> out;
    for (const auto& c : io.connects) out.push_back(c.first / 1000);
    return out;
  }
};

struct Case {
  const char* name;
  std::string code;  // empty: create a room
  std::vector<std::string> script;
  LinkState state;
  std::string detail;                  // exact; "*" for any
  std::function<void(Script&)> check;  // further checks, may be empty
};

TEST(Session, Rules) {
  const std::vector<Case> cases = {
      {"a welcome naming this side the guest makes it one", "",
       {"0 start", "5 open", R"(6 text {"t":"welcome","role":"guest","token":"x","code":"ABCD","peer":"here"})"},
       LinkState::connected, "", [](Script& s) {
         // The code was empty, so this side asked to create a room; the welcome's role still
         // decides.
         EXPECT_FALSE(s.session.status().host);
         EXPECT_EQ(s.session.status().code, "ZOLTA-ABCD");
         EXPECT_TRUE(s.session.linked());
       }},
      {"a welcome without a role makes a host that waits", "2345",
       {"0 start", "5 open", R"(6 text {"t":"welcome","token":"x","code":"2345"})"}, LinkState::waiting, "",
       [](Script& s) {
         EXPECT_TRUE(s.session.status().host);
         EXPECT_FALSE(s.session.linked());
         // Only the ping goes out here. A session that created its room sends its settings before
         // it, as the silent server's case shows.
         EXPECT_EQ(s.io.texts, std::vector<std::string>{"ping"});
       }},
      {"pong before any ping changes nothing; after one it is measured", "",
       {"0 start", "5 open", "6 text pong", "7 tick"}, LinkState::connecting, "", [](Script& s) {
         // -1 stands for not measured yet. The welcome at 8 ms sends a ping and the pong at 20 ms
         // makes 12; the pong at 30 ms answers no ping, so it must not turn that into 22.
         EXPECT_EQ(s.session.status().ping_ms, -1.0);
         s.run({"8 text " + kWelcomeHost, "20 text pong", "30 text pong"});
         EXPECT_EQ(s.session.status().ping_ms, 12.0);
       }},
      {"three failed first connections fail, 1 s and 2 s apart", "",
       {"0 start", "100 closed refused one", "1099 tick", "1100 tick", "1200 closed refused two", "3200 tick",
        "3300 closed refused three", "9000 tick"},
       LinkState::failed, "refused three", [](Script& s) {
         // The failure at 100 ms is retried 1000 ms later, so the tick at 1099 does nothing and
         // the one at 1100 connects. The failure at 1200 waits 2000 ms, until 3200. The third is
         // final: the tick at 9000 adds no connect.
         EXPECT_EQ(s.connect_ms(), (std::vector<int64_t>{0, 1100, 3200}));
         EXPECT_EQ(s.session.status().advice, Session::kCheckNetwork);
       }},
      {"three first connections that opened and ended without a welcome point at the server", "2345",
       {"0 start", "1 open", "2 closed The server closed the connection.", "1002 tick", "1003 open",
        "1004 closed The server closed the connection.", "3004 tick", "3005 open",
        "10005 tick"},
       LinkState::failed, "The online server didn't answer the request.",
       [](Script& s) { EXPECT_EQ(s.session.status().advice, Session::kServerFault); }},
      {"reconnections after a welcome back off: at once, 250, 500, 1000, 2000, 2000 ms", "",
       {"0 start", "1 open", "2 text " + kWelcomeHost, "1000 closed gone", "1000 fail", "1000 ticks 8000"},
       LinkState::reconnecting, "No network here.", [](Script& s) {
         // Each connect fails in the tick that makes it, so the gaps are the delays themselves:
         // 1000 + 250 = 1250, + 500 = 1750, + 1000 = 2750, then 2000 each time. The next would be
         // at 8750, after the last tick.
         EXPECT_EQ(s.connect_ms(), (std::vector<int64_t>{0, 1000, 1250, 1750, 2750, 4750, 6750}));
       }},
      {"the grace period is 30 s without a number", "",
       {"0 start", "1 open", "2 text " + kWelcomeHost, "1000 closed gone", "1000 fail", "1000 ticks 40000"},
       LinkState::friend_gone, "The connection to the online server was lost.",
       [](Script& s) { EXPECT_NEAR(s.finished_at_ms, 31000, 2000); }},
      {"a grace of 5 is 5 s", "",
       {"0 start", "1 open", R"(2 text {"t":"welcome","token":"x","code":"2345","grace":"5"})", "1000 closed gone",
        "1000 fail", "1000 ticks 40000"},
       LinkState::friend_gone, "The connection to the online server was lost.",
       [](Script& s) { EXPECT_NEAR(s.finished_at_ms, 6000, 2000); }},
      {"a grace that isn't wholly a number is 30 s", "",
       {"0 start", "1 open", R"(2 text {"t":"welcome","token":"x","code":"2345","grace":"5s"})", "1000 closed gone",
        "1000 fail", "1000 ticks 40000"},
       LinkState::friend_gone, "*", [](Script& s) { EXPECT_NEAR(s.finished_at_ms, 31000, 2000); }},
      {"a resumed welcome counts a resume and resends what wasn't acknowledged", "",
       {"0 start", "1 open", R"(2 text {"t":"welcome","token":"x","code":"2345","peer":"here"})", "3 write 100",
        "4 closed gone", "5 tick", "6 open", R"(7 text {"t":"welcome","token":"x","code":"2345","peer":"here"})"},
       LinkState::connected, "", [](Script& s) {
         // The 100 bytes written at 3 ms were never acknowledged, so the second welcome sends all
         // of them again, over a connection asked for by the resume path and no longer by create.
         EXPECT_EQ(s.session.status().resumes, 1u);
         EXPECT_EQ(s.session.status().bytes_resent, 100u);
         EXPECT_EQ(s.io.connects.back().second.rfind("/v1/resume/2345?", 0), 0u) << s.io.connects.back().second;
       }},
      {"a resume sends each unacknowledged byte once, also those written while away", "",
       {"0 start", "1 open", R"(2 text {"t":"welcome","token":"x","code":"2345","peer":"here"})", "3 write 100",
        "4 closed gone", "5 write 50", "5 tick", "6 open", R"(7 text {"t":"welcome","token":"x","code":"2345","peer":"here"})",
        R"(8 text {"t":"peer","state":"away"})", "9 write 30", R"(10 text {"t":"peer","state":"back"})"},
       LinkState::connected, "", [](Script& s) {
         // Every binary message starts with a 24-byte header, so the rest of its size is payload;
         // a message that is only a header adds nothing.
         size_t carried = 0;
         for (const auto& binary : s.io.binaries) carried += binary.size() - 24;
         // 100 once and again after the drop, 50 once; 180 again when the friend came back, 30 once.
         EXPECT_EQ(carried, 100u + 150u + 180u);
         // bytes_sent counts a byte the first time only: 100 + 50 + 30. Of the 150 sent at the
         // resume 50 were new, and of the 180 sent at the return 30 were, which leaves 100 and 150
         // as resent.
         EXPECT_EQ(s.session.status().bytes_sent, 180u);
         EXPECT_EQ(s.session.status().bytes_resent, 100u + 150u);
       }},
      {"bytes before the friend are dropped, while the friend is away they wait", "",
       {"0 start", "1 open", "2 text " + kWelcomeHost, "3 write 10", R"(4 text {"t":"peer","state":"joined"})",
        R"(5 text {"t":"peer","state":"away"})", "6 write 20", R"(7 text {"t":"peer","state":"back"})"},
       LinkState::connected, "", [](Script& s) {
         // write() answers true for the 10 dropped bytes as well, so its result doesn't tell
         // whether they will arrive; bytes_sent shows that only the later 20 went out.
         EXPECT_EQ(s.writes, (std::vector<bool>{true, true}));
         EXPECT_EQ(s.session.status().bytes_sent, 20u);
       }},
      {"a guest whose host left is finished with the server's reason", "2345",
       {"0 start", "1 open", "2 text " + kWelcomeGuest, R"(3 text {"t":"peer","state":"left","reason":"Host quit."})",
        R"(4 text {"t":"peer","state":"joined"})"},
       LinkState::friend_gone, "Host quit.", [](Script& s) { EXPECT_TRUE(s.session.finished()); }},
      {"a host whose guest left waits for the next one", "",
       {"0 start", "1 open", "2 text " + kWelcomeHost, R"(3 text {"t":"peer","state":"joined"})",
        R"(4 text {"t":"peer","state":"left","reason":"Guest quit."})"},
       LinkState::friend_gone, "Guest quit.", [](Script& s) {
         // friend_gone is final for a guest but not for a host: the session stays alive, and the
         // next friend to join must also clear the old reason from the status.
         EXPECT_FALSE(s.session.finished());
         s.run({R"(5 text {"t":"peer","state":"joined"})"});
         EXPECT_EQ(s.session.status().state, LinkState::connected);
         EXPECT_EQ(s.session.status().detail, "");
       }},
      {"an error before the first welcome fails; on a join the code is to be checked", "2345",
       {"0 start", "1 open", R"(2 text {"t":"error","reason":"No such room."})"}, LinkState::failed, "No such room.",
       [](Script& s) { EXPECT_EQ(s.session.status().advice, Session::kNoSuchRace); }},
      {"a join refused for the versions has nothing to add", "2345",
       {"0 start", "1 open", R"(2 text {"t":"error","reason":"You both need the same version."})"}, LinkState::failed,
       "You both need the same version.", [](Script& s) { EXPECT_EQ(s.session.status().advice, ""); }},
      {"a refused room creation has no code to check", "",
       {"0 start", "1 open", R"(2 text {"t":"error","reason":"Busy."})"}, LinkState::failed, "Busy.",
       [](Script& s) { EXPECT_EQ(s.session.status().advice, ""); }},
      {"an error after a welcome is the friend gone", "",
       {"0 start", "1 open", "2 text " + kWelcomeHost, R"(3 text {"t":"error","reason":"Room expired."})"},
       LinkState::friend_gone, "Room expired.", nullptr},
      {"closed by the server, then nothing changes it", "",
       {"0 start", "1 open", "2 text " + kWelcomeHost, R"(3 text {"t":"closed","reason":"Bye."})",
        "4 text " + kWelcomeHost, "5 closed x", "3000 tick"},
       LinkState::closed, "Bye.", [](Script& s) { EXPECT_EQ(s.io.connects.size(), 1u); }},
      {"a server reason is made printable and cut to 200 bytes", "",
       {"0 start", "1 open", R"(2 text {"t":"error","reason":"bad\nline\u001b[31m)" + std::string(300, 'x') + "\"}"},
       LinkState::failed, "*", [](Script& s) {
         // The newline and the escape character each become one "?", which makes 13 characters
         // before the x's; 13 + 300 = 313 are then cut to 200.
         const std::string detail = s.session.status().detail;
         EXPECT_EQ(detail.size(), 200u);
         EXPECT_EQ(detail.rfind("bad?line?[31m", 0), 0u) << detail;
       }},
      {"a silent server is dropped after 7 s and resumed", "",
       {"0 start", "1 open", "2 text " + kWelcomeHost, "6999 tick", "7003 tick", "7004 tick"},
       LinkState::reconnecting, "The connection stopped responding.", [](Script& s) {
         // The server was last heard at 2 ms, so the limit is 7002: the tick at 6999 is too early,
         // the one at 7003 disconnects and the one at 7004 connects again. No on_closed follows
         // the disconnect here, so the session has to plan the new connection by itself.
         EXPECT_EQ(s.io.disconnects, 1);
         EXPECT_EQ(s.connect_ms(), (std::vector<int64_t>{0, 7004}));
         EXPECT_EQ(s.io.texts, (std::vector<std::string>{R"({"t":"settings","gen":1,"data":""})", "ping", "ping"}));
       }},
      {"a server that talks but never welcomes is dropped 7 s after the connection opened", "2345",
       {"0 start", "1 open", "3000 text ", "6000 text {}", "7000 text pong", "7000 tick", "7001 tick"},
       LinkState::connecting, "The online server didn't answer the request.", [](Script& s) {
         // The three texts don't extend the limit, which runs from the opening at 1 ms: 7000 is
         // still in time and 7001 is not. The next timer is the first retry's, 1 s later, in
         // microseconds.
         EXPECT_EQ(s.io.disconnects, 1);
         EXPECT_EQ(s.session.next_timer(7'001'000), 8'001'000);
       }},
      {"leaving says bye on an open connection", "",
       {"0 start", "1 open", "2 text " + kWelcomeHost, "3 leave", "4 write 5"}, LinkState::closed,
       "You left the room.", [](Script& s) {
         EXPECT_EQ(s.io.texts.back(), "bye");
         // After leaving, a write is refused, unlike one made before the friend has come.
         EXPECT_EQ(s.writes, std::vector<bool>{false});
       }},
      {"texts that aren't JSON or name nothing known are ignored", "",
       {"0 start", "1 open", "2 text {nope", R"(3 text {"t":"party"})", "4 text [1,2]"}, LinkState::connecting, "",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script s(c.code);
    s.run(c.script);
    // Compared before c.check, which may run more events and change the state.
    EXPECT_EQ(s.session.status().state, c.state);
    if (c.detail != "*") {
      EXPECT_EQ(s.session.status().detail, c.detail);
    }
    if (c.check) c.check(s);
    // The resume token is in no status text.
    const LinkStatus st = s.session.status();
    // Looked up after the check, so the status following its extra events is covered too.
    EXPECT_EQ(st.detail.find("T0K3N"), std::string::npos);
    EXPECT_EQ(st.code.find("T0K3N"), std::string::npos);
  }
}

// The welcome's code goes into the shown code, the invite link and the resume
// target: anything but a room code ends the session.
TEST(Session, TheWelcomesCodeIsARoomCode) {
  // Wrong lengths, a slash, a query and a path are refused, and so is "4KQI", which has the right
  // length but a letter that isn't allowed. The code with the backslash is a JSON escape, so the
  // session sees a real control character.
  for (const std::string code : {"", "ABC", "ABCDE", "AB/D", "4KQ7?x=1", R"(\u001b[2J)", "ZOLTA-4KQ7/../a", "4KQI"}) {
    SCOPED_TRACE(code);
    Script s("");
    s.run({"0 start", "1 open", R"(2 text {"t":"welcome","token":"x","peer":"here","code":")" + code + "\"}"});
    const LinkStatus status = s.session.status();
    EXPECT_EQ(status.state, LinkState::failed);
    EXPECT_EQ(status.detail, "The online server sent an invalid room code.");
    EXPECT_EQ(status.advice, Session::kServerFault);
    EXPECT_EQ(status.code, "");
    EXPECT_FALSE(s.session.linked());
    // Not even the ping that follows a good welcome may go out.
    EXPECT_TRUE(s.io.texts.empty());
  }
  // A valid code is put into one form, whatever case or prefix the server used: upper case with
  // the prefix for showing, the four symbols alone in the resume target. Closing and ticking make
  // the session ask for that target.
  Script s("");
  s.run({"0 start", "1 open", R"(2 text {"t":"welcome","token":"x","code":"zolta-4kq7"})", "3 closed gone", "4 tick"});
  EXPECT_EQ(s.session.status().code, "ZOLTA-4KQ7");
  EXPECT_EQ(s.io.connects.back().second.rfind("/v1/resume/4KQ7?", 0), 0u) << s.io.connects.back().second;
}

TEST(Session, TargetsAndSettings) {
  SessionConfig config;
  config.app = "0.10.0 beta";
  config.game = "1A2B3C4D";
  ASSERT_TRUE(config.settings.set("course", "2"));
  ASSERT_TRUE(config.settings.set("name", "A&B"));
  Script host("", config);
  // The settings travel as lines of key=value in one query parameter. The "=", the line break and
  // the "&" inside the name are all escaped; a bare "&" would end the parameter in the middle of
  // the name.
  EXPECT_EQ(host.session.target(), "/v1/create?proto=1&app=0.10.0%20beta&game=1A2B3C4D&settings=course%3D2%0Aname%3DA%26B");
  Script guest("2345", config);
  // A join carries no settings, since the guest takes the host's.
  EXPECT_EQ(guest.session.target(), "/v1/join/2345?proto=1&app=0.10.0%20beta&game=1A2B3C4D");
  guest.run({"0 start", "1 open", R"(2 text {"t":"welcome","role":"guest","token":"a b","code":"2345"})"});
  // Once welcomed, the same session asks to resume, with the token escaped like the other values.
  EXPECT_EQ(guest.session.target(), "/v1/resume/2345?proto=1&app=0.10.0%20beta&game=1A2B3C4D&token=a%20b");

  // The guest takes newer settings only, and only when they parse.
  EXPECT_FALSE(guest.session.settings());
  // Generation 3 is taken and 2 is older, so it is ignored. 9 is newer but its key doesn't parse,
  // and it must not raise the stored generation either, or valid settings numbered 4 to 9 would be
  // refused later.
  guest.run({R"(3 text {"t":"settings","gen":"3","data":"course=4"})", R"(4 text {"t":"settings","gen":"2","data":"course=1"})",
             R"(5 text {"t":"settings","gen":"9","data":"Bad Key=1"})"});
  ASSERT_TRUE(guest.session.settings());
  EXPECT_EQ(guest.session.settings()->get("course"), "4");
  EXPECT_EQ(guest.session.status().settings_gen, 3u);
  RaceSettings mine;
  EXPECT_FALSE(guest.session.set_race_settings(mine, 0));

  // The host sends new settings at once while welcomed, and again when a welcome
  // shows the server holds an older generation.
  host.run({"0 start", "1 open", R"(2 text {"t":"welcome","token":"x","code":"2345","settings_gen":"1"})"});
  ASSERT_TRUE(mine.set("course", "3"));
  EXPECT_TRUE(host.session.set_race_settings(mine, 3000));
  // The settings given at construction are generation 1, so the first change is 2.
  EXPECT_EQ(host.io.texts.back(), R"({"t":"settings","gen":2,"data":"course=3"})");
  host.run({"4 closed gone", "5 tick", "6 open", R"(7 text {"t":"welcome","token":"x","code":"2345","settings_gen":"1"})"});
  // The settings go out before the ping that every welcome causes, hence the last text but one.
  // The server reported 1 while the host holds 2; resending keeps the number 2 and doesn't count
  // up.
  EXPECT_EQ(host.io.texts[host.io.texts.size() - 2], R"({"t":"settings","gen":2,"data":"course=3"})");
  EXPECT_EQ(host.session.status().settings_gen, 2u);
}

// The friend's resend request while the connection still holds unwritten bytes
// waits until they are written: the next timer is then at once, and the window
// goes out once from its first byte. A friend who goes away drops the wait
// without the timer spinning.
TEST(Session, AResendWaitsForTheConnectionToWriteWhatItHolds) {
  // The request is a header with no payload behind it, encoded by MessageHeader itself, so
  // on_binary() decodes it like any message from the friend.
  MessageHeader ask;
  ask.kind = MessageHeader::Kind::ack;
  ask.flags = 1;
  std::vector<uint8_t> resend_request;
  ask.append_to(resend_request);
  for (const bool away : {false, true}) {
    SCOPED_TRACE(away ? "friend away" : "friend here");
    Script s("2345");
    s.run({"0 start", "1 open", "2 text " + kWelcomeGuest, "3 write 3000"});
    // The 3000 bytes leave as three messages, so one resend of the whole window must bring the
    // count to 6, the fourth starting at offset 0.
    ASSERT_EQ(s.io.binaries.size(), 3u);
    s.io.unsent = 5000;
    s.at(1000);
    s.session.on_binary(resend_request, s.io.now);
    s.session.tick(s.io.now);
    EXPECT_EQ(s.io.binaries.size(), 3u);
    // While bytes are held the timer must lie in the future; a timer due now would have the caller
    // tick again and again with nothing to send.
    EXPECT_GT(s.session.next_timer(s.io.now), s.io.now);
    if (away) s.run({R"(1001 text {"t":"peer","state":"away"})"});
    s.io.unsent = 0;
    s.at(1002);
    if (away) {
      // The connection has written everything, but with the friend away there is nobody to resend
      // to, so nothing may be due now.
      EXPECT_GT(s.session.next_timer(s.io.now), s.io.now);
      continue;
    }
    // A timer equal to the current time asks for a tick at once. After that tick the wait is over,
    // and the timer is in the future again.
    EXPECT_EQ(s.session.next_timer(s.io.now), s.io.now);
    s.session.tick(s.io.now);
    ASSERT_EQ(s.io.binaries.size(), 6u);
    EXPECT_EQ(MessageHeader::decode(s.io.binaries[3])->send_offset, 0u);
    EXPECT_GT(s.session.next_timer(s.io.now), s.io.now);
  }
}

// An in-memory rooms server for two sessions: welcome, peer events, relay.
// Connections break at random; the sessions resume and the bytes arrive in order.
struct Relay {
  // One session's end of the connection. connect() only marks the request and step() opens it
  // later, so the session isn't called back from inside its own call.
  struct Side : SessionIo {
    Relay* relay = nullptr;
    int index = 0;
    bool open = false;
    bool pending = false;
    std::string target;
    void connect(const std::string& t) override { pending = true, target = t; }
    void send_text(const std::string& text) override {
      // Texts on a closed connection are lost. Of the others only a ping gets an answer; settings
      // and the rest are accepted and ignored.
      if (!open) return;
      if (text == "ping") relay->inbox[index].push_back({true, {'p', 'o', 'n', 'g'}});
    }
    // Bytes are lost unless both sides are open, and the relay reports nothing: the sessions have
    // to notice and resend by themselves.
    void send_binary(std::span<const uint8_t> bytes) override {
      if (open && relay->sides[1 - index].open && relay->present[1 - index])
        relay->inbox[1 - index].push_back({false, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
    void disconnect() override { relay->drop(index); }
  };
  struct Message {
    bool text;
    std::vector<uint8_t> bytes;
  };
  Side sides[2];
  // True from a side's first connection on, also while it is dropped; this tells "joined" from
  // "back" and "away" from a friend who never came.
  bool present[2] = {false, false};
  std::deque<Message> inbox[2];
  std::vector<Session*> sessions;
  int64_t now = 0;

  Relay() {
    for (int i = 0; i < 2; ++i) sides[i].relay = this, sides[i].index = i;
  }
  void say(int i, const std::string& text) { inbox[i].push_back({true, std::vector<uint8_t>(text.begin(), text.end())}); }
  // Throws away what wasn't delivered yet, so a drop really loses bytes, and tells the other side.
  // It doesn't call on_closed: a session that disconnects itself ends up here too, and the test
  // reports the drops it causes.
  void drop(int i) {
    sides[i].open = false;
    inbox[i].clear();
    if (present[1 - i]) say(1 - i, R"({"t":"peer","state":"away"})");
  }
  void step() {
    for (int i = 0; i < 2; ++i) {
      if (sides[i].pending) {
        sides[i].pending = false;
        sides[i].open = true;
        // Read before the next line sets it, or a first arrival would be announced as a return.
        const bool first = !present[i];
        present[i] = true;
        sessions[i]->on_open(now);
        const char* role = i == 0 ? "host" : "guest";
        // The first loop opens sides in order. When both reconnect in one step, side 0 is welcomed
        // with its friend "away" and then told "back", while side 1 finds its friend "here".
        say(i, std::string(R"({"t":"welcome","token":"k","code":"2345","role":")") + role + R"(","peer":")" +
                   (sides[1 - i].open ? "here" : present[1 - i] ? "away" : "") + "\"}");
        if (present[1 - i]) say(1 - i, first ? R"({"t":"peer","state":"joined"})" : R"({"t":"peer","state":"back"})");
      }
    }
    for (int i = 0; i < 2; ++i) {
      while (!inbox[i].empty()) {
        // Taken out of the queue before the session sees it, because handling a message can add to
        // this inbox or, through disconnect(), clear it.
        Message m = std::move(inbox[i].front());
        inbox[i].pop_front();
        if (m.text) sessions[i]->on_text(std::string(m.bytes.begin(), m.bytes.end()), now);
        else sessions[i]->on_binary(m.bytes, now);
      }
      // Ticks come after delivery, so the time-outs take into account what has just arrived.
      sessions[i]->tick(now);
    }
  }
};

TEST(Session, TwoSessionsKeepOrderAcrossDrops) {
  Relay relay;
  SessionConfig config;
  Session host(relay.sides[0], config, "");
  Session guest(relay.sides[1], config, "2345");
  // The sessions need the relay's sides to be built, so the relay gets its pointers to them
  // afterwards, but before the first step uses them.
  relay.sessions = {&host, &guest};
  host.start(0);
  // Lets the host be welcomed before the guest starts, so the guest joins a room whose host is
  // there.
  relay.step();
  guest.start(0);
  // A fixed seed gives the same drops in every run.
  std::mt19937 rng(7);
  const size_t total = 200'000;
  std::vector<uint8_t> got[2];  // what each side sent, as the other received it
  size_t sent[2] = {0, 0};
  // The limit of 20,000 passes, 100 s of the fake clock, ends the loop if the bytes stop flowing;
  // the size check below then fails. Without losses 286 passes of 700 bytes would do.
  for (int pass = 0; pass < 20000 && (got[0].size() < total || got[1].size() < total); ++pass) {
    relay.now += 5000;
    for (int i = 0; i < 2; ++i) {
      Session& s = i == 0 ? host : guest;
      // At most 64 KiB in flight: the sender waits for the other side to read.
      if (s.linked() && sent[i] < total && sent[i] - got[i].size() < 65536) {
        std::vector<uint8_t> chunk(std::min<size_t>(700, total - sent[i]));
        // The value follows from the position in the whole stream and from the side: side 0 sends
        // 0, 0, 1, 2, 3 at positions 0 to 4. A lost, repeated or swapped chunk therefore shows as
        // wrong bytes.
        for (auto& b : chunk) b = static_cast<uint8_t>((sent[i] + (&b - chunk.data())) * (i + 3) >> 2);
        ASSERT_TRUE(s.write(chunk, relay.now)) << s.status().detail;
        sent[i] += chunk.size();
      }
    }
    // The first passes are left alone so that the two can meet; after that about one pass in 50
    // breaks a connection.
    if (pass > 10 && rng() % 50 == 0) {
      const int side = static_cast<int>(rng() % 2);
      if (relay.sides[side].open) {
        relay.drop(side);
        relay.sessions[side]->on_closed("dropped", relay.now);
      }
    }
    relay.step();
    // got[0] holds the host's bytes, so it is filled from the guest, and the other way round. Its
    // size also tells the sender above how much is still in flight.
    for (int i = 0; i < 2; ++i) (i == 0 ? guest : host).take_received(got[i]);
  }
  for (int i = 0; i < 2; ++i) {
    // Must come first and end the test on a mismatch, since the loop below reads `total` bytes.
    ASSERT_EQ(got[i].size(), total) << "direction " << i;
    for (size_t p = 0; p < total; ++p)
      ASSERT_EQ(got[i][p], static_cast<uint8_t>(p * (i + 3) >> 2)) << "direction " << i << " byte " << p;
  }
  // Shows that connections really broke and were resumed; without drops the byte checks would
  // prove little.
  EXPECT_GT(host.status().resumes + guest.status().resumes, 3u);
  EXPECT_EQ(host.status().state, LinkState::connected);
}

}  // namespace
}  // namespace zolta::net
