// The object editor's input: window close, prompts and typing, the key table, pointer
// presses, drags, box picks, view turning and sliding, and the wheel.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/gamepad.h"
#include "platform/key_chords.h"
#include "platform/pad_keys.h"
#include "platform/presenter.h"
#include "platform/quit_signal.h"
#include "ui/clean_name.h"
#include "ui/object_editor/editor.h"
#include "ui/pack_files.h"
#include "ui/prompt_pad.h"

namespace zolta::ui {
namespace {

// The KMOD masks cover the left and the right key, so either side counts.
bool shift_of(uint16_t mod) { return (mod & KMOD_SHIFT) != 0; }
bool ctrl_of(uint16_t mod) { return (mod & KMOD_CTRL) != 0; }
bool alt_of(uint16_t mod) { return (mod & KMOD_ALT) != 0; }

// The shortcuts that are characters layouts put on different keys: matched on what the
// key typed (";" is Shift+comma on a German keyboard, "." Shift+semicolon on a French one).
constexpr std::string_view kTypedShortcuts = "[]+=-,.;'";

// The pad's buttons as keys while editing: the view, the zoom and the objects, and Back
// as Esc, the way out.
constexpr PadKey kEditingPad[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDLK_COMMA},       {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDLK_PERIOD},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, SDLK_SEMICOLON},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDLK_QUOTE},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDLK_LEFTBRACKET}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDLK_RIGHTBRACKET},
    {SDL_CONTROLLER_BUTTON_A, SDLK_PLUS},                {SDL_CONTROLLER_BUTTON_B, SDLK_MINUS},
    {SDL_CONTROLLER_BUTTON_X, SDLK_HOME},                {SDL_CONTROLLER_BUTTON_Y, SDLK_F1},
    {SDL_CONTROLLER_BUTTON_BACK, SDLK_ESCAPE},
};

// The item is an int so that the hover value -1 can be asked for: it equals no uint16_t in the
// list.
bool contains(const std::vector<uint16_t>& list, int item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// A returned name ends the editor's loop in run(); nullopt lets it go on to the next event.
std::optional<std::string> Editor::handle(const SDL_Event& e) {
  // Alt+Q, F11 and Alt+Enter, whatever is open, also while a name is typed.
  if (take_program_key(e, presenter) != ProgramKey::none) return std::nullopt;
  pad_keys.clear();
  gamepad.handle_event(e, pad_keys);
  if (e.type == SDL_CONTROLLERBUTTONDOWN) {
    const bool typing = prompt == Prompt::SaveAsName || prompt == Prompt::VertexPlace;
    const bool asking = prompt == Prompt::SaveChanges || prompt == Prompt::RevertObject || prompt == Prompt::RevertAll;
    const std::span<const PadKey> pad =
        prompt_pad(typing ? PadMode::typing : asking ? PadMode::asking : PadMode::editing, kEditingPad);
    if (const std::optional<SDL_KeyboardEvent> key = pad_key_press(gamepad, e, pad)) {
      SDL_Event as_key{};
      as_key.key = *key;
      // A pad button goes through the same path as a key, so the prompts, the open menus and the
      // leaving check treat both alike.
      return handle(as_key);
    }
    if (prompt == Prompt::None && show_keys) show_keys = false;  // any button closes it, as any key
  }

  switch (e.type) {
    case SDL_QUIT:
      end_drag(true);  // a drag in progress is an edit too: it is kept and asked about
      // Ending the drag has already run end_edit, so unsaved counts the dragged change by the time
      // it is read here.
      if (unsaved && quit_signalled()) {
        // A logout asks once and ends the program soon after: nothing waits on a question.
        keep_unsaved();
        quit_after = true;
        return leave();
      }
      if (unsaved) {
        // The wish to quit stays set while the question is up; Escape clears it again in on_key.
        quit_after = true;
        prompt = Prompt::SaveChanges;
        break;
      }
      post_quit_event();
      return leave();
    case SDL_KEYDOWN:
      if (auto name = on_key(e)) return name;
      break;
    case SDL_TEXTINPUT:
      on_text(e.text.text);
      break;
    case SDL_MOUSEMOTION:
      // Scaled by density, positions are in the output pixels that lay_out uses for the view
      // rectangles and the interface's origin.
      on_motion(static_cast<float>(e.motion.x) * density, static_cast<float>(e.motion.y) * density);
      break;
    case SDL_MOUSEBUTTONDOWN:
      on_press(static_cast<float>(e.button.x) * density, static_cast<float>(e.button.y) * density, e.button.button);
      break;
    case SDL_MOUSEBUTTONUP:
      on_release(e.button.button);
      break;
    case SDL_MOUSEWHEEL:
      on_wheel(e.wheel.preciseY);
      break;
    default:
      break;
  }
  // Presses and commands hand nothing back to this function, so a close they asked for is read
  // from the flag.
  if (leaving) return leave();
  return std::nullopt;
}

// Takes typed text into the open box, filtered byte by byte. The vertex box turns a comma into a
// space, so "10,-20,30" is held as "10 -20 30", which on_key reads as three numbers.
void Editor::on_text(const char* text) {
  if (prompt != Prompt::VertexPlace && prompt != Prompt::SaveAsName) return;
  bool full = false;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (prompt == Prompt::VertexPlace) {
      if (prompt_text.size() >= 30) continue;
      if ((c >= '0' && c <= '9') || c == ' ' || c == '-') prompt_text += static_cast<char>(c);
      if (c == ',') prompt_text += ' ';
    } else if (kept_in_name(*p)) {
      if (prompt_text.size() < 40) prompt_text += static_cast<char>(c);
      else full = true;
    }
  }
  // What a name can't hold, or can't hold any more, is said at once rather than lost.
  if (prompt != Prompt::SaveAsName) return;
  // Refused characters are named before a full box is: one text can hold both, and only one
  // message is said.
  if (const std::string refused = refused_in_name(text); !refused.empty()) {
    say(name_refusal(refused));
  } else if (full) {
    say(kNameFull);
  }
}

