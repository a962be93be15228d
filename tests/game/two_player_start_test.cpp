// The frame pacer and the two-player start on the menu simulator: a status change held
// until the game is ready (or 2 s), two machines on a cable driven from the title and
// from the course screen into the race, and the start's named failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/link_pacer.h"
#include "game/two_player_addresses.h"
#include "game/two_player_setup.h"
#include "game/two_player_start.h"
#include "host/loopback_cable.h"
#include "support/game_machine.h"

namespace zolta::game {
namespace {

using testing::GameMachine;

// Runs the link pacer and the two-player start against a simulator program on emulated machines,
// with no real game or cable. The pacer tests feed bytes in at end 1 of a loopback cable, read
// them through a pacer on end 0, and set the game's ready state by writing two words of its
// memory. The start tests bundle machine, pacer and start in a Side, and race() advances them in
// small steps of emulated time until they finish or the limit runs out. The set-up text and the
// address table are checked without a machine.
const std::filesystem::path kSimulator = std::filesystem::path(ZOLTA_FIXTURE_DIR) / "TWO_PLAYER_GAME.EXE";
// A byte in the simulator's memory that picks its behaviour, written before the machine first
// runs. The tests use 0 for the normal menus, 1 for a race already begun and 2 for a
// Communications menu that doesn't open the setup screen.
constexpr uint32_t kSimMode = 0x224A0 + 0x100;

// `length` counts the body only, so the result is 4 bytes longer: frame(4, 50) gives 54 bytes. It
// must be at least 4, because the length and status words are written without a check.
std::vector<uint8_t> frame(uint16_t status, uint16_t length = 8, uint8_t fill = 0) {
  std::vector<uint8_t> bytes(length, fill);
  bytes[0] = static_cast<uint8_t>(length);
  bytes[1] = static_cast<uint8_t>(length >> 8);
  bytes[2] = static_cast<uint8_t>(status);
  bytes[3] = static_cast<uint8_t>(status >> 8);
  uint8_t sum = 0;
  for (const uint8_t v : bytes) sum = static_cast<uint8_t>(sum + v);
  // The sum is taken before the header goes in, so it covers the body alone. For frame(1) the body
  // is 8, 0, 1 and five zeros, which makes the sum 9.
  bytes.insert(bytes.begin(), {'I', 'D', 'N', sum});
  return bytes;
}

// Low byte first, the order in which the emulated PC stores a word.
void write16(host::Machine& machine, uint32_t at, uint16_t value) {
  machine.memory.write8(at, static_cast<uint8_t>(value));
  machine.memory.write8(at + 1, static_cast<uint8_t>(value >> 8));
}

// Reads until the pacer returns 0 bytes, so a frame split over two 100-byte reads is joined again.
// No emulated time passes here: an empty result means that the pacer is holding back whatever has
// arrived.
std::vector<uint8_t> drain(LinkPacer& pacer) {
  std::vector<uint8_t> all;
  uint8_t out[100];
  for (size_t got = pacer.receive(out); got != 0; got = pacer.receive(out)) all.insert(all.end(), out, out + got);
  return all;
}

TEST(LinkPacer, HoldsANewStatusUntilTheGameIsReady) {
  GameMachine game(kSimulator);
  host::LoopbackCable cable;
  LinkPacer pacer(*game.machine, cable.end(0));
  write16(*game.machine, LinkPacer::kBusyWord, 5);  // busy with a status change

  // Status 0 passes; a new status is held while the game is busy.
  const std::vector<uint8_t> same = frame(0);
  cable.end(1).send(same);
  EXPECT_EQ(drain(pacer), same);
  // Status 1 differs from the current status 0, so this frame becomes the held one.
  cable.end(1).send(frame(1));
  EXPECT_TRUE(drain(pacer).empty());

  // Three newer frames while busy: only the last is delivered.
  cable.end(1).send(frame(2));
  cable.end(1).send(frame(3, 8, 0x11));
  cable.end(1).send(frame(4, 50));
  EXPECT_TRUE(drain(pacer).empty());
  // 300 no longer counts as busy, but the take word still holds the frame back. Both words must
  // allow it before the frame is released.
  write16(*game.machine, LinkPacer::kBusyWord, 300);
  write16(*game.machine, LinkPacer::kTakeWord, 1);
  EXPECT_TRUE(drain(pacer).empty());
  write16(*game.machine, LinkPacer::kTakeWord, 0);
  EXPECT_EQ(drain(pacer), frame(4, 50));
  // The pacer's status follows what was delivered, not what arrived: it goes from 0 straight to 4.
  EXPECT_EQ(pacer.status, 4);
  // Frames 1, 2 and 3 were each pushed out by the next one while held.
  EXPECT_EQ(pacer.replaced, 3u);

  // The current status now passes at once, with the bytes around it.
  std::vector<uint8_t> mixed = {'x'};
  // Same status as the frame just delivered but a different length, so only the status decides
  // whether a frame is held. The 'x' before it belongs to no frame and must keep its place.
  const std::vector<uint8_t> four = frame(4);
  mixed.insert(mixed.end(), four.begin(), four.end());
  cable.end(1).send(mixed);
  EXPECT_EQ(drain(pacer), mixed);
}

TEST(LinkPacer, ReleasesAHeldFrameAfterTwoSeconds) {
  GameMachine game(kSimulator);
  host::LoopbackCable cable;
  LinkPacer pacer(*game.machine, cable.end(0));
  // The busy word is never cleared by the test, so only the time limit can let the frame go.
  write16(*game.machine, LinkPacer::kBusyWord, 3);
  cable.end(1).send(frame(7));
  EXPECT_TRUE(drain(pacer).empty());
  // Checks at 1900 ms and at 2100 ms in all lie on both sides of the 2 s limit, with 100 ms to
  // spare each way.
  game.run_ms(1900);
  EXPECT_TRUE(drain(pacer).empty());
  game.run_ms(200);
  EXPECT_EQ(drain(pacer), frame(7));
}

// A handshake of length 3: its one data byte is no status word, so its status is 0.
std::vector<uint8_t> short_frame(uint8_t data) {
  // frame() can't build this one, since its status word would run past a 3-byte body. The sum
  // again covers the body only: short_frame(7) carries 3 + 0 + 7 = 10 and is 7 bytes long in all.
  std::vector<uint8_t> bytes = {3, 0, data};
  const uint8_t sum = static_cast<uint8_t>(3 + data);
  bytes.insert(bytes.begin(), {'I', 'D', 'N', sum});
  return bytes;
}

TEST(LinkPacer, ShortFramesCarryStatusZero) {
  struct Case {
    const char* what;
    bool busy;
    uint16_t status;  // the current status before the frames arrive
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::vector<uint8_t>> delivered;
    uint16_t status_after;
  };
  const std::vector<Case> cases = {
      {"two on status 0, busy: both pass", true, 0, {short_frame(7), short_frame(9)},
       {short_frame(7), short_frame(9)}, 0},
      {"two on status 0, ready: neither replaces the other", false, 0, {short_frame(7), short_frame(9)},
       {short_frame(7), short_frame(9)}, 0},
      {"after status 5, busy: a change to 0, held", true, 5, {short_frame(5)}, {}, 5},
      {"after status 5, ready: released, status 0", false, 5, {short_frame(5)}, {short_frame(5)}, 0},
  };
  // One machine serves every case. The cable and pacer are new each time and both memory words are
  // rewritten, so nothing carries over.
  GameMachine game(kSimulator);
  for (const Case& c : cases) {
    host::LoopbackCable cable;
    LinkPacer pacer(*game.machine, cable.end(0));
    // Set directly, which saves sending a frame of that status first and waiting for its release.
    pacer.status = c.status;
    write16(*game.machine, LinkPacer::kBusyWord, c.busy ? 5 : 0);
    write16(*game.machine, LinkPacer::kTakeWord, 0);
    std::vector<uint8_t> sent;
    // The frames go out as one block, so the pacer has to find the border between them itself.
    for (const std::vector<uint8_t>& f : c.frames) sent.insert(sent.end(), f.begin(), f.end());
    cable.end(1).send(sent);
    std::vector<uint8_t> expected;
    for (const std::vector<uint8_t>& f : c.delivered) expected.insert(expected.end(), f.begin(), f.end());
    EXPECT_EQ(drain(pacer), expected) << c.what;
    EXPECT_EQ(pacer.status, c.status_after) << c.what;
    // Zero even where a frame is held, because a lone held frame has nothing to replace.
    EXPECT_EQ(pacer.replaced, 0u) << c.what;
  }
}

TEST(LinkPacer, ReadsTheLinkOnlyWhileLittleIsUnread) {
  GameMachine game(kSimulator);
  host::LoopbackCable cable;
  LinkPacer pacer(*game.machine, cable.end(0));
  const std::vector<uint8_t> noise(200'000, 'z');
  cable.end(1).send(noise);
  uint8_t one = 0;
  ASSERT_EQ(pacer.receive(std::span(&one, 1)), 1u);
  // The pacer may start a read while it is just under its unread limit, so the queue can exceed
  // that limit by up to one read piece.
  EXPECT_LE(pacer.queue.size(), LinkPacer::kMaxUnread + LinkPacer::kReadPiece);
  EXPECT_EQ(drain(pacer).size(), noise.size() - 1);  // nothing lost
}

// The other game sends a frame while this one reads one, so the link never runs dry:
// what was read is dropped all the same, and every byte arrives in order.
TEST(LinkPacer, KeepsNoBytesAlreadyReadWhenTheLinkNeverRunsDry) {
  GameMachine game(kSimulator);
  host::LoopbackCable cable;
  LinkPacer pacer(*game.machine, cable.end(0));
  std::vector<uint8_t> sent = frame(0, 50, 1);
  // One frame is sent ead of the loop, so each pass leaves a whole frame waiting and the queue
  // never empties by itself.
  cable.end(1).send(sent);
  std::vector<uint8_t> got;
  size_t most_held = 0;
  for (int i = 0; i < 20'000; ++i) {
    const std::vector<uint8_t> next = frame(0, 50, static_cast<uint8_t>(i));
    cable.end(1).send(next);
    sent.insert(sent.end(), next.begin(), next.end());
    // A 50-byte body and its 4-byte header. Reading exactly one frame per pass keeps the backlog
    // constant.
    uint8_t out[54];
    ASSERT_EQ(pacer.receive(out), sizeof out);  // one frame read, one still waiting
    got.insert(got.end(), out, out + sizeof out);
    most_held = std::max(most_held, pacer.queue.size());
  }
  // The loop sent 20,001 frames and read 20,000, so the last one is still to come.
  const std::vector<uint8_t> rest = drain(pacer);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, sent);
  EXPECT_LE(most_held, 4 * LinkPacer::kReadPiece);  // not the 1 MB read in the loop
}

TEST(LinkPacer, LeavesThePortWhenDestroyed) {
  GameMachine game(kSimulator);
  host::LoopbackCable cable;
  auto pacer = std::make_unique<LinkPacer>(*game.machine, cable.end(0));
  game.machine->attach_serial(pacer.get());
  // The machine was given a raw pointer. If the destructor didn't detach it, the machine would go
  // on using a freed pacer.
  pacer.reset();
  EXPECT_EQ(game.machine->serial_link, nullptr);
}

TEST(TwoPlayerSetup, DecodeTable) {
  struct Case {
    std::string text;
    std::optional<TwoPlayerSetup> setup;
  };
  // The setup fields are course, improved and freeways. A missing improved means false and a
  // missing freeways means true, while course is required. Unknown words and extra spaces are
  // skipped, but a bad value or another version number rejects the whole text.
  const std::vector<Case> cases = {
      {"zolta2p/1 course=4", TwoPlayerSetup{4, false, true}},
      {"zolta2p/1 course=3 improved=1 freeways=0", TwoPlayerSetup{3, true, false}},
      {"zolta2p/1   course=2  nothing  size=9", TwoPlayerSetup{2, false, true}},
      {"zolta2p/1 course=5", std::nullopt},
      {"zolta2p/1 course=0", std::nullopt},
      {"zolta2p/1 improved=1", std::nullopt},
      {"zolta2p/1", std::nullopt},
      {"zolta2p/1 course=2 improved=x", std::nullopt},
      {"zolta2p/1 course=99999999999999999999", std::nullopt},
      {"zolta2p/2 course=1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TwoPlayerSetup::decode(c.text), c.setup) << c.text;
  for (const TwoPlayerSetup& s : {TwoPlayerSetup{1, false, true}, TwoPlayerSetup{4, true, false}}) {
    EXPECT_EQ(TwoPlayerSetup::decode(s.encode()), s) << s.encode();
  }
  // freeways is left out of the text while it has its default, true. The extra parentheses keep
  // the macro from splitting the braces at their commas.
  EXPECT_EQ((TwoPlayerSetup{3, false, true}.encode()), "zolta2p/1 course=3 improved=0");
}

TEST(TwoPlayerAddresses, SegmentOffsetsMatchTheLinearAddresses) {
  using namespace two_player;
  for (const Point p : {kTitle, kCar, kLevel, kOpponent, kCourse, kSetup, kWaiting, kWaiting2, kRaceStart, kReached,
                        kCarChosen, kLevelChosen, kOpponentChosen, kCourseChosen, kSetupCursor, kSetupRows, kLinked,
                        kSecondSlot}) {
    // The tests index memory by the linear address, so a point whose two forms disagree would make
    // them look at the wrong byte.
    EXPECT_EQ(linear_of(p), p.linear) << std::hex << p.segment << ":" << p.offset;
  }
  EXPECT_EQ(linear_of({0x522F, 0x01A0, 0}), LinkPacer::kLinkStep);
  EXPECT_EQ(linear_of({0x3F99, 0x0002, 0}), LinkPacer::kBusyWord);
  EXPECT_EQ(linear_of({0x3F98, 0x000A, 0}), LinkPacer::kTakeWord);
}

// One side of a cabled race: the simulator, its pacer on the cable and its start.
struct Side {
  // The order matters: the mode byte must be in memory before the game runs, and the pacer must
  // exist before it is attached to the port.
  Side(host::SerialLink& end, TwoPlayerStart::Role role, TwoPlayerSetup setup, uint8_t mode = 0) : game(kSimulator) {
    game.machine->memory.write8(kSimMode, mode);
    pacer = std::make_unique<LinkPacer>(*game.machine, end);
    game.machine->attach_serial(pacer.get());
    start = std::make_unique<TwoPlayerStart>(*game.machine, role, setup, TwoPlayerStart::Own{});
    // The sink captures `this`, so a Side must stay where it was built. Moving it would leave the
    // log writing to the old object.
    start->log_sink = [this](const std::string& line) { log += line + "\n"; };
  }
  bool done() const {
    return start->phase == TwoPlayerStart::Phase::racing || start->phase == TwoPlayerStart::Phase::failed;
  }
  // Declared first and so destroyed last: the pacer's destructor still needs the machine to leave
  // its port.
  GameMachine game;
  std::unique_ptr<LinkPacer> pacer;
  std::unique_ptr<TwoPlayerStart> start;
  std::string log;
};

// Alternates 10 ms slices, so neither machine runs more than 10 ms ahead of the other. Reaching
// the limit isn't reported here; callers check the phase or failure themselves.
void race(Side& a, Side* b, uint64_t limit_ms) {
  for (uint64_t ms = 0; ms < limit_ms; ms += 10) {
    a.game.run_ms(10);
    a.start->poll();
    if (b != nullptr) {
      b->game.run_ms(10);
      b->start->poll();
    }
    if (a.done() && (b == nullptr || b->done())) return;
  }
}

TEST(TwoPlayerStart, TwoCabledGamesReachTheRace) {
  host::LoopbackCable cable;
  const TwoPlayerSetup setup{3, false, true};
  Side host(cable.end(0), TwoPlayerStart::Role::host, setup);
  Side guest(cable.end(1), TwoPlayerStart::Role::guest, setup);
  // The guest's player has already gone to the course screen by hand.
  for (const uint8_t key : {0x39, 0x1C, 0x1C, 0x1C}) {
    guest.game.machine->key(key);
    // A PC keyboard sends the key's code with the top bit set on release: 0x1C pressed, 0x9C
    // released.
    guest.game.machine->key(static_cast<uint8_t>(key | 0x80));
    guest.game.run_ms(300);
  }
  // A new start, made once the game is at the course screen, must work out by itself where the
  // game stands. It replaces the one that Side built, so the log sink has to be set again.
  guest.start = std::make_unique<TwoPlayerStart>(*guest.game.machine, TwoPlayerStart::Role::guest, setup,
                                                 TwoPlayerStart::Own{});
  guest.start->log_sink = [&](const std::string& line) { guest.log += line + "\n"; };

  race(host, &guest, 120'000);
  EXPECT_EQ(host.start->phase, TwoPlayerStart::Phase::racing) << host.log;
  EXPECT_EQ(guest.start->phase, TwoPlayerStart::Phase::racing) << guest.log;
  EXPECT_NE(host.log.find("-> car"), std::string::npos) << host.log;
  // The guest passed the car screen by hand, so its start must not have gone through that phase,
  // unlike the host's.
  EXPECT_EQ(guest.log.find("-> car"), std::string::npos) << guest.log;
  EXPECT_NE(guest.log.find("-> course"), std::string::npos) << guest.log;
  for (Side* side : {&host, &guest}) {
    host::Memory& memory = side->game.machine->memory;
    EXPECT_EQ(memory.data[two_player::kCourseChosen.linear], 3);
    EXPECT_EQ(memory.data[two_player::kLinked.linear], 1);
    for (int row : {0, 1, 2, 9}) {
      // Each row is a 16-bit word holding four times its value, so row 9 lies 18 bytes in. Only
      // the low byte is read, which is enough for values up to 63.
      EXPECT_EQ(memory.data[two_player::kSetupRows.linear + 2 * row] / 4, TwoPlayerStart::kWanted[row]) << row;
    }
    EXPECT_NE(side->log.find("linked; this game starts in the "), std::string::npos) << side->log;
    EXPECT_GT(side->pacer->link_steps, 0u);
    EXPECT_GT(side->pacer->frames, 1u);
  }
  // Both games must agree on who takes the second slot, so exactly one of them has it.
  EXPECT_NE(host.start->second_slot(), guest.start->second_slot());
}

TEST(TwoPlayerStart, NamedFailures) {
  host::LoopbackCable cable;
  {
    Side racing(cable.end(0), TwoPlayerStart::Role::host, {}, 1);
    race(racing, nullptr, 5'000);
    EXPECT_EQ(racing.start->phase, TwoPlayerStart::Phase::failed);
    EXPECT_EQ(racing.start->failure,
              "two-player start: title: the race has begun: two players must be switched on before it (the start "
              "positions)");
  }
  {
    Side no_menu(cable.end(0), TwoPlayerStart::Role::host, {2, false, true}, 2);
    race(no_menu, nullptr, 60'000);
    EXPECT_EQ(no_menu.start->failure,
              "two-player start: course: the Communications menu didn't open the setup screen");
    EXPECT_EQ(no_menu.start->taps, TwoPlayerStart::kMaxCourseTaps + 1);
  }
  {
    Side stuck(cable.end(0), TwoPlayerStart::Role::host, {});
    // Puts the start in a phase whose screen the game never shows, so only the time-out can end
    // it.
    stuck.start->enter(TwoPlayerStart::Phase::level);  // the game stays on its title
    race(stuck, nullptr, 29'000);
    EXPECT_NE(stuck.start->phase, TwoPlayerStart::Phase::failed);
    // A second call continues the same emulated clock: no failure by 29 s, a failure by 31 s.
    race(stuck, nullptr, 2'000);
    EXPECT_EQ(stuck.start->failure, "two-player start: level: the game didn't get there");
  }
}

TEST(TwoPlayerStart, SetupRowsTurnTheShorterWay) {
  host::LoopbackCable cable;
  Side side(cable.end(0), TwoPlayerStart::Role::host, {});
  side.game.run_ms(300);
  side.start->enter(TwoPlayerStart::Phase::setup);
  struct Case {
    uint16_t u;
    uint16_t value;  // row value / 4
    uint8_t key;
  };
  // u is the cursor's byte offset, twice the row number. Row 2 (u 4) is finished at 7, where the
  // cursor moves down: from 5 Right is shorter, from 1 Left is, going round the end. Row 9 (u 18)
  // at 1 is finished too, and Enter leaves the screen.
  const std::vector<Case> cases = {
      {4, 1, TwoPlayerStart::kLeft},  {4, 5, TwoPlayerStart::kRight}, {4, 7, TwoPlayerStart::kDown},
      {0, 0, TwoPlayerStart::kRight}, {6, 0, TwoPlayerStart::kDown},  {18, 1, TwoPlayerStart::kEnter},
  };
  for (const Case& c : cases) {
    host::Machine& machine = *side.game.machine;
    write16(machine, two_player::kSetupCursor.linear, c.u);
    write16(machine, two_player::kSetupRows.linear + c.u, static_cast<uint16_t>(c.value * 4));
    // The poll before may have changed the phase, tapped a key or queued a release. All of that is
    // reset so that each case depends on its row alone.
    side.start->phase = TwoPlayerStart::Phase::setup;
    side.start->last_tap_ns = 0;
    side.start->releases.clear();
    side.start->seen_ns[static_cast<size_t>(TwoPlayerStart::Screen::setup)] = machine.emulated_ns();
    // Emptied so that the front of the queue is the key sent by this poll.
    machine.keys.clear();
    side.start->poll();
    ASSERT_FALSE(machine.keys.empty()) << c.u;
    EXPECT_EQ(machine.keys.front(), c.key) << "u " << c.u << " value " << c.value;
  }
  // Offset 20 is row 10, one past the last row the start handles, and it must fail by name instead
  // of tapping on.
  write16(*side.game.machine, two_player::kSetupCursor.linear, 20);
  side.start->phase = TwoPlayerStart::Phase::setup;
  side.start->releases.clear();
  side.start->last_tap_ns = 0;
  side.start->poll();
  EXPECT_EQ(side.start->failure, "two-player start: two-player setup: unexpected setup screen row 10");
}

}  // namespace
}  // namespace zolta::game
