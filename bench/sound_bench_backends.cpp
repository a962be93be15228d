// The effect backends' speed as a multiple of real time: AdLib with the engine and all
// eight effect channels busy (aim 50x), the Macintosh backend with eight voices and
// the engine (aim 200x).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/adlib_backend.h"
#include "sound/mac_backend.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000;
constexpr int kBlock = 800;

// Works for any backend with a render(float*, int). 20 s gives 20 * 48000 / 800 = 1200 blocks. The
// result is worked out from the blocks really rendered, so a length that isn't a whole number of
// blocks doesn't distort it.
template <class Backend>
double real_time_multiple(Backend& backend, double audio_s) {
  std::vector<float> out(kBlock);
  const int blocks = static_cast<int>(audio_s * kRate / kBlock);
  const auto t0 = Clock::now();
  for (int b = 0; b < blocks; ++b) backend.render(out.data(), kBlock);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return static_cast<double>(blocks) * kBlock / kRate / seconds;
}

}  // namespace

// Each backend lives in a block of its own, so the first is gone before the second is built and
// timed.
void bench_backends() {
  using zolta::sound::SfxBackend;
  {
    zolta::sound::AdlibBackend adlib(kRate);
    adlib.engine(SfxBackend::Engine{true, 120.0f, 3000.0f, false, 0});
    // Eight long sounds: the bank's sweeps and fixed notes, and looping programs.
    const zolta::sound::SpeakerProgram program{{{3, 600}, {3, 0}, {3, 900}}, 0};
    const char* names[] = {"skid", "siren", "horn", "helicopter", "crash", "crash_car", "crash_rail", "splash"};
    zolta::sound::SfxBank bank = zolta::sound::SfxBank::defaults();
    for (const char* name : names) {
      // The voice is copied, changed and put back under its name. The changed bank goes to the
      // backend before the first start, so the sounds start from these entries.
      zolta::sound::SfxVoice v = bank.sound(name);
      v.time_ms = 0;
      bank.sounds[name] = v;
    }
    adlib.sfx.set_bank(bank);
    for (const char* name : names) adlib.start(name, &program);
    const double multiple = real_time_multiple(adlib, 20.0);
    // Counted after the 20 s have been rendered, so the figure shows how many effect channels were
    // still active at the end, not how many were started.
    int busy = 0;
    for (int ch = 1; ch <= 8; ++ch) busy += adlib.sfx.voice(ch).active ? 1 : 0;
    std::printf("AdlibBackend, the engine and %d busy channels: %.0f x real time\n", busy, multiple);
  }
  {
    std::vector<zolta::assets::MacSound> sounds;
    for (const char* name : {"crash", "skid", "horn", "siren", "thud", "kill", "quib", "splash", "engine"}) {
      zolta::assets::MacSound s;
      s.name = name;
      // A made-up sine, so no sound files are needed. 0.3 radians per sample is a period of about
      // 21 samples, and the peak of 12000 fits 16 bits. The loop from 100 to 19000 lies inside the
      // 20000 samples.
      for (int i = 0; i < 20000; ++i) s.samples.push_back(static_cast<int16_t>(12000 * std::sin(i * 0.3)));
      s.loop_start = 100;
      s.loop_end = 19000;
      sounds.push_back(std::move(s));
    }
    zolta::sound::MacBackend mac(std::move(sounds), kRate);
    mac.engine(SfxBackend::Engine{true, 0.0f, 3000.0f, false, 0});
    // Ten names are offered for eight places: names the backend doesn't cover are passed over, and
    // the starts stop at eight.
    int started = 0;
    for (const char* name : {"crash", "crash_car", "crash_rail", "skid", "horn", "siren", "thud", "hit_pedestrian",
                             "pulled_over", "splash"}) {
      if (started < 8 && mac.covers(name)) {
        mac.start(name, nullptr);
        ++started;
      }
    }
    // Restarted as they end, so eight voices play throughout.
    std::vector<float> out(kBlock);
    const int blocks = 20 * kRate / kBlock;
    std::vector<std::string> names;
    // The names are copied out first, because the loop below starts sounds again and must not walk
    // the backend's own voice list while doing so.
    for (const auto& v : mac.voices()) names.push_back(v.name);
    const auto t0 = Clock::now();
    for (int b = 0; b < blocks; ++b) {
      mac.render(out.data(), kBlock);
      for (const std::string& name : names) {
        // Checked once per block, so a sound that ends inside a block is started again for the
        // next one. These checks and restarts are part of the measured time.
        if (!mac.playing(name)) mac.start(name, nullptr);
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("MacBackend, %zu voices and the engine: %.0f x real time\n", names.size(),
                static_cast<double>(blocks) * kBlock / kRate / seconds);
  }
}
