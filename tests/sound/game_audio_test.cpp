// The game audio mixer with recording backends: where each sound goes, the sample at
// which an event takes effect, muting, the continuous sounds and the program cache.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/machine.h"
#include "sound/game_audio.h"

namespace zolta::sound {
namespace {

using game::Sfx;

// Adds `level` to every sample and writes down every call.
class Recorder final : public SfxBackend {
 public:
  Recorder(std::set<std::string> covers, float level) : covered(std::move(covers)), level(level) {}

  void start(std::string_view name, const SpeakerProgram* program) override {
    log.push_back("start " + std::string(name) + (program != nullptr ? " +program" : ""));
    on.insert(std::string(name));
  }
  void stop(std::string_view name) override {
    log.push_back("stop " + std::string(name));
    on.erase(std::string(name));
  }
  bool playing(std::string_view name) const override { return on.count(std::string(name)) != 0; }
  bool covers(std::string_view name) const override { return covered.count(std::string(name)) != 0; }
  void engine(const Engine& state) override { last_engine = state; }
  void render(float* out, int count) override {
    log.push_back("render " + std::to_string(count));
    for (int i = 0; i < count; ++i) out[i] += level;
  }

  std::set<std::string> covered;
  float level;
  std::set<std::string> on;
  std::vector<std::string> log;
  Engine last_engine;
};

// A machine whose memory holds the identified build with its sound on and a title
// tune; its clock is set by the test (12 MHz: 12 cycles a microsecond).
struct Rig {
  Rig() {
    const uint8_t fingerprint[6] = {0x2E, 0x80, 0x3E, 0x77, 0x92, 0x00};
    for (uint32_t i = 0; i < 6; ++i) machine.memory.write8(0x493CE + i, fingerprint[i]);
    machine.memory.write8(0x49307, 1);
    set_title();
  }
  void word(uint32_t linear, uint16_t value) {
    machine.memory.write8(linear, static_cast<uint8_t>(value));
    machine.memory.write8(linear + 1, static_cast<uint8_t>(value >> 8));
  }
  void set_title() {
    word(game::kCodeBase + 0x9304, 4);
    word(game::kCodeBase + 0x9306, 2712);
    word(game::kCodeBase + 0x9308, 0xFFFF);
  }
  // The countdown step's "mov ax, 92AEh" and the beep's sequence: the game sounds the
  // beep through its sequence player.
  void set_countdown() {
    machine.memory.write8(game::kCodeBase + 0x95AD, 0xB8);
    word(game::kCodeBase + 0x95AE, 0x92AE);
    word(game::kCodeBase + 0x92AE, 6);
    word(game::kCodeBase + 0x92B0, 0x0A00);
    word(game::kCodeBase + 0x92B2, 0xFFFF);
  }
  void at_us(uint64_t us) { machine.cpu.cycles = us * 12; }

