// The object editor's commands: what each menu item, button, list row and shortcut does,
// and when it can run.
#include <SDL.h>

#include <algorithm>

#include "platform/presenter.h"
#include "platform/key_labels.h"
#include "ui/object_editor/editor.h"

namespace zolta::ui {
namespace {

// Zoom limits on a viewport's distance. ZoomIn divides by kZoomStep and stops at kNearest, ZoomOut
// multiplies and stops at kFarthest, so one step from 100 gives 80 or 125.
constexpr double kNearest = 30;
constexpr double kFarthest = 80000;
constexpr double kZoomStep = 1.25;
constexpr int kLargestShape = 16000;

}  // namespace

// A view whose menu is open wins over the hovered one, because the pointer may have moved off that
// view while choosing from its dropdown. With neither, the active view is used.
int Editor::target_view() const {
  if (view_menu != -1) return view_menu;
  if (hover_view >= 0) return hover_view;
  return active_view;
}

// Commands not listed here can run at any time. run_cmd asks this before acting, so a command
// that's off does nothing whichever control sent it. Only the state is checked, not the command's
// argument.
bool Editor::enabled(Cmd cmd) const {
  const bool any_pick = !picked_vertices.empty() || !picked_faces.empty();
  switch (cmd) {
    case Cmd::RevertObject:
      return edited(pack, current) != nullptr;
    case Cmd::Undo:
      return !undo.empty();
    case Cmd::Redo:
      return !redo.empty();
    case Cmd::Delete:
    case Cmd::MirrorCopy:
      return any_pick;
    case Cmd::Extrude:
    case Cmd::FlipFaces:
    case Cmd::HidesBack:
    case Cmd::Outlined:
    case Cmd::Hidden:
      return !picked_faces.empty();
    case Cmd::NewFace:
      return mode == Mode::Vertices && picked_vertices.size() >= 2;
    case Cmd::VertexPlace:
      return mode == Mode::Vertices && picked_vertices.size() == 1;
    default:
      return true;
  }
}

void Editor::run_cmd(Cmd cmd, int arg) {
  // This must come before the menus are closed below, since target_view reads view_menu. The clamp
  // keeps the index within the four viewports.
  const int target = std::clamp(target_view(), 0, 3);
  Viewport& viewport = viewports[static_cast<size_t>(target)];
  open_menu = -1;
  view_menu = -1;
  // The menus are already closed by now, so choosing a command that can't run still shuts its
  // dropdown.
  if (!enabled(cmd)) return;

  switch (cmd) {
    case Cmd::Save:
      if (!pack_name.empty()) {
        save(pack_name);
      } else {
        start_save_as(false);
      }
      break;
    case Cmd::SaveAs:
      start_save_as(false);
      break;
    case Cmd::RevertObject:
      // Both reverts only raise a question here; no edit is undone by the command itself.
      prompt = Prompt::RevertObject;
      break;
    case Cmd::RevertAll:
      prompt = Prompt::RevertAll;
      break;
    case Cmd::Close:
      // The drag ends before unsaved is read, so the test sees the state the drag leaves behind.
      end_drag(true);
      if (unsaved) {
        prompt = Prompt::SaveChanges;
      } else {
        leaving = true;
      }
      break;
    case Cmd::Undo:
      undo_edit();
      break;
    case Cmd::Redo:
      redo_edit();
      break;
    case Cmd::PickAll: {
      clear_picks();
      const game::ModelData& model = shown();
      if (mode == Mode::Faces) {
        for (size_t f = 0; f < model.faces.size(); ++f) picked_faces.push_back(static_cast<uint16_t>(f));
      } else if (model.vertices.size() > 4) {
        // Vertices 0 to 3 are left out, as they are when snapping: with 10 vertices this picks 4
        // to 9, and with four or fewer it picks none.
        for (size_t v = 4; v < model.vertices.size(); ++v) picked_vertices.push_back(static_cast<uint16_t>(v));
      }
      break;
    }
    case Cmd::PickNothing:
      clear_picks();
      break;
    case Cmd::Delete:
      delete_picked();
      break;
    case Cmd::PickVertices:
      set_mode(Mode::Vertices);
      break;
    case Cmd::PickFaces:
      set_mode(Mode::Faces);
      break;
    case Cmd::Move:
    case Cmd::Turn:
    case Cmd::Size:
      // Choosing an editing tool also leaves the pan or orbit mode.
      tool = cmd == Cmd::Move ? Tool::Move : cmd == Cmd::Turn ? Tool::Turn : Tool::Size;
      view_tool = ViewTool::None;
      break;
    case Cmd::Snap:
      snap = !snap;
      say(snap ? "Snap: a dragged point lands on vertices and lines up with them (hold Alt for a free move)."
               : "Snap off: points move freely (in the grid's steps).");
      break;
    case Cmd::Symmetry:
      symmetry = !symmetry;
      say(symmetry ? "Symmetry: what's done on one side of east-west is done on the other." : "Symmetry off.");
      break;
    case Cmd::MirrorCopy:
      mirror_copy();
      break;
    case Cmd::Extrude:
      extrude_picked();
      break;
    case Cmd::NewVertex:
      new_vertex();
      break;
    case Cmd::NewFace:
      new_face();
      break;
    case Cmd::FlipFaces:
      flip_picked();
      break;
    case Cmd::VertexPlace: {
      const game::ModelData& model = shown();
      const uint16_t v = picked_vertices.front();
      // A pick may lie beyond the model's vertices; then no question opens.
      if (v >= model.vertices.size()) break;
      const game::ModelData::Vertex& p = model.vertices[v];
      // The box starts with the present place, such as "10 -20 30", ready to be changed.
      prompt_text = std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
      prompt = Prompt::VertexPlace;
      SDL_StartTextInput();
      break;
    }
    case Cmd::Axis: {
      static constexpr const char* kAxisNames[3] = {"x (east-west)", "y (up-down)", "z (north-south)"};
      if (arg < 0 || arg > 2) break;
      // An arg of 1 gives 'y'. Choosing the axis already locked sets 0, which lock_index reads as
      // no lock.
      const char c = static_cast<char>('x' + arg);
      axis = axis == c ? 0 : c;
      say(axis != 0 ? std::string("Along ") + kAxisNames[arg] + " only." : std::string("Free in the view."));
      break;
    }
    case Cmd::GridSteps:
      // Cycles from 1 to four times grid_base, then to grid_base, then back to 1: with a base of 5
      // the steps are 1, 20, 5, 1.
      if (grid == 1) {
        grid = 4 * grid_base;
      } else if (grid_base < grid) {
        grid = grid_base;
      } else {
        grid = 1;
      }
      say("Moves in steps of " + std::to_string(grid) + ".");
      break;
    case Cmd::AddShape:
      add_shape(static_cast<game::Shape>(arg));
      break;
    case Cmd::ShapeSmaller:
    case Cmd::ShapeBigger:
      // Capping before doubling keeps the product at 32000 or less, and the next line caps it
      // again: 10000 becomes 20000, then 16000. Sizes under 3 become 2, so halving can't reach 0,
      // from which doubling would never grow.
      shape_size = cmd == Cmd::ShapeSmaller ? shape_size / 2 : std::min(shape_size, kLargestShape) * 2;
      shape_size = std::min(shape_size, kLargestShape);
      if (shape_size < 3) shape_size = 2;
      say("New shapes " + std::to_string(shape_size) + " across.");
      break;
    case Cmd::FourViews:
      four_views = !four_views;
      // The view under the pointer becomes the active one when going to a single view.
      if (!four_views && hover_view >= 0) active_view = hover_view;
      break;
    case Cmd::SetView:
      viewport.set(static_cast<ViewKind>(arg));
      active_view = target;
      break;
    case Cmd::Flat:
      viewport.flat = !viewport.flat;
      // The kind changes along with flat because the view's label is looked up from it.
      viewport.kind = viewport.flat ? ViewKind::Free : ViewKind::Perspective;
      break;
    case Cmd::WholeObject:
      frame_model();
      break;
    case Cmd::Shading:
      shading = !shading;
      break;
    case Cmd::Edges:
      edges = !edges;
      break;
    case Cmd::ZoomIn:
      viewport.distance = std::max(viewport.distance / kZoomStep, kNearest);
      break;
    case Cmd::ZoomOut:
      viewport.distance = std::min(viewport.distance * kZoomStep, kFarthest);
      break;
    case Cmd::Pan:
      // The same command again switches the mode off; coming from Orbit, it replaces that mode.
      view_tool = view_tool == ViewTool::Pan ? ViewTool::None : ViewTool::Pan;
      break;
    case Cmd::Orbit:
      view_tool = view_tool == ViewTool::Orbit ? ViewTool::None : ViewTool::Orbit;
      break;
    case Cmd::HidesBack:
      toggle_flag(0x0001);
      break;
    case Cmd::Outlined:
      toggle_flag(0x2000);
      break;
    case Cmd::Hidden:
      toggle_flag(0x4000);
      break;
    case Cmd::SetColour:
      set_colour(static_cast<uint8_t>(arg));
      break;
    case Cmd::Keys:
      show_keys = true;
      keys_altgr = altgr_note(presenter.window.get(), "[]+-,.;'");
      break;
    case Cmd::ChooseItem:
      choose(arg);
      break;
    case Cmd::PanelTab:
      panel_tab = arg;
      break;
    case Cmd::None:
    // Nothing is left to do for these beyond the closing of menus above.
    case Cmd::OpenMenu:
    case Cmd::ViewMenu:
      break;
  }
}

}  // namespace zolta::ui