// Offers the key to one stage after another: a typing box, a question, the key list, an open menu
// and last the key table. Each stage returns, so a key that answers a prompt can't also edit the
// model. A returned name means the editor is left.
std::optional<std::string> Editor::on_key(const SDL_Event& e) {
  const SDL_KeyboardEvent& key = e.key;
  const bool typing = prompt == Prompt::SaveAsName || prompt == Prompt::VertexPlace;
  // A box being typed in keeps the key's text; otherwise the key is a shortcut and takes
  // its text along (the key that opens a name box doesn't type itself into it).
  const std::string typed = typing ? std::string() : typed_text(key, true);
  const SDL_Keycode k = shortcut_key(key.keysym, typed, kTypedShortcuts);
  const uint16_t mod = key.keysym.mod;
  // A digit typed with Shift (the digit row of a French keyboard) is that digit: Shift
  // counts only where it didn't make the digit.
  const bool typed_digit = typed.size() == 1 && typed[0] >= '0' && typed[0] <= '9';
  // With shift dropped for a typed digit, a "3" that needed Shift picks colour 3 in key_table and
  // not 13.
  const bool shift = shift_of(mod) && !typed_digit, ctrl = ctrl_of(mod), alt = alt_of(mod);
  const bool enter = k == SDLK_RETURN || k == SDLK_KP_ENTER;

  if (typing) {
    if (k == SDLK_BACKSPACE) {
      if (!prompt_text.empty()) prompt_text.pop_back();
    } else if (k == SDLK_ESCAPE) {
      // Cancelling the box also cancels the quit or close that may have opened it; otherwise a
      // later save could still end the editor.
      prompt = Prompt::None;
      quit_after = false;
      close_after_save = false;
    } else if (enter) {
      // A held Enter repeats: only a press of its own answers "Enter again replaces it".
      if (key.repeat != 0) return std::nullopt;
      if (prompt == Prompt::SaveAsName) {
        const std::string name = clean_name(prompt_text);
        std::error_code ec;
        // Only another pack's existing file needs a second Enter. If "b" exists while "a" is open,
        // the first Enter stores "b" in replace_asked and the second saves it; changing the name
        // to an existing "c" asks afresh. The pack's own name is saved without a question, and the
        // error code keeps a failed file check from throwing.
        if (!name.empty() && name != pack_name && name != replace_asked &&
            std::filesystem::is_regular_file(pack_path(objects_dir, name), ec)) {
          replace_asked = name;
          say("\"" + name + "\" is saved already: Enter again replaces it.");
        } else if (name.empty()) {
          say(kNameEmpty);
        } else {
          replace_asked.clear();
          // The flag is copied and cleared before saving, so a failed save keeps the editor open
          // and leaves no close waiting for a later one.
          const bool then_close = close_after_save;
          close_after_save = false;
          prompt = Prompt::None;
          if (save(name) && then_close) return leave();
        }
      } else {
        std::istringstream in(prompt_text);
        long x = 0, y = 0, z = 0;
        // Reading stops after the third number: "1 2 3 4" gives 1, 2, 3 and the rest is ignored.
        const bool read = static_cast<bool>(in >> x >> y >> z);
        auto ok = [](long v) { return v >= -32000 && v <= 32000; };
        // Both limits are allowed values. On a failed check the box stays open with its text, so
        // it can be corrected.
        if (read && picked_vertices.size() == 1 && ok(x) && ok(y) && ok(z)) {
          transform_picked({double(x), double(y), double(z)});
          prompt = Prompt::None;
        } else {
          say("Three whole numbers: x (east), y (down), z (north).");
        }
      }
    }
    return std::nullopt;
  }

  if (prompt == Prompt::SaveChanges) {
    if (k == SDLK_ESCAPE) {
      prompt = Prompt::None;
      quit_after = false;
    } else if (k == SDLK_n) {
      return leave();
    } else if (k == SDLK_y) {
      // A pack without a name gets the name box first, and passing true makes its save close the
      // editor. If saving under a known name fails, the question stays up beneath the message.
      if (pack_name.empty()) {
        start_save_as(true);
      } else if (save(pack_name)) {
        return leave();
      }
    }
    return std::nullopt;
  }

  if (prompt == Prompt::RevertObject || prompt == Prompt::RevertAll) {
    if (k == SDLK_ESCAPE || k == SDLK_n) {
      prompt = Prompt::None;
    } else if (k == SDLK_y) {
      // Reverting one object goes through begin_edit and end_edit, so it can be undone; revert_all
      // empties both step lists and can't be.
      if (prompt == Prompt::RevertObject)
        revert_object();
      else
        revert_all();
      prompt = Prompt::None;
    }
    return std::nullopt;
  }

  // The key that closes the list does nothing else.
  if (show_keys) {
    show_keys = false;
    return std::nullopt;
  }
  if (open_menu != -1 || view_menu != -1) {
    if (k == SDLK_ESCAPE) open_menu = view_menu = -1;
    return std::nullopt;
  }

  // The key's edit, when it repeats the held key's last one on the same item and picks,
  // adds to that key's step: a held arrow key moves in one step, however long it is held.
  const uint16_t mods = static_cast<uint16_t>((shift ? KMOD_SHIFT : 0) | (ctrl ? KMOD_CTRL : 0) | (alt ? KMOD_ALT : 0));
  // Set only while the key table runs: record_step reads it to tell a key's edit from a mouse edit
  // and to see whether the key repeats. The modifiers are rebuilt from three flags, so Caps Lock
  // or the other Shift key doesn't split a held key's step.
  pressing = KeyPress{k, mods, key.repeat != 0};
  key_stepped = false;
  key_table(k, shift, ctrl, alt);
  pressing.reset();
  if (key_stepped) {
    // The state after the edit is what the next repeat must match. If a held arrow's first press
    // makes the fifth step, steps is 5; each repeat finds undo.size() still 5 and joins it. A
    // changed pick, mode, object or step count starts a new step.
    key_run = KeyRun{k, mods, current, mode, picked_vertices, picked_faces, undo.size()};
  } else if (key_run && (key_run->key != k || key_run->mods != mods)) {
    key_run.reset();  // another key ends the held key's step
  }
  key_stepped = false;
  if (leaving) return leave();
  return std::nullopt;
}

