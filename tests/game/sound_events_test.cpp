// The sound events on the fake game's sound code: which call becomes which named
// sound, the held sounds, the latches, the thud test and the build's identification.
#include <gtest/gtest.h>

#include <utility>

#include "tests/game/sound_rig.h"

namespace zolta::game::testing {
namespace {

using Got = std::vector<std::pair<Sfx, bool>>;

constexpr uint16_t kPlayer = 0x2030;  // calls the player with AX
// Code offset of a watched routine that stands for one frame of the race: calling it marks the
// race as running and compares the car's motion with the frame before.
constexpr uint16_t kFrame = 0x94FC;
// A linear address, ready for poke8, while the two constants above are offsets in the code segment
// as g.call expects them.
constexpr uint32_t kCountdown = kDataBase + 0x2AD8;

// Empties the queue and drops the time stamps, so each call gives what happened since the last
// one. The events' own take() looks at the held sounds first, so this call can itself add a start
// or stop.
Got take(SoundEvents& events) {
  std::vector<SoundEvent> out;
  events.take(out);
  Got got;
  for (const SoundEvent& e : out) got.emplace_back(e.sfx, e.start);
  return got;
}

// Changes memory and nothing else; the values count once the next kFrame call reads them. Two
// calls with a frame after each therefore make one previous/current pair.
void set_car(SoundGame& g, int height, int pitch, int speed, bool freeway = false) {
  g.poke16(kDataBase + 0x2D39, static_cast<uint16_t>(height));
  g.poke16(kDataBase + 0x2D3D, static_cast<uint16_t>(pitch));
  g.poke16(kDataBase + 0x2D43, static_cast<uint16_t>(speed));
  g.poke8(kDataBase + 0x2AD4, freeway ? 1 : 0);
}

TEST(SoundEvents, WatchAddressesAreTheCodeSegmentOffsets) {
  struct Row {
    uint16_t cs;
    uint32_t linear;
  };
  // The order matters: entry i is compared with kSoundWatches[i]. Linear addresses are the offset
  // plus the code base, for example 0x40090 + 0x9347 = 0x493D7.
  const Row rows[19] = {{0x9347, 0x493D7}, {0x9352, 0x493E2}, {0x937E, 0x4940E}, {0x9360, 0x493F0},
                        {0x94A1, 0x49531}, {0x94C8, 0x49558}, {0x94D2, 0x49562}, {0x94FB, 0x4958B},
                        {0x94FC, 0x4958C}, {0xE6B0, 0x4E740}, {0xEB0C, 0x4EB9C}, {0xBB00, 0x4BB90},
                        {0x198A, 0x41A1A}, {0x1562, 0x415F2}, {0xC55D, 0x4C5ED}, {0xC5A6, 0x4C636},
                        {0xC612, 0x4C6A2}, {0xC615, 0x4C6A5}, {0x1B74, 0x41C04}};
  for (size_t i = 0; i < 19; ++i) {
    EXPECT_EQ(kCodeBase + rows[i].cs, rows[i].linear) << i;
    EXPECT_EQ(kSoundWatches[i], rows[i].linear) << i;
  }
  // Segment times 16 plus offset gives 0x501D9, past the 64 KiB that start at the code base, so
  // this watch cannot be written as a code offset like the others.
  EXPECT_EQ(kSoundWatches[19], (0x501Du << 4) + 9);  // outside the code segment
  // The data the handlers read, as linear addresses of the data segment.
  EXPECT_EQ(kDataBase + 0x2ACF, 0x24F6Fu);
  EXPECT_EQ(kDataBase + 0x2D48, 0x251E8u);
  EXPECT_EQ(kCodeBase + 0xE5FC, 0x4E68Cu);
  EXPECT_EQ(kCodeBase + 0xFF6C, 0x4FFFCu);
}

TEST(SoundEvents, SequencePlayer) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, uint16_t>> calls;  // (routine, AX)
    Got expected;
  };
  // Starting a sequence first stops the one that is playing. The title tune restarts when it is
  // called again, while a repeated skid is taken as the same sound going on and adds nothing. A
  // sequence without a name of its own, such as 0x92BA, still ends the engine sound but starts
  // none.
  const Case cases[] = {
      {"title tune", {{kPlayer, 0x9304}}, {{Sfx::title_tune, true}}},
      {"title tune twice restarts", {{kPlayer, 0x9304}, {kPlayer, 0x9304}},
       {{Sfx::title_tune, true}, {Sfx::title_tune, false}, {Sfx::title_tune, true}}},
      {"skid twice is one start", {{kPlayer, 0x927E}, {kPlayer, 0x927E}}, {{Sfx::skid, true}}},
      {"skid over the engine", {{kPlayer, 0x92A6}, {kPlayer, 0x927E}},
       {{Sfx::engine, true}, {Sfx::engine, false}, {Sfx::skid, true}}},
      {"siren, win tune", {{kPlayer, 0x9292}, {kPlayer, 0x92C4}},
       {{Sfx::siren, true}, {Sfx::siren, false}, {Sfx::win_tune, true}}},
      {"the garage's revs", {{0x8BCB, 0}}, {{Sfx::garage_rev, true}}},
      {"another sequence stops", {{kPlayer, 0x92A6}, {kPlayer, 0x92BA}}, {{Sfx::engine, true}, {Sfx::engine, false}}},
      {"the countdown tones", {{0x95AD, 0}, {0x95C9, 0}},
       {{Sfx::countdown_beep, true}, {Sfx::countdown_beep, false}, {Sfx::countdown_go, true}}},
      {"silenced", {{kPlayer, 0x9292}, {0x0C25, 0}}, {{Sfx::siren, true}, {Sfx::siren, false}}},
  };
  for (const Case& c : cases) {
    SoundGame g;
    // Built before the calls, because it gathers events as the routines run.
    SoundEvents events(*g.machine);
    for (const auto& [routine, ax] : c.calls) g.call(routine, ax);
    EXPECT_EQ(take(events), c.expected) << c.what;
  }
}

