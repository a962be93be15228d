#include "app/race_loop.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>

#include "app/artwork.h"
#include "platform/audio_out.h"
#include "platform/canvas.h"
#include "app/driving_aids.h"
#include "app/enhanced_extras.h"
#include "app/enhanced_view.h"
#include "app/game_sound.h"
#include "platform/frame_pacer.h"
#include "platform/gamepad.h"
#include "platform/key_labels.h"
#include "app/options.h"
#include "app/player_markers.h"
#include "platform/presenter.h"
#include "app/race_loop_input.h"
#include "app/race_loop_picture.h"
#include "platform/run_ticks.h"
#include "app/test_script.h"
#include "app/two_player_link.h"
#include "platform/wav_writer.h"
#include "assets/paths.h"
#include "game/smooth_renderer.h"
#include "host/machine.h"
#include "ui/invite_question.h"
#include "ui/key_sheet.h"
#include "ui/race_notice.h"
#include "ui/online/invite_forwarding.h"
#include "ui/online/online_setup.h"

namespace zolta {
namespace {

constexpr uint64_t kMaxPassNs = 250'000'000;  // a longer stall is lost to the game
constexpr uint64_t kQuietPassNs = 100'000'000;  // hidden and silent, or held
constexpr size_t kDataSegmentLinear = 0x224A0;

class RaceLoop {
 public:
  RaceLoop(Presenter& presenter, host::Machine& machine, AudioOut* audio, Gamepad& gamepad,
           game::SmoothRenderer* smooth, EnhancedView* view, GameSound* sound, const Options& options,
           TwoPlayerLink* link, WavWriter* wav, std::vector<std::string> invite_args)
      : presenter_(presenter),
        machine_(machine),
        audio_(audio),
        gamepad_(gamepad),
        smooth_(smooth),
        view_(view),
        sound_(sound),
        link_(link),
        wav_(wav),
        script_(options),
        invite_args_(std::move(invite_args)) {}

  void run() {
    input_.tab_for_markers = markers != nullptr;
    loop_start_ns_ = ticks_ns();
    plain_.width = 640;
    plain_.height = 200;
    plain_.pixels.assign(640 * 200, 0);
    plain_.palette = kEgaPalette;
    last_tick_ns_ = ticks_ns();
    pacer_.set_refresh_ns(display_refresh_ns(presenter_.window.get()));
    while (pass()) rest();
  }

  DrivingAids* aids = nullptr;
  Artwork* artwork = nullptr;
  PlayerMarkers* markers = nullptr;

  void log_statistics() const {
    const uint64_t elapsed_ns = ticks_ns() - loop_start_ns_;
    if (display_frames_ == 0 || elapsed_ns == 0) return;
    SDL_Log("Display: %llu frames, %.1f fps%s", static_cast<unsigned long long>(display_frames_),
            static_cast<double>(display_frames_) / (static_cast<double>(elapsed_ns) / 1e9),
            passes_text(pacer_).c_str());
  }

 private:
  // One pass; false when the race is over.
  bool pass() {
    const uint64_t clock_ns = machine_.emulated_ns() + script_offset_ns_;
    script_.push_presses(clock_ns, presenter_.window.get());
    if (!handle_events()) return false;
    feed_mouse_and_joystick();
    script_.send_keys(clock_ns, machine_);
    script_.write_pokes(clock_ns, machine_.memory);
    if (script_.quit_due(clock_ns)) {
      // A screenshot due at the quit time is still taken, from one more picture.
      script_.take_shots(clock_ns, presenter_.screenshot);
      if (!presenter_.screenshot.empty()) picture();
      return false;
    }
    script_.take_shots(clock_ns, presenter_.screenshot);

    const uint64_t now_ns = ticks_ns();
    const uint64_t waited_ns = std::min(now_ns - last_tick_ns_, kMaxPassNs);
    const uint64_t dt_ns = script_.pass_ns(clock_ns, waited_ns, !presenter_.screenshot.empty());
    const uint64_t start_ns = machine_.emulated_ns();
    if (held()) script_offset_ns_ += dt_ns;
    else machine_.run_for(dt_ns);
    if (!machine_.fatal.empty()) throw std::runtime_error("ZOLTA.EXE stopped: " + machine_.fatal);
    if (machine_.dos.exited) return false;

    sound(start_ns, now_ns);
    if (view_ != nullptr) extraction_step(*view_, machine_);
    if (aids != nullptr) lanes_step(*aids, machine_, view_);
    if (link_ != nullptr) link_->update(machine_, aids);
    if (link_ != nullptr && markers != nullptr && markers->other_name.empty()) markers->other_name = link_->other_name();
    last_tick_ns_ = now_ns - (waited_ns - dt_ns);  // what a scripted moment cut off comes next pass
    take_invite();
    // The race moves all the time: a picture every refresh while the window shows, none
    // while it is hidden (a screenshot asked for is taken when it shows again). Held under
    // the key sheet it changes only by the player's events.
    if (!held()) pacer_.changed();
    const uint64_t picture_ns = ticks_ns();
    if (pacer_.due(picture_ns, presenter_.visible()) || (!presenter_.screenshot.empty() && presenter_.visible())) {
      picture();
      pacer_.drew(picture_ns);
    }
    return true;
  }