// Turns a shortcut into a command, a camera turn or a direct edit. on_key sets pressing around
// this call, and edits made outside it aren't joined to a held key's step.
void Editor::key_table(SDL_Keycode k, bool shift, bool ctrl, bool alt) {
  // Keys act on the view under the pointer; over the interface, where hover_view is -1, they act
  // on the view last made active.
  const int key_view = hover_view != -1 ? hover_view : active_view;
  // Shift wins over Ctrl: with a grid_base of 4 the step is 4 plain, 1 with Ctrl, and 32 with
  // Shift, with or without Ctrl.
  const double step = ((ctrl && !shift) ? 1.0 : static_cast<double>(grid_base)) * (shift ? 8 : 1);
  const bool enter = k == SDLK_RETURN || k == SDLK_KP_ENTER;
  auto view_pair = [&](ViewKind kind) {
    viewports[key_view].set(kind);
    open_menu = view_menu = -1;
    active_view = key_view;
  };
  // A turned view no longer looks along its named direction, so it becomes Free; Perspective keeps
  // its kind. Pitch stops at straight up and down, while yaw may grow past a full turn.
  auto turn_view = [&](double yaw_step, double pitch_step) {
    Viewport& port = viewports[key_view];
    port.yaw += yaw_step;
    port.pitch = std::clamp(port.pitch + pitch_step, -90.0, 90.0);
    if (port.kind != ViewKind::Perspective) port.kind = ViewKind::Free;
  };
  const View& v = views[key_view];

  switch (k) {
    case SDLK_F1: run_cmd(Cmd::Keys, 0); return;
    // Each press undoes one thing, the most recent kind of activity first: a drag, then a view
    // tool, then the picks. Only with none of these left does it close the editor.
    case SDLK_ESCAPE:
      if (drag.armed)
        end_drag(false);
      else if (view_tool != ViewTool::None)
        view_tool = ViewTool::None;
      else if (picked_vertices.empty() && picked_faces.empty())
        run_cmd(Cmd::Close, 0);
      else {
        picked_vertices.clear();
        picked_faces.clear();
      }
      return;
    // The plain letters pass the axis as an index: X is 0, Y is 1, Z is 2.
    case SDLK_z:
      if (ctrl)
        run_cmd(shift ? Cmd::Redo : Cmd::Undo, 0);
      else
        run_cmd(Cmd::Axis, 2);
      return;
    case SDLK_y: run_cmd(ctrl ? Cmd::Redo : Cmd::Axis, ctrl ? 0 : 1); return;
    case SDLK_a: run_cmd(ctrl ? Cmd::PickAll : Cmd::NewVertex, 0); return;
    case SDLK_INSERT: run_cmd(Cmd::NewVertex, 0); return;
    case SDLK_n:
      if (ctrl) run_cmd(Cmd::RevertAll, 0);
      return;
    case SDLK_r: run_cmd(ctrl ? Cmd::RevertObject : Cmd::FlipFaces, 0); return;
    case SDLK_s:
      if (ctrl)
        run_cmd(shift ? Cmd::SaveAs : Cmd::Save, 0);
      else
        run_cmd(Cmd::Size, 0);
      return;
    case SDLK_LEFTBRACKET: step_model(-1); return;
    case SDLK_RIGHTBRACKET: step_model(+1); return;
    case SDLK_v: run_cmd(Cmd::Move, 0); return;
    case SDLK_t: run_cmd(Cmd::Turn, 0); return;
    case SDLK_TAB:
      if (shift)
        run_cmd(Cmd::Snap, 0);
      else
        run_cmd(mode == Mode::Vertices ? Cmd::PickFaces : Cmd::PickVertices, 0);
      return;
    case SDLK_m: run_cmd(shift ? Cmd::Symmetry : Cmd::MirrorCopy, 0); return;
    case SDLK_x: run_cmd(Cmd::Axis, 0); return;
    case SDLK_g: run_cmd(Cmd::GridSteps, 0); return;
    case SDLK_f:
      if (mode != Mode::Vertices) return;
      if (picked_vertices.size() < 2) say("Pick the new face's corners in order (2 for a line), then F.");
      run_cmd(Cmd::NewFace, 0);
      return;
    case SDLK_e:
      if (picked_faces.empty()) say("Pick faces (Tab) to extrude.");
      run_cmd(Cmd::Extrude, 0);
      return;
    case SDLK_DELETE:
    case SDLK_BACKSPACE: run_cmd(Cmd::Delete, 0); return;
    case SDLK_b: run_cmd(Cmd::HidesBack, 0); return;
    case SDLK_o: run_cmd(Cmd::Outlined, 0); return;
    case SDLK_h: run_cmd(Cmd::Hidden, 0); return;
    case SDLK_c:
      if (!picked_faces.empty()) {
        const game::ModelData& m = shown();
        const uint16_t f = picked_faces.front();
        // Picks are cleaned only when a frame is drawn, and several events can be handled before
        // that, so the index is checked here.
        const int c = f < m.faces.size() ? m.faces[f].colour : 0;
        // Adding 16 before the second remainder keeps the result in 0 to 15: stepping down from 0
        // gives -1, then 15, and stepping up from 15 gives 0.
        run_cmd(Cmd::SetColour, ((shift ? c - 1 : c + 1) % 16 + 16) % 16);
      }
      return;
    case SDLK_l: run_cmd(Cmd::Shading, 0); return;
    case SDLK_w: run_cmd(Cmd::Edges, 0); return;
    case SDLK_q: run_cmd(Cmd::FourViews, 0); return;
    case SDLK_p:
    case SDLK_KP_5: run_cmd(Cmd::Flat, 0); return;
    case SDLK_i: run_cmd(Cmd::SetView, static_cast<int>(ViewKind::Isometric)); return;
    case SDLK_KP_0: run_cmd(Cmd::SetView, static_cast<int>(ViewKind::Perspective)); return;
    case SDLK_KP_7: view_pair(ctrl ? ViewKind::Bottom : ViewKind::Top); return;
    case SDLK_KP_1: view_pair(ctrl ? ViewKind::Back : ViewKind::Front); return;
    case SDLK_KP_3: view_pair(ctrl ? ViewKind::Left : ViewKind::Right); return;
    case SDLK_HOME:
    case SDLK_KP_PERIOD: run_cmd(Cmd::WholeObject, 0); return;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS: run_cmd(Cmd::ZoomIn, 0); return;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: run_cmd(Cmd::ZoomOut, 0); return;
    case SDLK_COMMA: turn_view(-15, 0); return;
    case SDLK_PERIOD: turn_view(15, 0); return;
    case SDLK_SEMICOLON: turn_view(0, 10); return;
    case SDLK_QUOTE: turn_view(0, -10); return;
    case SDLK_UP:
    case SDLK_DOWN:
    case SDLK_LEFT:
    case SDLK_RIGHT: {
      const double sign = (k == SDLK_UP || k == SDLK_RIGHT) ? 1.0 : -1.0;
      const bool vertical = k == SDLK_UP || k == SDLK_DOWN;
      if (tool == Tool::Move) {
        // The direction comes from the view, so the arrows follow the screen whichever way the
        // camera looks.
        const Point3 a = main_axis(vertical ? v.up : v.right);
        nudge({a[0] * sign * step, a[1] * sign * step, a[2] * sign * step});
      } else if (tool == Tool::Turn) {
        Point3 turn_axis{0, -1, 0};
        // A chosen axis, held as the letter 'x', 'y' or 'z', overrides the view for all four
        // arrows. Otherwise Left and Right turn about the upright, which is -1 because y points
        // down, and Up and Down turn about an axis taken from the view's right.
        if (axis != 0) {
          turn_axis = {0, 0, 0};
          turn_axis[axis - 'x'] = 1;
        } else if (vertical) {
          turn_axis = main_axis(v.right);
        }
        turn_by(turn_axis, sign * (shift ? 90.0 : ctrl ? 1.0 : 15.0));
      } else {
        const double f = shift ? 2.0 : ctrl ? 1.05 : 1.25;
        // The opposite arrow uses the reciprocal, so 1.25 and then 0.8 multiply back to 1.
        size_by(sign > 0 ? f : 1 / f);
      }
      return;
    }
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN: {
      const Point3 a = main_axis(v.forward);
      // This holds the signed distance, with the step already in it, so the nudge needs no further
      // factor.
      const double sign = k == SDLK_PAGEUP ? step : -step;
      nudge({a[0] * sign, a[1] * sign, a[2] * sign});
      return;
    }
    default:
      break;
  }
  if (enter && !alt) {
    run_cmd(Cmd::VertexPlace, 0);
    return;
  }
  // Shift adds 10, so Shift+3 asks for colour 13. Digits with Ctrl do nothing.
  if (k >= SDLK_0 && k <= SDLK_9 && !ctrl) run_cmd(Cmd::SetColour, (shift ? 10 : 0) + static_cast<int>(k - SDLK_0));
}

