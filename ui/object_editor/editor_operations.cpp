// The object editor's operations on the current model: moving, turning and sizing the
// picked vertices, deleting, mirroring, extruding, new vertices, faces and shapes, face
// flags and colours. Each is one undo step at most.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/models/extrude.h"
#include "game/models/model_edit.h"
#include "game/models/room.h"
#include "ui/object_editor/editor.h"

namespace zolta::ui {
namespace {

using Point = std::array<double, 3>;

// new_face sets this on a two-corner face. The scene tests it as part of 0x000C and then draws the
// corners as an open line, with no fill.
constexpr uint16_t kLineFlag = 0x0004;
// The scene draws a face with this bit at 0.3 opacity, so it can still be seen and picked here.
// Changing the bit also calls for game::faces_changed, as toggle_flag does.
constexpr uint16_t kHiddenFlag = 0x4000;

Point point_of(const game::ModelData::Vertex& v) {
  return {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
}

game::ModelData::Vertex vertex_of(const Point& p) {
  return {model_coordinate(p[0]), model_coordinate(p[1]), model_coordinate(p[2])};
}

// The order of the arguments matters: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping them
// gives (0, 0, -1). turn_by passes the axis first, which sets the sense of its rotation.
Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Every vertex the listed faces use, the reference frame's included.
std::set<uint16_t> corners_of(const game::ModelData& model, const std::vector<uint16_t>& faces) {
  // A set, so a corner shared by several faces is counted once when the room for its mirror is
  // worked out.
  std::set<uint16_t> corners;
  for (uint16_t f : faces) {
    if (f >= model.faces.size()) continue;
    for (const auto& polygon : model.faces[f].polygons) corners.insert(polygon.begin(), polygon.end());
  }
  return corners;
}

// The nearest multiple of the step, halves away from zero.
double on_grid(double value, int step) { return step * std::round(value / step); }

}  // namespace

// Merges the picks of both kinds into one sorted set without duplicates, whatever the mode.
// Moving, turning and sizing all work on this set, so a corner shared by two picked faces is moved
// once, not twice.
std::set<uint16_t> Editor::selected_vertices() const {
  std::set<uint16_t> selected(picked_vertices.begin(), picked_vertices.end());
  const game::ModelData& model = shown();
  for (uint16_t f : picked_faces) {
    if (f >= model.faces.size()) continue;
    for (const auto& polygon : model.faces[f].polygons) {
      for (uint16_t v : polygon) {
        // Vertices 0 to 3 are the reference frame. A face may use them, but picking that face must
        // not make them move with it.
        if (v > 3) selected.insert(v);
      }
    }
  }
  return selected;
}

// The centre is the mean of the distinct selected vertices, not the middle of their box: x values
// 0, 0 and 9 give 3, not 4.5. With nothing usable selected it falls back to the target of a view,
// so callers get a point in either case.
std::array<double, 3> Editor::selection_centre() const {
  const game::ModelData& model = shown();
  Point sum{0, 0, 0};
  int count = 0;
  for (uint16_t v : selected_vertices()) {
    // An index past the end is left out of both the sum and the count, so the mean covers existing
    // vertices and a selection of nothing but such indices reaches the fallback below.
    if (v >= model.vertices.size()) continue;
    for (int a = 0; a < 3; ++a) sum[a] += model.vertices[v][a];
    ++count;
  }
  if (count == 0) {
    // The view under the pointer comes first. When hover_view is outside 0 to 3, the active view
    // stands in, clamped so that the index into viewports holds.
    const int view = hover_view >= 0 && hover_view < 4 ? hover_view : std::clamp(active_view, 0, 3);
    return viewports[static_cast<size_t>(view)].target;
  }
  return {sum[0] / count, sum[1] / count, sum[2] / count};
}

// Returns the given faces followed by their mirror twins when symmetry is on. The list is taken by
// value, so a caller passing picked_faces keeps its picks as they were and uses the longer list
// for the edit alone.
std::vector<uint16_t> Editor::with_mirrors(game::ModelData model, std::vector<uint16_t> faces) const {
  if (!symmetry) return faces;
  // The length is fixed before the loop because the loop appends to the same list; the twins added
  // are not searched for twins of their own.
  const size_t given = faces.size();
  for (size_t i = 0; i < given; ++i) {
    const int twin = game::mirror_face(model, faces[i]);
    if (twin < 0) continue;
    const uint16_t face = static_cast<uint16_t>(twin);
    // A twin that is already listed must not come in again. With both halves picked, flip_picked
    // would otherwise reverse each face twice and leave it unchanged.
    if (std::find(faces.begin(), faces.end(), face) == faces.end()) faces.push_back(face);
  }
  return faces;
}

// The shared path of nudge, turn_by, size_by and transform_picked. The move maps an old position
// to a new one and is applied to each selected vertex on its own, between one begin_edit and one
// end_edit, so the whole selection makes a single undo step. An empty selection returns before any
// step is opened.
template <typename Move>
void Editor::move_selected(Move&& move) {
  const std::set<uint16_t> selected = selected_vertices();
  if (selected.empty()) return;
  game::ModelData& model = begin_edit();
  std::vector<game::MirrorPair> pairs;
  // The pairs are gathered while the vertices still stand at their old places, and keep_mirrored
  // gets them after the loop has moved the selection. With symmetry off the list stays empty.
  if (symmetry) pairs = game::mirror_partners(model, selected);
  for (uint16_t v : selected) {
    if (v >= model.vertices.size()) continue;
    model.vertices[v] = vertex_of(move(point_of(model.vertices[v])));
  }
  game::keep_mirrored(model, pairs);
  end_edit();
}

void Editor::nudge(const std::array<double, 3>& delta) {
  move_selected([&](const Point& p) { return Point{p[0] + delta[0], p[1] + delta[1], p[2] + delta[2]}; });
}

// Turns the selection about the line through its centre along k, by Rodrigues' formula, which
// needs k to be of unit length. For k = (0, 1, 0), 90 degrees and an offset of (1, 0, 0), the
// cross product is (0, 0, -1), the other two terms vanish, and the vertex ends one unit from the
// centre towards negative z.
void Editor::turn_by(const std::array<double, 3>& k, double degrees) {
  // Taken once, before the move. Worked out again inside the lambda, it would shift as the
  // vertices are changed one after another.
  const Point c = selection_centre();
  const double a = degrees * std::numbers::pi / 180;
  const double cos_a = std::cos(a);
  const double sin_a = std::sin(a);
  move_selected([&](const Point& p) {
    const Point d{p[0] - c[0], p[1] - c[1], p[2] - c[2]};
    const Point kd = cross(k, d);
    // The part of the offset that lies along the axis doesn't turn; this term gives back what the
    // cosine factor takes from it.
    const double along = dot(k, d) * (1 - cos_a);
    Point out;
    for (int i = 0; i < 3; ++i) out[i] = c[i] + d[i] * cos_a + kd[i] * sin_a + k[i] * along;
    return out;
  });
}

// Scales the distance of each vertex from the selection's centre. With the centre at 10 and a
// factor of 1.5, a coordinate of 14 becomes 16; a factor of 1 changes nothing and 0 flattens the
// selection onto the centre.
void Editor::size_by(double factor) {
  const Point c = selection_centre();
  // An axis letter limits the sizing to that coordinate. With another value of axis, -1 lets all
  // three through.
  const int only = axis == 'x' ? 0 : axis == 'y' ? 1 : axis == 'z' ? 2 : -1;
  move_selected([&](const Point& p) {
    Point out = p;
    for (int i = 0; i < 3; ++i) {
      if (only < 0 || only == i) out[i] = c[i] + (p[i] - c[i]) * factor;
    }
    return out;
  });
}

void Editor::transform_picked(const std::array<double, 3>& place) {
  move_selected([&](const Point&) { return place; });
}

void Editor::delete_picked() {
  if (mode == Mode::Faces && !picked_faces.empty()) {
    const std::vector<uint16_t> faces = with_mirrors(shown(), picked_faces);
    // The faces go to delete_faces as one set rather than one by one, since removing a face can
    // change the indices of those after it.
    const std::set<uint16_t> doomed(faces.begin(), faces.end());
    game::delete_faces(begin_edit(), doomed);
    end_edit();
  } else if (mode == Mode::Vertices && !picked_vertices.empty()) {
    const game::ModelData& model = shown();
    std::set<uint16_t> doomed(picked_vertices.begin(), picked_vertices.end());
    if (symmetry) {
      for (uint16_t v : picked_vertices) {
        const int twin = game::mirror_twin(model, v);
        if (twin >= 0) doomed.insert(static_cast<uint16_t>(twin));
      }
    }
    game::delete_vertices(begin_edit(), doomed);
    end_edit();
  }
  // The picks are indices, and after a deletion the same numbers may stand for other vertices or
  // faces, or for none.
  clear_picks();
}

// Carries the picks over to the new mode. Going to faces picks those whose corners are all among
// the picked vertices; going to vertices picks the corners of the picked faces. A trip there and
// back can therefore pick more faces than before, when the picked ones surround another.
void Editor::set_mode(Mode new_mode) {
  if (new_mode == mode) return;
  if (new_mode == Mode::Faces) {
    const std::set<uint16_t> covered(picked_vertices.begin(), picked_vertices.end());
    picked_faces.clear();
    if (!covered.empty()) {
      const game::ModelData& model = shown();
      for (size_t f = 0; f < model.faces.size(); ++f) {
        bool all = true;
        for (const auto& polygon : model.faces[f].polygons) {
          for (uint16_t v : polygon) all = all && covered.count(v) != 0;
        }
        if (all) picked_faces.push_back(static_cast<uint16_t>(f));
      }
    }
    picked_vertices.clear();
  } else {
    // Has to come before picked_faces is cleared, since the set is built from it. The result is in
    // index order, and that becomes the corner order if new_face is called next.
    const std::set<uint16_t> selected = selected_vertices();
    picked_vertices.assign(selected.begin(), selected.end());
    picked_faces.clear();
  }
  mode = new_mode;
}

void Editor::mirror_copy() {
  // The copy is made on a trial model: when a limit stops it part-way nothing is copied
  // (no half-made mirror, no stray vertices, no undo step) and the status says why.
  const game::ModelData& model = shown();
  game::ModelData trial = model;
  std::vector<uint16_t> copies;
  size_t wanted = 0;
  if (mode == Mode::Faces) {
    copies = game::mirror_copy_faces(trial, picked_faces);
    // Picks past the end of the model can't be copied, so they are left out of the number
    // expected; otherwise they would look like a copy stopped by a limit.
    wanted = static_cast<size_t>(std::count_if(picked_faces.begin(), picked_faces.end(),
                                               [&](uint16_t f) { return f < model.faces.size(); }));
  } else {
    copies = game::mirror_copy_vertices(trial, picked_vertices);
    wanted = static_cast<size_t>(std::count_if(picked_vertices.begin(), picked_vertices.end(),
                                               [&](uint16_t v) { return v < model.vertices.size(); }));
  }
  if (copies.size() < wanted) {
    // Two limits can stop the copying. A trial filled up to the face limit names that one; if not,
    // the message is about the room for the vertices the mirror needs.
    if (mode == Mode::Faces && trial.faces.size() >= static_cast<size_t>(game::kMaxOrderFaces)) {
      say("Not mirrored: " + game::too_many_faces() + ".");
      return;
    }
    const std::set<uint16_t> copied = mode == Mode::Faces
                                          ? corners_of(model, picked_faces)
                                          : std::set<uint16_t>(picked_vertices.begin(), picked_vertices.end());
    say("Not mirrored: " + game::no_room(model, game::mirror_copy_need(model, copied)) + ".");
    return;
  }
  // A copy can fit the model's own limits and still overfill the area shared by the pack, so this
  // is checked apart from them.
  if (const std::string fault = room_fault(trial); !fault.empty()) {
    say("Not mirrored: " + fault + ".");
    return;
  }
  // Must be worked out before begin_edit, because model refers to the shown model, which the next
  // line replaces, and trial is moved from.
  const bool added = !(trial == model);
  begin_edit() = std::move(trial);
  end_edit();
  (mode == Mode::Faces ? picked_faces : picked_vertices) = std::move(copies);
  say(added ? "Mirrored across east-west." : "The mirror is there already, now picked.");
}

void Editor::extrude_picked() {
  const std::vector<uint16_t> faces = with_mirrors(shown(), picked_faces);
  const std::vector<uint16_t> remembered = picked_faces;
  // The depth is 15 % of radius, rounded to grid_base and at least one step of it. With grid_base
  // 4, a radius of 100 gives 15, rounded to 16; a radius of 10 gives 1.5, which rounds to 0 and is
  // raised to 4.
  const double depth = std::max(on_grid(radius * 0.15, grid_base), static_cast<double>(grid_base));
  std::string error;
  game::ModelData trial = shown();
  const std::vector<uint16_t> made = game::extrude(trial, faces, depth, error);
  if (made.empty()) {
    say("Not extruded: " + error + ".");
    return;
  }
  if (const std::string fault = room_fault(trial); !fault.empty()) {
    say("Not extruded: " + fault + ".");
    return;
  }
  begin_edit() = std::move(trial);
  end_edit();
  // The picks stay on the faces chosen before, without their mirror twins and not on the faces
  // listed in made, so the next drag pulls the same faces on.
  picked_faces = remembered;
  say("Extruded. Drag the picked faces to pull them further.");
}

void Editor::new_vertex() {
  if (shown().vertices.size() >= static_cast<size_t>(game::kMaxVertices)) {
    // The limit counts the four reference vertices too, so the number told to the user is four
    // lower.
    say("The game takes " + std::to_string(game::kMaxVertices - 4) + " vertices at most.");
    return;
  }
  Point p = selection_centre();
  // With something picked, the new vertex is set two grid steps along x from the centre, so that
  // it stands clear of it: a centre at 10 with a grid of 4 gives 18. Without a pick it goes to the
  // view's target.
  if (!picked_vertices.empty() || !picked_faces.empty()) p[0] += 2.0 * grid;
  const game::ModelData::Vertex place = vertex_of(p);
  game::ModelData trial = shown();
  // Read before the push, when the size is the index that the new vertex is about to get.
  const uint16_t n = static_cast<uint16_t>(trial.vertices.size());
  trial.vertices.push_back(place);
  if (const std::string fault = room_fault(trial); !fault.empty()) {
    say("No new vertex: " + fault + ".");
    return;
  }
  std::string no_mirror;
  // A vertex at x = 0 lies on the symmetry plane and is its own mirror. Otherwise the twin is
  // tried on a second copy, so that a twin that doesn't fit leaves the single vertex to be added
  // alone, with the reason told at the end.
  if (symmetry && place[0] != 0) {
    if (trial.vertices.size() < static_cast<size_t>(game::kMaxVertices)) {
      game::ModelData twinned = trial;
      game::vertex_at(twinned, game::mirrored(place));
      no_mirror = room_fault(twinned);
      if (no_mirror.empty()) trial = std::move(twinned);
    } else if (game::mirror_copy_need(trial, {n}) > 0) {
      no_mirror = game::no_room(trial, 1);
    }
  }
  begin_edit() = std::move(trial);
  end_edit();
  // The mode is set directly, not through set_mode, which would turn the old picks into picks of
  // the other kind.
  mode = Mode::Vertices;
  picked_faces.clear();
  picked_vertices = {n};
  if (!no_mirror.empty()) say("A new vertex without its mirror: " + no_mirror + ".");
}

void Editor::new_face() {
  if (picked_vertices.size() > static_cast<size_t>(game::kMaxPolygonPoints)) {
    say("A face has " + std::to_string(game::kMaxPolygonPoints) + " corners at most.");
    return;
  }
  // Two corners make a line and three or more a filled face; fewer make nothing. The corners
  // follow the order in which picked_vertices holds them, and that order decides which side the
  // face shows.
  if (picked_vertices.size() < 2) return;
  game::ModelData trial = shown();
  game::ModelData::Face face;
  face.polygons = {picked_vertices};
  game::usual_style(trial, face.flags, face.outline);
  face.colour = colour;
  if (picked_vertices.size() == 2) {
    // The mask clears bits 1 to 3 of the usual style and keeps the rest before the line bit is
    // set: 0x800A becomes 0x8000 and then 0x8004.
    face.flags = static_cast<uint16_t>((face.flags & 0xFFF1) | kLineFlag);
  } else {
    game::set_fill_kind(trial, face);
  }
  const uint16_t f = static_cast<uint16_t>(trial.faces.size());
  trial.faces.push_back(std::move(face));
  game::faces_changed(trial);
  if (const std::string fault = room_fault(trial); !fault.empty()) {
    say("No new face: " + fault + ".");
    return;
  }
  std::string no_mirror;
  // A face that already has its mirror in the model gets no second one. The mirror is again tried
  // on a copy, so the face itself is kept when its mirror doesn't fit.
  if (symmetry && game::mirror_face(trial, f) < 0) {
    game::ModelData mirrored = trial;
    if (game::add_mirror_face(mirrored, f) >= 0) {
      no_mirror = room_fault(mirrored);
      if (no_mirror.empty()) trial = std::move(mirrored);
    } else if (trial.faces.size() >= static_cast<size_t>(game::kMaxOrderFaces)) {
      no_mirror = game::too_many_faces();
    } else {
      // With no mirror face yet and room for a face, the only reason add_mirror_face
      // adds none is the vertices' room.
      no_mirror = game::no_room(trial, game::mirror_copy_need(trial, {picked_vertices.begin(), picked_vertices.end()}));
    }
  }
  begin_edit() = std::move(trial);
  end_edit();
  mode = Mode::Faces;
  picked_vertices.clear();
  picked_faces = {f};
  say(no_mirror.empty() ? "A new face. R turns it round if it shows its back."
                        : "A new face without its mirror: " + no_mirror + ".");
}

// Reversing the order of the corners turns a face's other side to the viewer. The mirror twins are
// reversed along with the picks, and as nothing is added, no check of the room is needed.
void Editor::flip_picked() {
  const std::vector<uint16_t> faces = with_mirrors(shown(), picked_faces);
  game::ModelData& model = begin_edit();
  for (uint16_t f : faces) {
    if (f >= model.faces.size()) continue;
    for (auto& polygon : model.faces[f].polygons) std::reverse(polygon.begin(), polygon.end());
  }
  end_edit();
}

void Editor::add_shape(game::Shape shape) {
  const int view = hover_view >= 0 && hover_view < 4 ? hover_view : std::clamp(active_view, 0, 3);
  const Point& target = viewports[static_cast<size_t>(view)].target;
  const double x = on_grid(target[0], grid);
  const double z = on_grid(target[2], grid);
  // A plane lies on the ground at y = 0. Other shapes are placed half their size towards negative
  // y, which is up: a size of 40 gives -20. Dividing by 2.0 keeps the half of an odd size.
  const double y = shape == game::Shape::Plane ? 0.0 : -shape_size / 2.0;
  const std::string name = game::shape_name(shape);
  std::string error;
  game::ModelData trial = shown();
  const std::vector<uint16_t> faces = game::add_shape(trial, shape, {x, y, z}, shape_size, colour, error);
  if (faces.empty()) {
    say("No " + name + ": " + error + ".");
    return;
  }
  if (const std::string fault = room_fault(trial); !fault.empty()) {
    say("No " + name + ": " + fault + ".");
    return;
  }
  std::string no_mirror;
  // A shape centred on the symmetry plane gets no mirror copy. For the others, the picks below
  // hold the first half alone, and move_selected carries the other half along.
  if (symmetry && x != 0) {
    // The mirror half comes whole or not at all: a copy stopped by a limit is dropped
    // with the vertices it had added.
    game::ModelData mirrored = trial;
    if (game::mirror_copy_faces(mirrored, faces).size() == faces.size()) {
      no_mirror = room_fault(mirrored);
      if (no_mirror.empty()) trial = std::move(mirrored);
    } else if (mirrored.faces.size() >= static_cast<size_t>(game::kMaxOrderFaces)) {
      no_mirror = game::too_many_faces();
    } else {
      no_mirror = game::no_room(trial, game::mirror_copy_need(trial, corners_of(trial, faces)));
    }
  }
  begin_edit() = std::move(trial);
  end_edit();
  mode = Mode::Faces;
  picked_vertices.clear();
  picked_faces = faces;
  say(no_mirror.empty() ? name + " added, picked: move, turn or size it."
                        : name + " added without its mirror: " + no_mirror + ".");
}

void Editor::toggle_flag(uint16_t bit) {
  if (picked_faces.empty()) return;
  const std::vector<uint16_t> faces = with_mirrors(shown(), picked_faces);
  game::ModelData trial = shown();
  const uint16_t first = picked_faces.front();
  // The first picked face decides for all of them: if it has the bit, the bit is cleared
  // everywhere, otherwise it is set everywhere. A mixed selection thus becomes uniform at the
  // first use.
  const bool had = first < trial.faces.size() && (trial.faces[first].flags & bit) != 0;
  for (uint16_t f : faces) {
    if (f >= trial.faces.size()) continue;
    uint16_t& flags = trial.faces[f].flags;
    flags = static_cast<uint16_t>(had ? flags & ~bit : flags | bit);
  }
  if (bit == kHiddenFlag) game::faces_changed(trial);
  // Showing hidden faces puts them in the view orders, which take room.
  if (const std::string fault = room_fault(trial); !fault.empty()) {
    say("Not shown: " + fault + ".");
    return;
  }
  begin_edit() = std::move(trial);
  end_edit();
}

void Editor::set_colour(uint8_t new_colour) {
  // The colour is kept even with nothing picked, since new_face and add_shape use it. The mask
  // limits it to 0 to 15, so a face that blended two colours through its upper four bits becomes
  // plain.
  colour = static_cast<uint8_t>(new_colour & 15);
  if (picked_faces.empty()) return;
  const std::vector<uint16_t> faces = with_mirrors(shown(), picked_faces);
  game::ModelData& model = begin_edit();
  for (uint16_t f : faces) {
    if (f < model.faces.size()) model.faces[f].colour = colour;
  }
  end_edit();
}

}  // namespace zolta::ui
