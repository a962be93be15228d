// The sound-bank editor's start-up and loop on the media layer.
#include "sfx/run.h"

#include <SDL.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio_out.h"
#include "platform/display_loss.h"
#include "platform/gamepad.h"
#include "platform/key_chords.h"
#include "platform/pad_keys.h"
#include "platform/paced_screen.h"
#include "platform/preference_dirs.h"
#include "platform/presenter.h"
#include "platform/quit_signal.h"
#include "platform/run_ticks.h"
#include "platform/sdl_error.h"
#include "platform/xdg_paths.h"
#include "sfx/editor.h"
#include "sound/sfx_bank_file.h"

namespace zolta::sfx {
namespace {

constexpr uint64_t kSoundWaitNs = 10'000'000;  // the sound goes on in blocks of about this length

Key key_of(SDL_Keycode code) {
  switch (code) {
    case SDLK_ESCAPE: return Key::escape;
    case SDLK_TAB: return Key::tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::enter;
    case SDLK_UP: return Key::up;
    case SDLK_DOWN: return Key::down;
    case SDLK_LEFT: return Key::left;
    case SDLK_RIGHT: return Key::right;
    case SDLK_SPACE: return Key::space;
    case SDLK_o: return Key::o;
    case SDLK_s: return Key::s;
    case SDLK_c: return Key::c;
    case SDLK_v: return Key::v;
    case SDLK_r: return Key::r;
    default: return Key::other;
  }
}

// The pad's buttons as the editor's keys; Back is Esc, the way out.
constexpr PadKey kPadKeys[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, SDLK_UP},      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDLK_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDLK_LEFT},  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDLK_RIGHT},
    {SDL_CONTROLLER_BUTTON_A, SDLK_SPACE},         {SDL_CONTROLLER_BUTTON_X, SDLK_o},
    {SDL_CONTROLLER_BUTTON_B, SDLK_TAB},           {SDL_CONTROLLER_BUTTON_Y, SDLK_s},
    {SDL_CONTROLLER_BUTTON_START, SDLK_RETURN},    {SDL_CONTROLLER_BUTTON_BACK, SDLK_ESCAPE},
};

// The mouse event's field change: wheel +1 up / -1 down, right button -1, a double click +1.
int mouse_step(const SDL_Event& event) {
  if (event.type == SDL_MOUSEWHEEL) return event.wheel.y > 0 ? 1 : -1;
  if (event.button.button == SDL_BUTTON_RIGHT) return -1;
  return event.button.clicks >= 2 ? 1 : 0;
}

// The preference folder "config", or empty when the system gives none: the editor then
// keeps the bank in the current folder and reads no settings.
std::filesystem::path config_folder() {
  try {
    return settings_dir();
  } catch (const std::exception& e) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s The bank is %s in the current folder.", e.what(),
                sound::kSfxBankFileName);
    return {};
  }
}

}  // namespace