// Turning comes before sliding, and both before a drag, so only one of them uses a movement. The
// old mouse position must stay until the end, because turning and sliding work from the
// difference.
void Editor::on_motion(float x, float y) {
  if (orbiting) {
    Viewport& port = viewports[nav_view];
    port.yaw += (x - mouse_x) * 0.4;
    port.pitch = std::clamp(port.pitch + (y - mouse_y) * 0.4, -90.0, 90.0);
    if (port.kind != ViewKind::Perspective) port.kind = ViewKind::Free;
  } else if (panning) {
    Viewport& port = viewports[nav_view];
    const View& v = views[nav_view];
    // Model units per pixel at the target's distance: 1000 over a focal length of 500 gives 2.
    // Moving the pointer 10 pixels right shifts the target 20 units left, so the object follows
    // the pointer.
    const double k = port.distance / v.focal;
    for (int a = 0; a < 3; ++a)
      port.target[a] += v.right[a] * (-(x - mouse_x) * k) + v.up[a] * ((y - mouse_y) * k);
  } else if (drag.armed) {
    // Motion events carry no modifiers, so their present state is asked for.
    const uint16_t mod = static_cast<uint16_t>(SDL_GetModState());
    drag_step(x, y, ctrl_of(mod), alt_of(mod));
  }
  if (drag.box) drag.box_to = {x, y};
  mouse_x = x;
  mouse_y = y;
}