  // Until the next picture is due, or an event comes. While the window is hidden the
  // game, its sound and the link go on in real time: a pass a refresh while sound plays
  // or a second player races (as while it shows), else every kQuietPassNs. Nothing goes
  // on while the game is held.
  void rest() {
    const bool visible = presenter_.visible();
    uint64_t most_ns = visible ? pacer_.refresh_ns() : kQuietPassNs;
    if (!visible && (sounding_ || link_ != nullptr)) most_ns = pacer_.refresh_ns();
    if (held()) most_ns = kQuietPassNs;
    wait_for_event(pacer_.wait_ns(ticks_ns(), visible, most_ns));
    pacer_.passed(ticks_ns(), presenter_.visible());
  }

  // An invite that a second launch handed over: the race asks, in its own window, whether
  // to leave for it (a newer invite takes the place of one still asked about). The answer
  // comes with the window's events.
  void take_invite() {
    std::optional<std::string> invite = ui::take_forwarded_invite();
    if (!invite) return;
    ui::answer_forwarded_invite(true);
    SDL_Log("Invite: %s; asking whether to leave this race for it", ui::masked_invite(*invite).c_str());
    if (!invite_) {
      question_.open();
      input_.key_sheet_shown = false;
    }
    invite_ = std::move(invite);
    // A minimised race is brought back first: the question is in its window.
    SDL_Window* window = presenter_.window.get();
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0) SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
    pacer_.changed();
    event_since_shown_ = true;
  }

  // The player's answer to the invite question: false when a new copy took the invite
  // over and this race ends.
  bool answer_invite(ui::InviteQuestion::Answer answer) {
    if (answer == ui::InviteQuestion::Answer::none || !invite_) return true;
    const std::string invite = *std::exchange(invite_, std::nullopt);
    presenter_.overlay_shown = false;
    pacer_.changed();
    event_since_shown_ = true;
    last_tick_ns_ = ticks_ns();  // the time of the question is not made up for
    if (answer == ui::InviteQuestion::Answer::keep) {
      SDL_Log("Invite: kept playing");
      return true;
    }
    SDL_Log("Invite: leaving this race to join it");
    return !ui::leave_for_invite(invite, invite_args_);
  }

  // An event while the invite question shows, with the answer it gave; true when it was
  // the question's alone (see invite_question_event). A click answers on the button it
  // went down on; the release of a mouse button also reaches the game, which may have
  // seen it go down before the question came.
  bool ask(const SDL_Event& event, ui::InviteQuestion::Answer& answer) {
    if (event.type == SDL_MOUSEMOTION) return true;  // the game's mouse stands still meanwhile
    if (event.type != SDL_MOUSEBUTTONDOWN && event.type != SDL_MOUSEBUTTONUP) {
      return invite_question_event(question_, event, input_, answer);
    }
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    if (event.button.button != SDL_BUTTON_LEFT) return down;
    int x = -1;
    int y = -1;
    presenter_.window_to_overlay(static_cast<float>(event.button.x), static_cast<float>(event.button.y), x, y);
    // (The click that only focused the window never comes: the presenter drops it.)
    answer = question_.press(x, y, down);
    return down;
  }

  // The game is held under the key sheet and the invite question, unless a second player
  // races on.
  bool held() const { return link_ == nullptr && (input_.key_sheet_shown || invite_); }