int run(int argc, char** argv) {
  std::optional<std::filesystem::path> bank_arg;
  for (int i = 1; i < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--bank" && i + 1 < argc && argv[i + 1][0] != '\0') {
      bank_arg = std::filesystem::u8path(argv[i + 1]);
      continue;
    }
    // A request for the usage is answered on standard output, as zolta2026 answers it.
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << "\n";
      return 0;
    }
    if (arg == "--bank") std::cerr << "Missing or invalid value for: --bank\n";
    else std::cerr << "Unknown option: " << arg << "\n";
    std::cerr << kUsage << "\n";
    return 2;
  }

  use_whole_xdg_paths();
  catch_quit_signals();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) throw_sdl_error("SDL_Init");
  const QuitSignalEvents quit_events;
  keep_on_display_loss();
  const std::filesystem::path settings_folder = config_folder();
  const std::filesystem::path bank_path =
      bank_arg ? *bank_arg : settings_folder / sound::kSfxBankFileName;

  Presenter presenter(kTitle, kMinimumWindowWidth, kMinimumWindowHeight);
  Gamepad gamepad;
  Editor editor(bank_path, make_entries());

  const std::string message = collect_originals(settings_folder, editor.entries);
  if (quit_signalled()) return 0;  // asked during the boot: nothing is edited yet
  // A bank that couldn't be taken whole keeps the status line: the player named it, or
  // it is the one the game plays; the start-up's word goes to the log either way.
  const bool bank_whole = editor.load();
  if (!message.empty()) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", message.c_str());
    if (bank_whole) editor.status = message;
  }
  // Changes kept at the last quit come before the start-up's word, which the log has.
  if (std::string kept = editor.kept_note(); bank_whole && !kept.empty()) editor.status = std::move(kept);
  // Edits the player hasn't saved outlive a display that goes away.
  const KeepOnDisplayLoss keep([&editor] {
    if (editor.changed()) editor.keep_unsaved();
  });

  std::unique_ptr<AudioOut> audio;
  try {
    audio = std::make_unique<AudioOut>(kPreviewRate);
  } catch (const std::exception& e) {
    editor.status = std::string("No sound output: ") + e.what();
  }

  FramePacer pacer(display_refresh_ns(presenter.window.get()));
  const FrameTally tally("Sound editor", pacer);
  uint64_t last_ns = ticks_ns();
  bool quiet = true;  // nothing plays, and the last block was silent
  int16_t level = 0;  // where the last block of sound ended
  for (bool quit = false; !quit;) {
    // While a sound plays the loop goes on in blocks of kSoundWaitNs; a quiet editor waits
    // for the player alone.
    const uint64_t most_ns = quiet ? FramePacer::kNever : kSoundWaitNs;
    SDL_Event event;
    for (bool first = true; !quit && paced_event(pacer, presenter, event, most_ns, first); first = false) {
      // F11 and Alt+Enter switch full screen (Alt+Enter never goes to the settings); Alt+Q
      // asks to quit as the close button does.
      if (const ProgramKey chord = event.type == SDL_KEYDOWN ? take_program_key(event, presenter) : ProgramKey::none;
          chord != ProgramKey::none) {
        if (chord == ProgramKey::fullscreen) {
          editor.quit_armed = false;
          editor.save_armed = false;
        }
        continue;
      }
      // A modifier pressed alone is no key: Alt on its way to a second Alt+Q leaves the
      // question armed.
      if (event.type == SDL_KEYDOWN && event.key.keysym.sym >= SDLK_LCTRL && event.key.keysym.sym <= SDLK_RGUI) continue;
      std::vector<uint8_t> ignored;
      gamepad.handle_event(event, ignored);
      if (const std::optional<SDL_KeyboardEvent> key = pad_key_press(gamepad, event, kPadKeys)) {
        event.key = *key;
      }
      if (event.type == SDL_QUIT && quit_signalled()) {
        // A logout asks once and ends the program soon after: nothing waits on a question.
        if (editor.changed()) editor.keep_unsaved();
        quit = true;
      } else if (event.type == SDL_QUIT) {  // the close button or Alt+Q
        quit = editor.quit_request() == KeyResult::quit;
      } else if (event.type == SDL_KEYDOWN) {
        const SDL_Keycode code = event.key.keysym.sym;
        const Uint16 mod = event.key.keysym.mod;
        const bool shift = (mod & KMOD_SHIFT) != 0;
        const bool ctrl = (mod & KMOD_CTRL) != 0;
        quit = editor.key(key_of(code), event.key.repeat != 0, shift, ctrl) == KeyResult::quit;
      } else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEWHEEL) {
        int mx = 0, my = 0, fx = 0, fy = 0;
        SDL_GetMouseState(&mx, &my);
        if (presenter.window_to_frame(static_cast<float>(mx), static_cast<float>(my), fx, fy)) {
          editor.click(fx, fy, mouse_step(event));
        }
      }
    }
    if (quit) break;

    const uint64_t now_ns = ticks_ns();
    if (quiet) last_ns = now_ns;  // the silence it rested through isn't played late
    const std::vector<int16_t> block = editor.audio(static_cast<double>(now_ns - last_ns) / 1e9);
    last_ns = now_ns;
    if (audio && !block.empty()) audio->push(block);
    const bool was_quiet = quiet;
    quiet = !editor.playing() && !sounding(block, level);
    pacer.looking = !quiet;  // what plays may show on the screen
    if (quiet != was_quiet) pacer.changed();

    show_when_due(pacer, presenter, editor.canvas, [&presenter, &editor, &gamepad](Canvas&) {
      int w = 0, h = 0;
      presenter.output_size(w, h);
      editor.pad_connected = gamepad.connected();
      editor.draw(w, h);
    });
  }
  audio.reset();
  return 0;
}

}  // namespace zolta::sfx