TEST(SoundEvents, SequenceEndAndStampsOfOneCall) {
  SoundGame g;
  SoundEvents events(*g.machine);
  g.call(kPlayer, 0x92A6);
  g.call(kPlayer, 0x927E);
  std::vector<SoundEvent> out;
  events.take(out);
  ASSERT_EQ(out.size(), 3u);
  // One call makes both events, so they share a stamp: there is no gap between the old sound and
  // the new one.
  EXPECT_EQ(out[1].time_ns, out[2].time_ns);  // stop of the engine, start of the skid
  EXPECT_LT(out[0].time_ns, out[1].time_ns);
  g.call(kPlayer, 0x92AE);  // the beep ends by itself after 6 ticks
  // Long enough for the beep to run out, so its stop comes from the end of the sequence and not
  // from another call. The skid's stop comes first, as it was still playing when the beep began.
  g.run_ms(200);
  EXPECT_EQ(take(events), (Got{{Sfx::skid, false}, {Sfx::countdown_beep, true}, {Sfx::countdown_beep, false}}));
  EXPECT_EQ(events.playing(), std::nullopt);
  g.call(kPlayer, 0x9304);
  EXPECT_EQ(events.playing(), Sfx::title_tune);
  g.run_ms(1000);  // 55 ticks
  EXPECT_EQ(take(events), (Got{{Sfx::title_tune, true}, {Sfx::title_tune, false}}));
}

TEST(SoundEvents, NoiseByCaller) {
  struct Case {
    uint16_t routine;
    uint16_t si;
    Sfx sfx;
  };
  // The name depends on the calling routine and, for 0x171D, also on SI: 0x2D35 gives a car crash
  // and 0x2D36 a pedestrian. A caller that is not recognised, here 0x2000, gives the plain crash.
  const Case cases[] = {{0x16D2, 0x2D35, Sfx::hit_pedestrian}, {0x171D, 0x2D35, Sfx::crash_car},
                        {0x171D, 0x2D36, Sfx::hit_pedestrian}, {0x7EC5, 0, Sfx::crash_rail},
                        {0x7F79, 0, Sfx::crash_car},           {0x2000, 0x2D35, Sfx::crash},
                        {0x2020, 0, Sfx::gear_grind}};
  // One game serves all cases, since each noise starts and stops within its call and leaves
  // nothing behind for the next.
  SoundGame g;
  SoundEvents events(*g.machine);
  for (const Case& c : cases) {
    g.call(c.routine, 0, c.si);
    EXPECT_EQ(take(events), (Got{{c.sfx, true}, {c.sfx, false}})) << std::hex << c.routine;
  }
  // A noise cut off by the next one has no stop of its own.
  events.on_noise(true, false);
  // The second argument picks the gear grind over the crash. This start replaces the crash that is
  // still sounding, and no stop is queued for the crash.
  events.on_noise(true, true);
  // The stop is named after the noise now sounding, the gear grind, although the second argument
  // is false here.
  events.on_noise(false, false);
  EXPECT_EQ(take(events), (Got{{Sfx::crash, true}, {Sfx::gear_grind, true}, {Sfx::gear_grind, false}}));
}

