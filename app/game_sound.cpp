/*
 * Chooses the backends that sound the race's effects and music, and runs the mix for the race
 * loop. make_game_sound logs the choice, builds the backends the settings ask for and hands them
 * to a GameSound, which owns them and gives its mixer plain pointers to them. In play the
 * speaker's samples go in, are mixed as floats and come back soft-clipped in the same vector. The
 * AdLib bank is read at construction, and again when a throttled look at its file finds another
 * time.
 */
#include "app/game_sound.h"

#include <string>

#include <SDL.h>

#include "app/pc98_music.h"
#include "app/race_loop_sound.h"
#include "assets/game_versions.h"
#include "assets/mac_sound.h"
#include "assets/paths.h"
#include "assets/printable.h"
#include "game/driving.h"
#include "sound/mac_backend.h"
#include "sound/sfx_bank_file.h"

namespace zolta {
namespace {

constexpr int kMixRate = 48000;
constexpr size_t kLoggedProblems = 10;  // a file of junk logs these and a count
// Indexed by the settings' values, so the order must match the numbers that sound_sources tests: 2
// is AdLib, 3 is Macintosh.
constexpr const char* kEffectsWords[] = {"off", "PC speaker", "AdLib", "Macintosh"};
constexpr const char* kMusicWords[] = {"off", "original", "PC-98 FM"};

// A value outside the table gives "?" instead of a read past its end; count must not exceed the
// array's length.
const char* word(const char* const* words, int count, int32_t value) {
  return value >= 0 && value < count ? words[value] : "?";
}

}  // namespace

sound::GameAudio::Sources sound_sources(int32_t effects, int32_t music, sound::SfxBackend* adlib,
                                        sound::SfxBackend* mac, sound::SfxBackend* pc98) {
  sound::GameAudio::Sources s;
  // An effects value of 1 sets neither effects_off nor a backend: the PC speaker's own effects
  // stay.
  s.effects_off = effects == 0;
  if (effects == 2) s.effects = adlib;
  if (effects == 3) s.effects = mac != nullptr ? mac : adlib;
  s.music_off = music == 0;
  s.music = music == 2 ? pc98 : nullptr;
  s.fallback = adlib;
  return s;
}

GameSound::GameSound(host::Machine& machine, const Settings& settings, std::unique_ptr<sound::SfxBackend> mac_backend,
                     std::unique_ptr<sound::SfxBackend> pc98_backend, std::filesystem::path bank)
    : adlib(kMixRate), mac(std::move(mac_backend)), pc98(std::move(pc98_backend)), bank_path(std::move(bank)) {
  // The pointers come from the members, since the parameters have been moved from. The backends
  // are declared before audio, so the mixer that uses them is destroyed first.
  const sound::GameAudio::Sources sources = sound_sources(settings.effects, settings.music, &adlib, mac.get(), pc98.get());
  audio = std::make_unique<sound::GameAudio>(machine, kMixRate, sources);
  load_bank();
}

void GameSound::load_bank() {
  std::error_code ec;
  // Taken before the contents are read: a save landing in between leaves the older time here, and
  // a later check loads the file again.
  bank_time = std::filesystem::last_write_time(bank_path, ec);
  if (ec) bank_time = std::filesystem::file_time_type::min();  // a later successful check reloads
  std::string error;
  std::vector<sound::SfxBank::Problem> problems;
  std::optional<sound::SfxBank> loaded = sound::load_sfx_bank(bank_path, error, &problems);
  const std::string path = shown_path(bank_path);
  if (!loaded) {
    // Runs on a failed reload too, so a file that became unreadable brings back the built-in
    // sounds, not the last good bank.
    adlib.sfx.set_bank(sound::SfxBank::defaults());
    if (!error.empty()) {  // no file at all is the usual case and says nothing
      SDL_LogWarn(SDL_LOG_CATEGORY_AUDIO, "AdLib sound bank %s couldn't be read (%s): the built-in sounds play",
                  path.c_str(), error.c_str());
    }
    return;
  }
  adlib.sfx.set_bank(*loaded);
  SDL_Log("AdLib sound bank: %s", path.c_str());
  for (size_t i = 0; i < problems.size() && i < kLoggedProblems; ++i) {
    SDL_LogWarn(SDL_LOG_CATEGORY_AUDIO, "AdLib sound bank, line %d: %s", problems[i].line, problems[i].text.c_str());
  }
  if (problems.size() > kLoggedProblems) {
    SDL_LogWarn(SDL_LOG_CATEGORY_AUDIO, "AdLib sound bank, %zu more lines not understood",
                problems.size() - kLoggedProblems);
  }
}

void GameSound::check_bank(uint64_t now_ns) {
  if (now_ns < next_check_ns) return;
  next_check_ns = now_ns + kBankCheckNs;
  std::error_code ec;
  // A missing file sets ec and changes nothing, so deleting it leaves the current bank in use. Any
  // different time counts as a change, even an older one.
  const std::filesystem::file_time_type t = std::filesystem::last_write_time(bank_path, ec);
  if (!ec && t != bank_time) load_bank();
}

void GameSound::play(uint64_t start_ns, uint64_t now_ns, std::vector<int16_t>& samples) {
  check_bank(now_ns);
  audio->render(start_ns, samples, mix);
  soft_clip(mix, samples);
}

std::unique_ptr<sound::SfxBackend> mac_sound(const GameVersions& versions) {
  if (!versions.mac) {
    SDL_LogWarn(SDL_LOG_CATEGORY_AUDIO, "Mac sound: the Mac version isn't in the game folder");
    return nullptr;
  }
  const assets::MacFiles files = open_mac(versions);
  // Stays empty both when the fork isn't found and when nothing is decoded from it, so the one
  // test below covers both.
  std::vector<assets::MacSound> sounds;
  if (const std::optional<assets::ResourceFork> fork = assets::find_zolta_data(files)) {
    sounds = assets::decode_mac_sounds(*fork, nullptr);
  }
  const std::string where = shown_path(*versions.mac);
  if (sounds.empty()) {
    SDL_LogWarn(SDL_LOG_CATEGORY_AUDIO, "Mac sound: ZOLTA!.Data's sounds not found in %s", where.c_str());
    for (const std::string& note : files.notes) {
      SDL_LogWarn(SDL_LOG_CATEGORY_AUDIO, "  %s", shown_text(note, kNoteBytes).c_str());  // names from images
    }
    return nullptr;
  }
  SDL_LogInfo(SDL_LOG_CATEGORY_AUDIO, "Mac sound: %u sounds from %s", static_cast<unsigned>(sounds.size()),
              where.c_str());
  return std::make_unique<sound::MacBackend>(std::move(sounds), kMixRate);
}

std::unique_ptr<GameSound> make_game_sound(host::Machine& machine, const Settings& settings, bool audio_open,
                                           const std::filesystem::path& bank_path, const GameVersions& versions) {
  const bool sound = settings.effects != 0 || settings.music != 0;
  SDL_Log("Sound effects: %s; music: %s%s", word(kEffectsWords, 4, settings.effects),
          word(kMusicWords, 3, settings.music), sound && !audio_open ? " (not played)" : "");
  // Both off or both original need no mixer; a pair such as effects 0 with music 1 still does.
  if (!sound || (settings.effects == 1 && settings.music == 1)) return nullptr;
  std::unique_ptr<sound::SfxBackend> mac = settings.effects == 3 ? mac_sound(versions) : nullptr;
  std::unique_ptr<sound::SfxBackend> pc98 = settings.music == 2 ? pc98_music(versions, machine) : nullptr;
  return std::make_unique<GameSound>(machine, settings, std::move(mac), std::move(pc98), bank_path);
}

void connect_driving_aids(GameSound& sound, game::Driving& driving) {
  // Each callback keeps a reference to an object it doesn't own: on_landing to the mixer's events,
  // thud_override to the driving aids. Neither may be called once that object is gone.
  game::SoundEvents& events = sound.audio->events();
  driving.on_landing = [&events](float) { events.report(game::Sfx::thud); };
  events.thud_override = [&driving] { return driving.airborne || driving.landed; };
}

}  // namespace zolta