  bool handle_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      pacer_.changed();
      event_since_shown_ = true;
      follow_display(pacer_, event);
      log_shown_or_hidden(event, pictures_);
      if (invite_) {
        ui::InviteQuestion::Answer answer = ui::InviteQuestion::Answer::none;
        const bool asked = ask(event, answer);
        if (!answer_invite(answer)) return false;
        if (asked) continue;
      }
      const RaceInput::Actions actions = input_.handle(event, gamepad_);
      if (actions.quit) return false;
      if (actions.push_quit) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
      if (actions.toggle_fullscreen) presenter_.toggle_fullscreen();
      if (actions.sheet_closed) presenter_.overlay_shown = false;
      if (actions.mouse_buttons) machine_.bios.mouse_buttons(input_.mouse_buttons);
      if (actions.toggle_markers && markers != nullptr) markers->toggle(ticks_ns());
      for (const uint8_t code : input_.key_bytes) machine_.key(code);
    }
    return true;
  }

  void feed_mouse_and_joystick() {
    int dx = 0;
    int dy = 0;
    if (input_.take_mouse_motion(dx, dy)) machine_.bios.mouse_motion(dx, dy);
    const Gamepad::Joystick stick = gamepad_.joystick();
    machine_.joystick_axes(stick.x, stick.y);
    machine_.joystick_buttons = stick.buttons;
  }

  // The speaker's samples of the time just run (from emulated start_ns), mixed with
  // the game sound when there is one.
  void sound(uint64_t start_ns, uint64_t now_ns) {
    samples_.clear();
    machine_.take_audio(samples_);
    if (sound_ != nullptr) sound_->play(start_ns, now_ns, samples_);
    if (!samples_.empty()) sounding_ = sounding(samples_, sound_level_);
    if (wav_ != nullptr) wav_->append(samples_);
    if (audio_ != nullptr) audio_->push(samples_);
  }

  void picture() {
    ++pictures_;
    // The Enhanced view's layered picture once the city is extracted, else the plain one.
    // The markers are added to the scenes that each picture builds.
    const bool layered = view_ != nullptr && smooth_ != nullptr &&
                         build_layered_picture(*view_, *smooth_, presenter_, machine_.emulated_ns(), markers == nullptr);
    if (layered) apply_backdrop(*view_, machine_.ega);
    if (layered && markers != nullptr) layered_markers(*markers, *view_, presenter_, ticks_ns());
    if (!layered) {
      const bool replayed = render_frame();
      copy_frame(frame_, plain_);
      if (markers != nullptr) {
        const uint8_t* replayed_ds = replayed ? smooth_->scratch_memory().data.data() + kDataSegmentLinear : nullptr;
        draw_plain_markers(*markers, replayed_ds, machine_.emulated_ns(), plain_, ticks_ns());
      }
    }
    Framebuffer& target = layered ? view_->front_frame : plain_;

    const host::Bios::Mouse& mouse = machine_.bios.mouse;
    const bool pointer = machine_.bios.options.mouse && mouse.cursor_level >= 0 && (layered || frame_.width > 0);
    if (pointer) draw_pointer(target, mouse.mouse_x * target.width / 640, mouse.mouse_y);
    presenter_.show_system_cursor(!pointer);

    const bool overlay_changed = overlay();
    // The picture often stands still (the game's menus, a pause, a race where nothing
    // moves): the same picture, or the other version's art composed from it, with the
    // same scenes under the same overlay is shown again only when an event or a
    // screenshot asks.
    const bool still = layered ? view_->scene_kept && shown_.same(ShownPicture::Kind::layered, view_->back_frame,
                                                                  &view_->front_frame)
                               : shown_.same(ShownPicture::Kind::plain, plain_);
    if (still && !overlay_changed && !event_since_shown_ && presenter_.screenshot.empty()) return;
    const bool composed = artwork != nullptr && compose_art(*artwork, target);
    const bool plain =
        !layered && !composed && (view_ == nullptr || !present_menu_car(*view_, presenter_, machine_, plain_));
    if (layered) {
      present_layered_picture(*view_, presenter_, composed ? &artwork->composite : nullptr);
    } else if (composed) {
      presenter_.present(artwork->composite);
    } else if (plain) {
      presenter_.present(plain_);
    }
    if (layered) {
      shown_.shown(ShownPicture::Kind::layered, view_->back_frame, &view_->front_frame);
    } else {
      shown_.shown(plain || composed ? ShownPicture::Kind::plain : ShownPicture::Kind::none, plain_);
    }
    event_since_shown_ = false;
    ++display_frames_;
  }

  // The key sheet and the link's notice over the picture. The notice alone is drawn
  // again only when it or the output's size changes. True when the overlay changed.
  bool overlay() {
    const LinkNotice notice = link_ != nullptr ? link_->notice() : LinkNotice{};
    int w = 0;
    int h = 0;
    presenter_.output_size(w, h);
    if (invite_ || input_.key_sheet_shown) {
      if (invite_) {
        question_.draw(overlay_canvas_, w, h, held());
      } else {
        // The race takes keys by position: the sheet names them as the layout labels them,
        // asked once each time it opens.
        if (!sheet_keys_) {
          SDL_Window* window = presenter_.window.get();
          sheet_keys_ = ui::key_sheet_keys([window](std::string_view legend) {
            return key_label(window, SDL_GetScancodeFromName(std::string(legend).c_str()));
          });
        }
        ui::draw_key_sheet(overlay_canvas_, w, h, held(), !notice.headline.empty(), &*sheet_keys_,
                           gamepad_.connected());
      }
      if (!notice.headline.empty()) {
        ui::draw_race_notice(overlay_canvas_, ui::race_notice_top(overlay_canvas_, w, h, !invite_), notice.headline,
                             notice.detail);
      }
      presenter_.show_overlay(overlay_canvas_, true);
      notice_shown_.reset();
      return true;
    }
    sheet_keys_.reset();
    if (notice.headline.empty()) {
      const bool had = notice_shown_.has_value();
      if (had) presenter_.overlay_shown = false;
      notice_shown_.reset();
      return had;
    }
    if (notice_shown_ == notice && presenter_.overlay_shown && notice_size_ == std::pair(w, h)) return false;
    ui::start_race_overlay(overlay_canvas_, w, h);
    ui::draw_race_notice(overlay_canvas_, ui::race_notice_top(overlay_canvas_, w, h, false), notice.headline,
                         notice.detail);
    presenter_.show_overlay(overlay_canvas_, false);
    notice_shown_ = notice;
    notice_size_ = {w, h};
    return true;
  }

  // The in-between frame when the smooth renderer can make one (true), else the game's own.
  bool render_frame() {
    if (smooth_ != nullptr) {
      if (smooth_->render(machine_.emulated_ns(), frame_)) return true;
      if (smooth_->disabled() && !smooth_off_logged_) {
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Smooth frames: off for this run: %s",
                    smooth_->disabled_reason().c_str());
        smooth_off_logged_ = true;
      }
    }
    machine_.ega.render(frame_);
    return false;
  }

  Presenter& presenter_;
  host::Machine& machine_;
  AudioOut* audio_;
  Gamepad& gamepad_;
  game::SmoothRenderer* smooth_;
  EnhancedView* view_;
  bool smooth_off_logged_ = false;
  GameSound* sound_;
  TwoPlayerLink* link_;
  WavWriter* wav_;
  TestScript script_;
  std::vector<std::string> invite_args_;  // for the copy started to join an invite
  std::optional<std::string> invite_;     // the invite asked about, while the question shows
  ui::InviteQuestion question_;
  RaceInput input_;

  uint64_t loop_start_ns_ = 0;
  uint64_t last_tick_ns_ = 0;
  uint64_t script_offset_ns_ = 0;
  Framebuffer plain_;
  ShownPicture shown_;             // the picture as last shown
  bool event_since_shown_ = true;  // an event came since a picture was last shown
  host::Ega::Frame frame_;
  Canvas overlay_canvas_;                  // the key sheet and the notice
  std::optional<ui::KeySheetKeys> sheet_keys_;  // the sheet's keys as the layout labels them, while it shows
  std::optional<LinkNotice> notice_shown_;  // the notice alone in the overlay
  std::pair<int, int> notice_size_;
  std::vector<int16_t> samples_;
  bool sounding_ = false;     // the last pass's samples held sound
  int16_t sound_level_ = 0;   // where they ended
  uint64_t display_frames_ = 0;
  FramePacer pacer_;
  uint64_t pictures_ = 0;  // made, whether shown or not
};

}  // namespace

void main_loop(Presenter& presenter, host::Machine& machine, AudioOut* audio, Gamepad& gamepad,
               game::SmoothRenderer* smooth, EnhancedView* view,
               GameSound* sound, Artwork* artwork,
               DrivingAids* aids, const Options& options, TwoPlayerLink* link,
               PlayerMarkers* markers, std::vector<std::string> invite_args) {
  std::optional<WavWriter> wav;
  if (options.wav) wav.emplace(path_from_utf8(*options.wav));
  RaceLoop loop(presenter, machine, audio, gamepad, smooth, view, sound, options, link, wav ? &*wav : nullptr,
                std::move(invite_args));
  loop.aids = aids;
  loop.artwork = artwork;
  loop.markers = markers;
  try {
    loop.run();
  } catch (...) {
    loop.log_statistics();
    throw;  // the recording's header is written as it closes
  }
  loop.log_statistics();
  if (wav) wav->finish();
}

}  // namespace zolta