TEST(SoundEvents, StopsThatEndTheRaceAndHeldSounds) {
  struct Case {
    uint16_t routine;
    bool running_after;
  };
  // The first three routines silence or replace a sound in the middle of a race and must leave
  // held sounds alone; 0x2010 ends the race and has to release them.
  for (const Case c : {Case{0x0C25, true}, Case{0x171D, true}, Case{0x9574, true}, Case{0x2010, false}}) {
    SoundGame g;
    SoundEvents events(*g.machine);
    g.call(kFrame);
    // The horn needs this byte and the bit poked next; with both set and the race running it
    // counts as held.
    g.poke8(kCodeBase + 0xFF6C, 1);
    g.poke8(kCodeBase + 0xFF44, 0x08);
    g.call(kCallFar);  // the held states
    EXPECT_EQ(take(events), (Got{{Sfx::horn, true}}));
    EXPECT_TRUE(events.race_running());
    g.call(c.routine);
    EXPECT_EQ(events.race_running(), c.running_after) << std::hex << c.routine;
    const Got got = take(events);
    // Looks at the last event alone, because a routine such as 0x171D also queues noise events of
    // its own.
    const bool horn_stopped = !got.empty() && got.back() == std::make_pair(Sfx::horn, false);
    EXPECT_EQ(horn_stopped, !c.running_after) << std::hex << c.routine;
    g.call(kFrame);  // the next frame brings the race back
    EXPECT_TRUE(events.race_running());
  }
}

TEST(SoundEvents, HeldSoundsFollowTheGame) {
  SoundGame g;
  SoundEvents events(*g.machine);
  g.poke8(kDataBase + 0x2ACF, 1);
  g.call(kCallFar);
  EXPECT_EQ(take(events), Got{}) << "no race yet";
  g.call(kFrame);
  EXPECT_EQ(take(events), (Got{{Sfx::helicopter, true}}));
  // No routine is called after this poke, so the stop that follows can come from nowhere but
  // take() itself.
  g.poke8(kDataBase + 0x2ACF, 0);
  EXPECT_EQ(take(events), (Got{{Sfx::helicopter, false}}));  // take() looks first
  g.poke8(kDataBase + 0x2ACF, 1);
  g.run_ms(1100);  // no frame for more than a second: the race counts as stopped
  EXPECT_FALSE(events.race_running());
  // The helicopter's byte is still 1, but a held sound also needs a running race.
  EXPECT_FALSE(events.requested(Sfx::helicopter));
  // Empty because the byte was set again without a look at it before the race timed out: no start
  // was queued, so none has to be undone.
  EXPECT_EQ(take(events), Got{});
}

TEST(SoundEvents, CuesAndLatches) {
  SoundGame g;
  SoundEvents events(*g.machine);
  // The three calls to 0xC5A6 give two cable car sounds: the second call is absorbed, and 0xC55D
  // lets the sound start afresh.
  g.call(0xC5A6);
  g.call(0xC5A6);
  g.call(0xC55D);
  g.call(0xC5A6);
  g.call(0xC612);
  g.call(0xC615);
  g.call(0x198A);
  // 0x1562 is called once with this word at 1 and once at 0, and just one of the two calls gives a
  // pulled_over.
  g.poke16(kDataBase + 0x2C59, 1);
  g.call(0x1562);
  g.poke16(kDataBase + 0x2C59, 0);
  g.call(0x1562);
  EXPECT_EQ(take(events), (Got{{Sfx::intro_cable_car, true},
                               {Sfx::intro_cable_car, true},
                               {Sfx::intro_car, true},
                               {Sfx::intro_logo, true},
                               {Sfx::splash, true},
                               {Sfx::pulled_over, true}}));
  // The service station sounds once per unbroken run of frames that pass it.
  for (const uint16_t r : {0x1B74, 0x94FC, 0x1B74, 0x94FC, 0x94FC, 0x1B74}) g.call(r);
  // Traced: the first pass sounds; one frame later comes another pass, so the run goes on
  // silently; then two frames follow with no pass between them, which ends the run, and the last
  // pass sounds again.
  EXPECT_EQ(take(events), (Got{{Sfx::service_station, true}, {Sfx::service_station, true}}));
}