void Editor::on_press(float x, float y, uint8_t button) {
  mouse_x = x;
  mouse_y = y;
  key_run.reset();  // an edit after a press is a step of its own
  // The press only closes the key list; a prompt stays open and takes nothing from it.
  if (prompt != Prompt::None || show_keys) {
    show_keys = false;
    return;
  }
  const auto s = static_cast<float>(ui_scale);
  // Rounding down, where a plain cast would round toward zero, keeps a point just left of or above
  // the interface in cell -1 and out of cell 0.
  const int px = static_cast<int>(std::floor((x - ui_x) / s)), py = static_cast<int>(std::floor((y - ui_y) / s));
  if (button == SDL_BUTTON_LEFT) {
    // Searched from the last entry back, as in find_hover, so where areas overlap the press goes
    // to the one that is highlighted.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
      if (!(px >= it->x && px < it->x + it->w && py >= it->y && py < it->y + it->h)) continue;
      const Hit hit = *it;
      if (hit.cmd == Cmd::OpenMenu) {
        open_menu = open_menu == hit.arg ? -1 : hit.arg;
        view_menu = -1;
      } else if (hit.cmd == Cmd::ViewMenu) {
        view_menu = view_menu == hit.arg ? -1 : hit.arg;
        open_menu = -1;
        active_view = hit.arg;
      } else {
        run_cmd(hit.cmd, hit.arg);
      }
      return;
    }
  }
  if (open_menu != -1 || view_menu != -1) {
    // A press beside an open menu closes it and does nothing to the view beneath.
    open_menu = view_menu = -1;
    return;
  }
  const int v = view_at(x, y);
  if (v < 0) return;
  const bool shift = (SDL_GetModState() & KMOD_SHIFT) != 0;
  if (button == SDL_BUTTON_LEFT) {
    active_view = v;
    press_x = x;
    press_y = y;
    if (view_tool == ViewTool::Pan) {
      panning = true;
      nav_view = v;
      return;
    }
    if (view_tool == ViewTool::Orbit) {
      orbiting = true;
      nav_view = v;
      return;
    }
    const int h = mode == Mode::Vertices ? hover_vertex : hover_face;
    std::vector<uint16_t>& list = mode == Mode::Vertices ? picked_vertices : picked_faces;
    auto start_box = [&] {
      drag.box = true;
      drag.box_view = v;
      drag.box_from = drag.box_to = {x, y};
      drag.box_add = shift;
    };
    // With a tool other than Move and something picked, a press on empty space can start the drag,
    // so no vertex is grabbed. Without movement it counts as a click and drops the picks, unless
    // Shift is held. In the other cases the press starts a box.
    if (h == -1) {
      if (tool != Tool::Move && !selected_vertices().empty()) {
        arm_drag(v, -1);
        drag.clear_on_click = !shift;
      } else {
        start_box();
      }
      return;
    }
    const bool was_picked = contains(list, h);
    if (shift && was_picked) {
      list.erase(std::find(list.begin(), list.end(), h));
      return;
    }
    // Counted before the list changes, because pick_on_click below depends on how many were picked
    // when the button went down.
    const size_t before = list.size();
    if (!was_picked) {
      if (!shift) list.clear();
      list.push_back(static_cast<uint16_t>(h));
    }
    int grabbed = h;
    if (mode == Mode::Faces) grabbed = nearest_corner(v, h, x, y);
    arm_drag(v, grabbed);
    // A plain press on one of several picks keeps them all, so that a drag moves them together. If
    // nothing moved, on_release narrows the picks to this one.
    if (!shift && was_picked && before >= 2) drag.pick_on_click = h;
    return;
  }
  if (button == SDL_BUTTON_MIDDLE) {
    panning = true;
    nav_view = v;
    return;
  }
  if (button == SDL_BUTTON_RIGHT) {
    // A right press during a moving drag takes it back: end_drag(false) restores the starting
    // positions.
    if (drag.moved) {
      end_drag(false);
    } else if (view_tool != ViewTool::None) {
      view_tool = ViewTool::None;
    } else {
      (shift ? panning : orbiting) = true;
      nav_view = v;
    }
  }
}