  host::Machine machine{host::MachineConfig{}};
};

constexpr int16_t kHalf = 16384;  // 0.5 after the mix

TEST(GameAudio, EventTakesEffectAtItsSample) {
  Rig rig;
  Recorder adlib({"crash"}, 0.25f);
  GameAudio audio(rig.machine, 48000, {false, &adlib, false, nullptr, &adlib});
  rig.at_us(10'000);
  const uint64_t start_ns = rig.machine.emulated_ns();
  rig.at_us(10'000 + 1'500);
  audio.events().push(Sfx::crash, true);
  const std::vector<int16_t> speaker(200, kHalf);
  std::vector<float> out;
  audio.render(start_ns, speaker, out);
  ASSERT_EQ(out.size(), 200u);
  EXPECT_EQ(adlib.log, (std::vector<std::string>{"render 72", "start crash", "render 128"}));
  EXPECT_FLOAT_EQ(out[71], 0.75f);  // speaker and backend
  EXPECT_FLOAT_EQ(out[72], 0.25f);  // the speaker closed while the replaced noise plays
  EXPECT_FALSE(audio.speaker_open());

  // Two events with one stamp: applied in order, nothing mixed between them. An event
  // before the block counts at its first sample, one after it at its last.
  adlib.log.clear();
  rig.at_us(20'000);
  audio.events().push(Sfx::crash, false);
  audio.events().push(Sfx::crash, true);
  audio.render(rig.machine.emulated_ns() - 1'000'000, speaker, out);
  EXPECT_EQ(adlib.log, (std::vector<std::string>{"render 48", "start crash", "render 152"}));
  adlib.log.clear();
  audio.events().push(Sfx::crash, false);
  audio.render(rig.machine.emulated_ns() + 1, speaker, out);
  rig.at_us(500'000);
  audio.events().push(Sfx::thud, true);
  audio.render(0, speaker, out);
  EXPECT_EQ(adlib.log, (std::vector<std::string>{"render 200", "render 200"}));
}

TEST(GameAudio, Routes) {
  Recorder fx({"crash", "title_tune"}, 0);
  Recorder fallback({"crash", "splash", "thud"}, 0);
  Recorder pc98({"title_tune"}, 0);
  using R = GameAudio::Route;
  struct Case {
    const char* what;
    GameAudio::Sources sources;
    R crash, splash, horn, title;
  };
  const Case cases[] = {
      {"effects off, music original", {true, nullptr, false, nullptr, &fallback}, {}, {}, {}, {true, nullptr}},
      {"effects speaker, music off", {false, nullptr, true, nullptr, &fallback},
       {true, nullptr}, {true, nullptr}, {true, nullptr}, {}},
      {"effects speaker, music original", {false, nullptr, false, nullptr, &fallback},
       {true, nullptr}, {true, nullptr}, {true, nullptr}, {true, nullptr}},
      {"effects backend with fallback", {false, &fx, false, nullptr, &fallback},
       {false, &fx}, {false, &fallback}, {true, nullptr}, {false, &fx}},
      {"effects backend, PC-98 music", {false, &fx, false, &pc98, &fallback},
       {false, &fx}, {false, &fallback}, {true, nullptr}, {false, &pc98}},
      {"effects off, PC-98 music", {true, nullptr, false, &pc98, &fallback}, {}, {}, {}, {false, &pc98}},
      {"both off", {true, &fx, true, &pc98, &fallback}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    Rig rig;
    GameAudio audio(rig.machine, 48000, c.sources);
    EXPECT_EQ(audio.route(Sfx::crash), c.crash) << c.what;
    EXPECT_EQ(audio.route(Sfx::splash), c.splash) << c.what;
    EXPECT_EQ(audio.route(Sfx::horn), c.horn) << c.what;
    EXPECT_EQ(audio.route(Sfx::title_tune), c.title) << c.what;
  }
}

TEST(GameAudio, SpeakerFollowsTheSlots) {
  struct Case {
    const char* what;
    GameAudio::Sources sources;
    Sfx sfx;
    bool heard;
  };
  const Case cases[] = {
      {"music off: the tune is closed", {false, nullptr, true, nullptr, nullptr}, Sfx::title_tune, false},
      {"music off: a crash is heard", {false, nullptr, true, nullptr, nullptr}, Sfx::crash, true},
      {"effects off: the tune is heard", {true, nullptr, false, nullptr, nullptr}, Sfx::win_tune, true},
      {"effects off: the skid is closed", {true, nullptr, false, nullptr, nullptr}, Sfx::skid, false},
      {"effects off: a crash is closed", {true, nullptr, false, nullptr, nullptr}, Sfx::crash_rail, false},
      {"effects off: a cue has no slot", {true, nullptr, false, nullptr, nullptr}, Sfx::countdown_beep, true},
  };
  for (const Case& c : cases) {
    Rig rig;
    GameAudio audio(rig.machine, 48000, c.sources);
    const std::vector<int16_t> speaker(100, kHalf);
    std::vector<float> out;
    audio.render(0, speaker, out);
    EXPECT_FLOAT_EQ(out[50], 0.5f) << c.what << ": both slots empty";
    audio.events().push(c.sfx, true);
    audio.render(0, speaker, out);
    EXPECT_FLOAT_EQ(out[50], c.heard ? 0.5f : 0.0f) << c.what;
    audio.events().push(c.sfx, false);
    audio.render(0, speaker, out);
    EXPECT_FLOAT_EQ(out[50], 0.5f) << c.what << ": after the stop";
  }
}

// The countdown beep that the sequence player sounds shuts the speaker while it plays
// when it has a replacement, and plays on to its own end there: its start reaches the
// backend, its stop doesn't.
TEST(GameAudio, CountdownBeepThroughThePlayer) {
  Recorder fx({"countdown_beep"}, 0.25f);
  struct Case {
    const char* what;
    GameAudio::Sources sources;
    float during;
  };
  const Case cases[] = {
      {"replaced", {false, &fx, false, nullptr, &fx}, 0.25f},
      {"effects speaker", {false, nullptr, false, nullptr, nullptr}, 0.5f},
      {"effects off", {true, nullptr, false, nullptr, nullptr}, 0.0f},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.set_countdown();
    fx.log.clear();
    GameAudio audio(rig.machine, 48000, c.sources);
    const std::vector<int16_t> speaker(100, kHalf);
    std::vector<float> out;
    audio.events().push(Sfx::countdown_beep, true);
    audio.render(0, speaker, out);
    EXPECT_FLOAT_EQ(out[50], c.during) << c.what;
    audio.events().push(Sfx::countdown_beep, false);
    audio.render(0, speaker, out);
    EXPECT_FLOAT_EQ(out[50], 0.5f + (c.sources.effects != nullptr ? 0.25f : 0.0f)) << c.what << ": after the stop";
    if (c.sources.effects != nullptr) {
      EXPECT_EQ(fx.log, (std::vector<std::string>{"start countdown_beep +program", "render 100", "render 100"}));
    }
  }
}

// A game that isn't the known build: whatever the sources, its speaker is the output
// as it is, and no event (queued meanwhile) reaches a backend, then or later.
TEST(GameAudio, AnUnknownBuildIsHeardThroughItsSpeaker) {
  Recorder fx({"crash", "title_tune"}, 0.25f);
  for (const GameAudio::Sources sources : {GameAudio::Sources{false, &fx, false, nullptr, &fx},
                                           GameAudio::Sources{true, nullptr, true, nullptr, nullptr}}) {
    Rig rig;
    rig.machine.memory.write8(0x493CF, 0x82);  // the same compare, another encoding
    fx.log.clear();
    GameAudio audio(rig.machine, 48000, sources);
    std::vector<int16_t> speaker(100);
    for (size_t i = 0; i < speaker.size(); ++i) speaker[i] = static_cast<int16_t>(i * 300 - 15000);
    audio.events().push(Sfx::crash, true);
    audio.events().push(Sfx::title_tune, true);
    std::vector<float> out;
    audio.render(0, speaker, out);
    ASSERT_EQ(out.size(), speaker.size());
    for (size_t i = 0; i < speaker.size(); ++i) ASSERT_EQ(out[i], speaker[i] / 32768.0f) << i;
    EXPECT_FALSE(audio.muted());
    EXPECT_TRUE(fx.log.empty());

    rig.machine.memory.write8(0x493CF, 0x80);
    audio.render(0, speaker, out);
    EXPECT_TRUE(audio.speaker_open());
    if (sources.effects != nullptr) {
      EXPECT_EQ(fx.log, (std::vector<std::string>{"render 100"})) << "the events of the unknown build are gone";
    }
  }
}

TEST(GameAudio, SwitchingTheGameSoundOffMutes) {
  Rig rig;
  Recorder fx({"crash", "title_tune", "splash"}, 0.25f);
  GameAudio audio(rig.machine, 48000, {false, &fx, false, nullptr, &fx});
  const std::vector<int16_t> speaker(100, kHalf);
  std::vector<float> out;
  audio.render(0, speaker, out);
  fx.log.clear();
  rig.machine.memory.write8(0x49307, 0);
  audio.events().push(Sfx::splash, true);  // reaches no backend while muted
  audio.render(0, speaker, out);
  EXPECT_TRUE(audio.muted());
  EXPECT_EQ(fx.log, (std::vector<std::string>{"stop title_tune", "stop crash", "stop splash", "render 100"}));
  for (const float x : out) ASSERT_EQ(x, 0.0f);
  fx.log.clear();
  audio.render(0, speaker, out);
  EXPECT_EQ(fx.log, (std::vector<std::string>{"render 100"})) << "stopped once";
  for (const float x : out) ASSERT_EQ(x, 0.0f);
  rig.machine.memory.write8(0x49307, 1);
  audio.render(0, speaker, out);
  EXPECT_FALSE(audio.muted());
  EXPECT_FLOAT_EQ(out[10], 0.75f);
}

TEST(GameAudio, ContinuousSounds) {
  Rig rig;
  Recorder fx({"engine", "skid", "helicopter"}, 0);
  GameAudio audio(rig.machine, 48000, {false, &fx, false, nullptr, &fx});
  const std::vector<int16_t> speaker(10, 0);
  std::vector<float> out;
  rig.machine.memory.write8(0x492FE, 1);   // the engine is asked for
  rig.machine.memory.write8(0x492FC, 2);   // and the skid
  rig.word(0x49338, 0x1000);               // the engine's pitch
  audio.events().on_frame();
  audio.render(0, speaker, out);
  EXPECT_TRUE(fx.last_engine.on);
  EXPECT_NEAR(fx.last_engine.pitch_hz, 291.304f, 0.001f);
  EXPECT_EQ(fx.log.front(), "start skid");
  EXPECT_TRUE(fx.playing("skid"));
  fx.log.clear();
  audio.render(0, speaker, out);
  EXPECT_EQ(fx.log, (std::vector<std::string>{"render 10"})) << "still playing: no new start";

  // The helicopter on the engine's backend silences the engine; the skid stops.
  rig.machine.memory.write8(game::kDataBase + 0x2ACF, 1);
  rig.machine.memory.write8(0x492FC, 0);
  fx.log.clear();
  audio.render(0, speaker, out);
  EXPECT_FALSE(fx.last_engine.on);
  EXPECT_EQ(fx.log, (std::vector<std::string>{"stop skid", "start helicopter", "render 10"}));

  // Events of the continuous sounds never reach a backend themselves.
  fx.log.clear();
  audio.events().push(Sfx::engine, true);
  audio.events().push(Sfx::skid, true);
  audio.render(0, speaker, out);
  EXPECT_EQ(fx.log, (std::vector<std::string>{"render 10"}));
}

TEST(GameAudio, ProgramCache) {
  Rig rig;
  Recorder fx({"title_tune", "splash"}, 0);
  GameAudio audio(rig.machine, 48000, {false, &fx, false, nullptr, nullptr});
  const SpeakerProgram* title = audio.original(Sfx::title_tune);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->steps.size(), 1u);
  rig.word(game::kCodeBase + 0x9304, 9);
  EXPECT_EQ(audio.original(Sfx::title_tune), title);
  EXPECT_EQ(title->steps[0].ticks, 4) << "decoded once";
  EXPECT_EQ(audio.original(Sfx::splash), nullptr);
  EXPECT_EQ(audio.original(Sfx::crash), nullptr) << "a noise has pulses, no steps";

  // Asked again while the game isn't in memory yet.
  EXPECT_EQ(audio.original(Sfx::win_tune), nullptr);
  rig.word(game::kCodeBase + 0x92C4, 3);
  rig.word(game::kCodeBase + 0x92C6, 1000);
  rig.word(game::kCodeBase + 0x92C8, 0xFFFF);
  ASSERT_NE(audio.original(Sfx::win_tune), nullptr);

  // A stop reaches the backend only for a sound with a program.
  audio.events().push(Sfx::title_tune, true);
  audio.events().push(Sfx::title_tune, false);
  audio.events().push(Sfx::splash, true);
  audio.events().push(Sfx::splash, false);
  std::vector<float> out;
  audio.render(0, std::vector<int16_t>(4, 0), out);
  EXPECT_EQ(fx.log, (std::vector<std::string>{"start title_tune +program", "stop title_tune", "start splash",
                                              "render 4"}));
}

}  // namespace
}  // namespace zolta::sound