// The countdown cues its tones only where the game doesn't sound them through its
// sequence player (the "mov ax" of the tone's sequence at CS:95AD and CS:95C9):
// there the player's start and stop are the sound, and a cue would start it twice.
TEST(SoundEvents, Countdown) {
  for (const bool player : {true, false}) {
    SoundGame g;
    SoundEvents events(*g.machine);
    if (!player) {
      // Overwrites the first byte of the "mov ax", so the tone no longer counts as sounded by the
      // player. The events object already exists at this point, so the code bytes are looked at
      // later than its construction.
      g.poke8(kCodeBase + 0x95AD, 0x90);
      g.poke8(kCodeBase + 0x95C9, 0x90);
    }
    EXPECT_EQ(events.player_sounds(Sfx::countdown_beep), player);
    EXPECT_EQ(events.player_sounds(Sfx::countdown_go), player);
    // A cue comes when the value changes to 1, 2 or 3. Traced: 1 beeps, 1 is a repeat, 2 beeps, 3
    // is the go tone, 3 is a repeat, 0 is silent, 1 beeps, 3 is the go tone and 2 beeps.
    for (const uint8_t v : {1, 1, 2, 3, 3, 0, 1, 3, 2}) {
      g.poke8(kCountdown, v);
      g.call(0xBB00);
    }
    const Got cues = {{Sfx::countdown_beep, true}, {Sfx::countdown_beep, true}, {Sfx::countdown_go, true},
                      {Sfx::countdown_beep, true}, {Sfx::countdown_go, true},
                      {Sfx::countdown_beep, true}};  // 2 below 3 re-arms
    EXPECT_EQ(take(events), player ? Got{} : cues) << player;
  }
}

TEST(SoundEvents, IsThud) {
  struct Case {
    CarMotion previous, current;
    bool thud;
  };
  // The fields are height, pitch, speed and freeway. Pitch must rise by at least 7, and a fall,
  // even by 20, does not count. Height must change by at least 32 in either direction. A speed of
  // 139 is too slow even with a pitch rise of 9, and a freeway flag in either frame rules the thud
  // out.
  const Case cases[] = {
      {{0, 0, 200, false}, {0, 7, 200, false}, true},   {{0, 0, 200, false}, {0, 6, 200, false}, false},
      {{0, 0, 200, false}, {0, -20, 200, false}, false}, {{0, 0, 200, false}, {32, 0, 200, false}, true},
      {{40, 0, 200, false}, {8, 0, 200, false}, true},  {{0, 0, 200, false}, {31, 0, 200, false}, false},
      {{0, 0, 200, false}, {0, 9, 139, false}, false},  {{0, 0, 200, true}, {0, 9, 200, false}, false},
      {{0, 0, 200, false}, {0, 9, 200, true}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_thud(c.previous, c.current), c.thud)
        << c.current.height << " " << c.current.pitch << " " << c.current.speed;
  }
}

TEST(SoundEvents, ThudFromFrames) {
  SoundGame g;
  SoundEvents events(*g.machine);
  set_car(g, 0, 0, 200);
  g.call(kFrame);  // the first frame has nothing to compare with
  set_car(g, 0, 10, 200);
  g.call(kFrame);
  EXPECT_EQ(take(events), (Got{{Sfx::thud, true}}));

  bool flying = true;
  // Captured by reference, so changing the flag below takes effect without setting the override
  // again.
  events.thud_override = [&flying] { return flying; };
  // A height change of 40 would be a thud; the override suppresses it.
  set_car(g, 40, 0, 200);
  g.call(kFrame);
  EXPECT_EQ(take(events), Got{}) << "the driving aids report it";
  flying = false;
  events.report(Sfx::thud);
  set_car(g, 0, 0, 200);
  g.call(kFrame);
  // One thud is the reported one, the other comes from the height falling from 40 to 0. The second
  // shows that the overridden frame was still remembered: measured from the frame before it,
  // height would be unchanged and pitch would fall.
  EXPECT_EQ(take(events), (Got{{Sfx::thud, true}, {Sfx::thud, true}}));

  // The pitch rise of 20 that follows would be a thud between neighbouring frames, but motion from
  // before such a gap is too old to compare with.
  g.run_ms(1100);
  set_car(g, 0, 20, 200);
  g.call(kFrame);
  EXPECT_EQ(take(events), Got{}) << "a frame after a second's gap";
}