// Finds the face's corner closest to the pointer in screen distance, which a face drag then holds.
// The result is -1 when the face doesn't exist or none of its corners can be projected; on a tie
// the first one found stays.
int Editor::nearest_corner(int view, int face, float x, float y) const {
  const game::ModelData& m = shown();
  if (face < 0 || static_cast<size_t>(face) >= m.faces.size()) return -1;
  const View& v = views[view];
  int best = -1;
  double best_d = 0;
  for (const auto& polygon : m.faces[face].polygons)
    for (uint16_t p : polygon) {
      if (p >= m.vertices.size()) continue;
      float sx = 0, sy = 0;
      double depth = 0;
      const auto& c = m.vertices[p];
      if (!v.project({double(c[0]), double(c[1]), double(c[2])}, sx, sy, depth)) continue;
      const double d = std::hypot(double(sx) - x, double(sy) - y);
      if (best < 0 || d < best_d) {
        best = p;
        best_d = d;
      }
    }
  return best;
}

void Editor::on_release(uint8_t button) {
  if (button != SDL_BUTTON_LEFT || orbiting || panning) {
    orbiting = panning = false;
    return;
  }
  if (drag.armed) {
    // Copied first because end_drag resets these fields.
    const bool moved = drag.moved;
    const bool clear = drag.clear_on_click;
    const int pick = drag.pick_on_click;
    end_drag(true);
    if (!moved) {
      if (clear) {
        picked_vertices.clear();
        picked_faces.clear();
      }
      if (pick >= 0) {
        std::vector<uint16_t>& list = mode == Mode::Vertices ? picked_vertices : picked_faces;
        list.assign(1, static_cast<uint16_t>(pick));
      }
    }
    return;
  }
  if (!drag.box) return;
  drag.box = false;
  const float x0 = std::min(drag.box_from[0], drag.box_to[0]), x1 = std::max(drag.box_from[0], drag.box_to[0]);
  const float y0 = std::min(drag.box_from[1], drag.box_to[1]), y1 = std::max(drag.box_from[1], drag.box_to[1]);
  // Width and height together of at most 4 pixels make a click: 2 by 2 is one, 3 by 2 is a box.
  if ((x1 - x0) + (y1 - y0) <= 4) {
    if (!drag.box_add) {
      picked_vertices.clear();
      picked_faces.clear();
    }
    return;
  }
  if (!drag.box_add) {
    picked_vertices.clear();
    picked_faces.clear();
  }
  const int bv = drag.box_view;
  if (bv < 0 || bv > 3) return;
  const ScreenCache& cache = screen[bv];
  // Tests the screen positions cached for the view the box began in. An index beyond the cache
  // counts as outside, and so does a point whose third value is negative, which find_hover skips
  // too.
  auto in_box = [&](size_t j) {
    if (j >= cache.points.size()) return false;
    const auto& p = cache.points[j];
    return p[2] >= 0 && p[0] >= x0 && p[0] <= x1 && p[1] >= y0 && p[1] <= y1;
  };
  const game::ModelData& m = shown();
  if (mode == Mode::Faces) {
    for (size_t f = 0; f < m.faces.size(); ++f) {
      // One corner outside the box is enough to leave the face unpicked.
      bool all = true;
      for (const auto& polygon : m.faces[f].polygons)
        for (uint16_t p : polygon) all = all && in_box(p);
      if (all && !contains(picked_faces, static_cast<int>(f))) picked_faces.push_back(static_cast<uint16_t>(f));
    }
  } else if (m.vertices.size() >= 5) {
    // The first four vertices can't be picked; find_hover and clean_picks start at 4 as well.
    for (size_t j = 4; j < m.vertices.size(); ++j)
      if (in_box(j) && !contains(picked_vertices, static_cast<int>(j)))
        picked_vertices.push_back(static_cast<uint16_t>(j));
  }
}

void Editor::on_wheel(float w) {
  const auto s = static_cast<float>(ui_scale);
  const int px = static_cast<int>(std::floor((mouse_x - ui_x) / s)), py = static_cast<int>(std::floor((mouse_y - ui_y) / s));
  if (px >= 166 || py < 53) {
    const int v = view_at(mouse_x, mouse_y);
    // A notch up multiplies the distance by 0.87, so 1000 becomes 870, and a notch down divides by
    // it. The power also takes the fractions of a notch that smooth wheels send.
    if (v >= 0) viewports[v].distance = std::clamp(viewports[v].distance * std::pow(0.87, w), 30.0, 80000.0);
    return;
  }
  // One notch scrolls by 33. The cast drops the fraction, so a movement of 0.02 gives 0.66 and
  // scrolls nothing.
  list_scroll -= static_cast<int>(w * 11 * 3);
}

}  // namespace zolta::ui