TEST(SoundEvents, OtherBuildAndSoundSwitch) {
  struct Case {
    const char* what;
    uint32_t at;
    uint8_t value;
    bool loaded;
  };
  // Both cases disable the events, but with the switch at 0 the game still counts as loaded. Each
  // byte is changed after construction, so the state has to follow memory.
  for (const Case c : {Case{"a fingerprint byte", 0x493CE + 3, 0x78, false}, Case{"switch 0", 0x49307, 0, true}}) {
    SoundGame g;
    SoundEvents events(*g.machine);
    g.poke8(c.at, c.value);
    EXPECT_EQ(events.game_loaded(), c.loaded) << c.what;
    EXPECT_FALSE(events.enabled()) << c.what;
    // From here on each kind of trigger is set off: a held sound, the countdown, a thud from two
    // frames, the cues and a direct report. None may reach the queue.
    g.poke8(kDataBase + 0x2ACF, 1);
    g.poke8(kCountdown, 1);
    set_car(g, 0, 0, 200);
    g.call(kFrame);
    set_car(g, 0, 20, 200);
    for (const uint16_t r : {0x94FC, 0xBB00, 0x198A, 0x1562, 0xC5A6, 0xC612, 0x1B74}) g.call(r);
    events.report(Sfx::thud);
    g.call(kCallFar);
    EXPECT_EQ(take(events), Got{}) << c.what;
    // Sequences can still be decoded while the sound is switched off; for another build the
    // program must be empty, as the bytes there cannot be taken for a sequence.
    EXPECT_EQ(events.program(Sfx::title_tune).steps.empty(), !c.loaded) << c.what;
  }
}

TEST(SoundEvents, AlternateSwitch) {
  SoundGame g;
  SoundEvents events(*g.machine);
  // This byte has no effect until 0xE6B0 is called; from then until 0xEB0C it decides enabled(),
  // while sound_on() keeps to the usual switch.
  g.poke8(kCodeBase + 0xE5FC, 0);
  EXPECT_TRUE(events.enabled());
  g.call(0xE6B0);
  EXPECT_FALSE(events.enabled());
  EXPECT_TRUE(events.sound_on());  // cues still follow the usual switch
  g.call(0xEB0C);
  EXPECT_TRUE(events.enabled());
}

TEST(SoundEvents, FullQueueDropsTheOldest) {
  SoundGame g;
  SoundEvents events(*g.machine);
  events.push(Sfx::splash, true);
  // Starts at 1 because the splash already fills one place; the queue is then exactly full, and
  // the horn's stop pushes the splash out.
  for (size_t i = 1; i < SoundEvents::kQueueLimit; ++i) events.push(Sfx::thud, true);
  events.push(Sfx::horn, false);
  std::vector<SoundEvent> out;
  events.take(out);
  ASSERT_EQ(out.size(), SoundEvents::kQueueLimit);
  EXPECT_EQ(out.front().sfx, Sfx::thud);
  EXPECT_EQ(out.back().sfx, Sfx::horn);
}

TEST(SoundEvents, EngineState) {
  SoundGame g;
  SoundEvents events(*g.machine);
  g.poke16(kDataBase + 0x2D45, 7);
  g.poke8(kDataBase + 0x2D47, 9);
  g.poke8(kDataBase + 0x2D48, 1);
  g.poke8(kCodeBase + 0x926E, 1);
  // The top bit of this word gives the direction: 0x8003 is expected as 1, and 0x0003 further down
  // as -1.
  g.poke16(kCodeBase + 0x92BA, 0x8003);
  g.call(kFrame);
  g.call(kPlayer, 0x92A6);
  g.run_ms(50);  // the player loads the first tone
  SoundEvents::EngineState s = events.engine();
  EXPECT_TRUE(s.speaker);
  EXPECT_TRUE(s.running);
  // The PC timer's clock of about 1193181.8 Hz divided by the tone's divisor 0x1000, about 291.3
  // Hz.
  EXPECT_NEAR(s.speaker_hz, 1193181.8 / 0x1000, 0.01);
  EXPECT_NEAR(s.pitch_hz, 1193181.8 / 0x1000, 0.01);
  EXPECT_EQ(s.direction, 1);
  EXPECT_EQ(s.revs, 4200.0f);
  EXPECT_EQ(s.gear_a, 2500.0f);  // gear 1
  EXPECT_EQ(s.gear_b, 2000.0f);
  EXPECT_TRUE(s.flag);
  EXPECT_EQ(s.value, 7);
  g.poke8(kDataBase + 0x2D47, 6);
  g.poke16(kCodeBase + 0x8DAE, 4);
  g.poke16(kCodeBase + 0x92BA, 0x0003);
  g.call(kFrame);
  s = events.engine();
  EXPECT_EQ(s.value, -1);
  EXPECT_EQ(s.gear_a, 0.0f);
  EXPECT_EQ(s.direction, -1);
  // Breaks the build's identification, after which the engine must read as not running with a
  // pitch of 0, whatever the other bytes hold.
  g.poke8(0x493CE, 0);
  s = events.engine();
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.pitch_hz, 0.0f);
}

}  // namespace
}  // namespace zolta::game::testing
