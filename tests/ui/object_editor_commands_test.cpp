// The object editor's commands and model operations on made-up originals: settings
// the commands cycle, when they are enabled, and what each operation does to the model.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "models/model_builder.h"
#include "support/files.h"
#include "tests/ui/object_editor_support.h"

namespace zolta::testing {
namespace {

using ui::Cmd;
using ui::Editor;
using Vertex = game::ModelData::Vertex;

TEST_F(ObjectEditorTest, CommandsCycleTheirSettings) {
  Editor& e = open();
  struct Steps {
    int grid_base;
    std::vector<int> grids;
  };
  for (const Steps& s : {Steps{8, {8, 1, 32, 8}}, Steps{1, {1, 4, 1}}}) {
    e.grid_base = s.grid_base;
    e.grid = s.grid_base;
    for (size_t i = 1; i < s.grids.size(); ++i) {
      e.run_cmd(Cmd::GridSteps, 0);
      EXPECT_EQ(e.grid, s.grids[i]) << s.grid_base << " step " << i;
    }
    EXPECT_EQ(e.status, "Moves in steps of " + std::to_string(s.grids.back()) + ".");
  }

  struct Size {
    Cmd cmd;
    int from;
    int to;
  };
  for (const Size& s : {Size{Cmd::ShapeSmaller, 5, 2}, Size{Cmd::ShapeSmaller, 6, 3}, Size{Cmd::ShapeBigger, 12000, 16000},
                        Size{Cmd::ShapeBigger, 2, 4}}) {
    e.shape_size = s.from;
    e.run_cmd(s.cmd, 0);
    EXPECT_EQ(e.shape_size, s.to) << s.from;
    EXPECT_EQ(e.status, "New shapes " + std::to_string(s.to) + " across.");
  }

  e.hover_view = -1;
  e.active_view = 2;
  e.viewports[2].distance = 35;
  e.run_cmd(Cmd::ZoomIn, 0);
  EXPECT_EQ(e.viewports[2].distance, 30);
  e.viewports[2].distance = 70000;
  e.run_cmd(Cmd::ZoomOut, 0);
  EXPECT_EQ(e.viewports[2].distance, 80000);

  // The axis lock on and off.
  e.run_cmd(Cmd::Axis, 1);
  EXPECT_EQ(e.axis, 'y');
  EXPECT_EQ(e.status, "Along y (up-down) only.");
  e.run_cmd(Cmd::Axis, 1);
  EXPECT_EQ(e.axis, 0);
  EXPECT_EQ(e.status, "Free in the view.");

  e.run_cmd(Cmd::Snap, 0);
  EXPECT_FALSE(e.snap);
  EXPECT_EQ(e.status, "Snap off: points move freely (in the grid's steps).");
  e.run_cmd(Cmd::Symmetry, 0);
  EXPECT_TRUE(e.symmetry);
  EXPECT_EQ(e.status, "Symmetry: what's done on one side of east-west is done on the other.");

  e.view_tool = ui::ViewTool::Pan;
  e.run_cmd(Cmd::Turn, 0);
  EXPECT_EQ(e.tool, ui::Tool::Turn);
  EXPECT_EQ(e.view_tool, ui::ViewTool::None);
  e.run_cmd(Cmd::Orbit, 0);
  EXPECT_EQ(e.view_tool, ui::ViewTool::Orbit);
  e.run_cmd(Cmd::Orbit, 0);
  EXPECT_EQ(e.view_tool, ui::ViewTool::None);
}

TEST_F(ObjectEditorTest, ViewCommandsActOnTheTargetView) {
  Editor& e = open();
  // Every preset sets its angles and projection; Free and values past 8 keep them.
  for (const ui::ViewInfo& info : ui::kViewInfo) {
    ui::Viewport v{ui::ViewKind::Free, !info.flat, 1, 2, 600, {0, 0, 0}};
    v.set(info.kind);
    EXPECT_EQ(v.kind, info.kind) << info.name;
    EXPECT_EQ(v.yaw, info.yaw_deg) << info.name;
    EXPECT_EQ(v.pitch, info.pitch_deg) << info.name;
    EXPECT_EQ(v.flat, info.flat) << info.name;
    for (int kept : {1, 9}) {
      v.set(static_cast<ui::ViewKind>(kept));
      EXPECT_EQ(static_cast<int>(v.kind), kept);
      EXPECT_EQ(v.yaw, info.yaw_deg) << info.name;
      EXPECT_EQ(v.flat, info.flat) << info.name;
    }
  }
  // Flat on a flat Top view: a perspective view with the Top view's angles, then Free.
  e.hover_view = 0;
  e.open_menu = 2;
  e.run_cmd(Cmd::Flat, 0);
  EXPECT_EQ(e.open_menu, -1);
  EXPECT_EQ(e.viewports[0].kind, ui::ViewKind::Perspective);
  EXPECT_FALSE(e.viewports[0].flat);
  EXPECT_EQ(e.viewports[0].yaw, 180);
  EXPECT_EQ(e.viewports[0].pitch, 90);
  e.run_cmd(Cmd::Flat, 0);
  EXPECT_EQ(e.viewports[0].kind, ui::ViewKind::Free);
  EXPECT_TRUE(e.viewports[0].flat);

  // An open view menu wins over the hovered view; the target becomes active.
  e.view_menu = 1;
  e.run_cmd(Cmd::SetView, static_cast<int>(ui::ViewKind::Isometric));
  EXPECT_EQ(e.view_menu, -1);
  EXPECT_EQ(e.active_view, 1);
  EXPECT_EQ(e.viewports[1].kind, ui::ViewKind::Isometric);
  EXPECT_EQ(e.viewports[1].pitch, 35.264);
  EXPECT_TRUE(e.viewports[1].flat);
  e.hover_view = 2;
  e.run_cmd(Cmd::SetView, static_cast<int>(ui::ViewKind::Free));  // keeps the angles
  EXPECT_EQ(e.viewports[2].kind, ui::ViewKind::Free);
  EXPECT_EQ(e.viewports[2].yaw, 90);
  EXPECT_TRUE(e.viewports[2].flat);

  // Four views off over view 1 makes it the single view; off outside the views keeps it.
  e.hover_view = 1;
  e.active_view = 3;
  e.run_cmd(Cmd::FourViews, 0);
  EXPECT_FALSE(e.four_views);
  EXPECT_EQ(e.active_view, 1);
  e.run_cmd(Cmd::FourViews, 0);
  e.hover_view = -1;
  e.active_view = 3;
  e.run_cmd(Cmd::FourViews, 0);
  EXPECT_EQ(e.active_view, 3);
}

TEST_F(ObjectEditorTest, EnabledFollowsThePicks) {
  Editor& e = open();
  struct Case {
    ui::Mode mode;
    std::vector<uint16_t> vertices;
    std::vector<uint16_t> faces;
    std::vector<Cmd> on;
    std::vector<Cmd> off;
  };
  const Case cases[] = {
      {ui::Mode::Vertices, {}, {}, {Cmd::Save, Cmd::PickAll, Cmd::AddShape, Cmd::Close},
       {Cmd::RevertObject, Cmd::Undo, Cmd::Redo, Cmd::Delete, Cmd::MirrorCopy, Cmd::Extrude, Cmd::NewFace,
        Cmd::VertexPlace, Cmd::HidesBack}},
      {ui::Mode::Vertices, {4}, {}, {Cmd::Delete, Cmd::MirrorCopy, Cmd::VertexPlace}, {Cmd::NewFace, Cmd::Extrude}},
      {ui::Mode::Vertices, {4, 5}, {}, {Cmd::NewFace}, {Cmd::VertexPlace, Cmd::FlipFaces}},
      {ui::Mode::Faces, {4, 5}, {}, {Cmd::Delete}, {Cmd::NewFace, Cmd::VertexPlace}},
      {ui::Mode::Faces, {}, {2}, {Cmd::Extrude, Cmd::FlipFaces, Cmd::HidesBack, Cmd::Outlined, Cmd::Hidden},
       {Cmd::NewFace}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    e.mode = cases[i].mode;
    e.picked_vertices = cases[i].vertices;
    e.picked_faces = cases[i].faces;
    for (Cmd c : cases[i].on) EXPECT_TRUE(e.enabled(c)) << i << " " << static_cast<int>(c);
    for (Cmd c : cases[i].off) EXPECT_FALSE(e.enabled(c)) << i << " " << static_cast<int>(c);
  }
  // A disabled command only closes the menus.
  e.picked_faces.clear();
  e.open_menu = 1;
  e.run_cmd(Cmd::Undo, 0);
  EXPECT_EQ(e.open_menu, -1);
}

TEST_F(ObjectEditorTest, CloseAsksOnlyWithUnsavedEdits) {
  Editor& e = open();
  e.run_cmd(Cmd::Close, 0);
  EXPECT_TRUE(e.leaving);
  EXPECT_EQ(e.prompt, ui::Prompt::None);
  e.leaving = false;
  e.unsaved = true;
  e.run_cmd(Cmd::Close, 0);
  EXPECT_FALSE(e.leaving);
  EXPECT_EQ(e.prompt, ui::Prompt::SaveChanges);
}

TEST_F(ObjectEditorTest, PicksAndModes) {
  Editor& e = open();
  e.run_cmd(Cmd::PickAll, 0);
  EXPECT_EQ(e.picked_vertices, (std::vector<uint16_t>{4, 5, 6, 7, 8, 9, 10, 11}));
  e.run_cmd(Cmd::PickFaces, 0);
  EXPECT_EQ(e.picked_faces, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(e.picked_vertices.empty());
  e.run_cmd(Cmd::PickAll, 0);
  EXPECT_EQ(e.picked_faces.size(), 6u);

  // Faces whose corners are all picked, and back to their vertices.
  game::ModelData model = reference_only();
  model.vertices.insert(model.vertices.end(), {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}});
  game::ModelData::Face triangle = quad(4, 5, 6, 6);
  triangle.polygons = {{4, 5, 6}};
  model.faces = {quad(4, 5, 7, 6), triangle};
  e.originals[1] = model;
  e.mode = ui::Mode::Vertices;
  e.picked_vertices = {6, 4, 5};
  e.set_mode(ui::Mode::Faces);
  EXPECT_EQ(e.picked_faces, (std::vector<uint16_t>{1}));
  EXPECT_TRUE(e.picked_vertices.empty());
  e.set_mode(ui::Mode::Vertices);
  EXPECT_EQ(e.picked_vertices, (std::vector<uint16_t>{4, 5, 6}));

  // Only the reference frame: Pick all picks nothing.
  e.originals[1] = reference_only();
  e.run_cmd(Cmd::PickAll, 0);
  EXPECT_TRUE(e.picked_vertices.empty());
  EXPECT_TRUE(e.picked_faces.empty());

  // The vertex's place as the typing box starts it.
  e.originals[1] = cube();
  e.picked_vertices = {5};
  e.run_cmd(Cmd::VertexPlace, 0);
  EXPECT_EQ(e.prompt, ui::Prompt::VertexPlace);
  EXPECT_EQ(e.prompt_text, "10 -10 -10");
}

// A model of the reference frame and the given vertices, shown as slot 1.
void show(Editor& e, std::vector<Vertex> extra) {
  game::ModelData model = reference_only();
  model.vertices.insert(model.vertices.end(), extra.begin(), extra.end());
  e.originals[1] = model;
  e.pack.models.clear();
  e.clear_picks();
}

Vertex at(const Editor& e, uint16_t v) { return e.shown().vertices.at(v); }

// New shapes 16 across on a grid of 4, at x (and y and z 0) in the perspective view with
// the pointer over no view.
void aim_shapes(Editor& e, double x) {
  e.hover_view = -1;
  e.active_view = 3;
  e.viewports[3].target = {x, 0, 0};
  e.grid = 4;
  e.shape_size = 16;
}

TEST_F(ObjectEditorTest, MovesTurnsAndSizes) {
  Editor& e = open();
  struct Nudge {
    bool symmetry;
    std::vector<Vertex> model;
    std::vector<uint16_t> picked;
    std::array<double, 3> delta;
    std::vector<Vertex> after;  // vertices 4 up
  };
  const Nudge nudges[] = {
      {false, {{31990, 0, 0}}, {4}, {20, 0, 0}, {{32000, 0, 0}}},
      {false, {{0, 0, 0}}, {4}, {-64010, 0, 0}, {{-32000, 0, 0}}},
      {false, {{0, 0, 0}}, {4}, {0.5, -0.5, 1.49}, {{1, -1, 1}}},
      {true, {{10, 0, 0}, {-10, 0, 0}}, {4}, {5, 0, 0}, {{15, 0, 0}, {-15, 0, 0}}},
      {true, {{0, 3, 0}}, {4}, {5, 0, 0}, {{0, 3, 0}}},
      {false, {{10, 0, 0}, {-10, 0, 0}}, {4}, {5, 0, 0}, {{15, 0, 0}, {-10, 0, 0}}},
  };
  for (size_t i = 0; i < std::size(nudges); ++i) {
    show(e, nudges[i].model);
    e.symmetry = nudges[i].symmetry;
    e.picked_vertices = nudges[i].picked;
    e.nudge(nudges[i].delta);
    for (size_t v = 0; v < nudges[i].after.size(); ++v) EXPECT_EQ(at(e, 4 + v), nudges[i].after[v]) << i;
  }
  e.symmetry = false;

  // Turning one vertex changes nothing; two turn about their centre.
  show(e, {{10, 0, 0}, {-10, 0, 0}});
  e.picked_vertices = {4};
  e.turn_by({0, 1, 0}, 90);
  EXPECT_EQ(ui::edited(e.pack, 1), nullptr);
  EXPECT_EQ(at(e, 4), (Vertex{10, 0, 0}));
  e.picked_vertices = {4, 5};
  e.turn_by({0, 1, 0}, 90);
  EXPECT_EQ(at(e, 4), (Vertex{0, 0, -10}));
  EXPECT_EQ(at(e, 5), (Vertex{0, 0, 10}));

  // Sizing along y only, about the centre (2, 15, 3).
  show(e, {{0, 10, 0}, {4, 20, 6}});
  e.picked_vertices = {4, 5};
  e.axis = 'y';
  e.size_by(2);
  EXPECT_EQ(at(e, 4), (Vertex{0, 5, 0}));
  EXPECT_EQ(at(e, 5), (Vertex{4, 25, 6}));
  e.axis = 0;
  e.size_by(0.5);
  EXPECT_EQ(at(e, 4), (Vertex{1, 10, 2}));  // z: 3 - 1.5 rounds to 2, away from zero
  EXPECT_EQ(at(e, 5), (Vertex{3, 20, 5}));

  // Placing: every selected vertex at the point, the twin following with symmetry.
  show(e, {{7, 1, 1}, {-7, 1, 1}});
  e.symmetry = true;
  e.picked_vertices = {4};
  e.transform_picked({20, -3, 4});
  EXPECT_EQ(at(e, 4), (Vertex{20, -3, 4}));
  EXPECT_EQ(at(e, 5), (Vertex{-20, -3, 4}));
}

TEST_F(ObjectEditorTest, NewVerticesAndFaces) {
  Editor& e = open();
  // Nothing picked: at the view's target, rounded.
  show(e, {{10, 0, 0}, {30, 0, 0}});
  e.hover_view = -1;
  e.active_view = 3;
  e.viewports[3].target = {2.5, -1.4, 7.6};
  e.grid = 4;
  e.new_vertex();
  EXPECT_EQ(at(e, 6), (Vertex{3, -1, 8}));
  EXPECT_EQ(e.picked_vertices, (std::vector<uint16_t>{6}));
  EXPECT_EQ(e.mode, ui::Mode::Vertices);
  // A vertex picked: two grid steps east of the selection's centre.
  e.picked_vertices = {4, 5};
  e.new_vertex();
  EXPECT_EQ(at(e, 7), (Vertex{28, 0, 0}));
  // With symmetry its twin comes too.
  e.symmetry = true;
  e.picked_vertices = {4};
  e.new_vertex();
  EXPECT_EQ(at(e, 8), (Vertex{18, 0, 0}));
  EXPECT_EQ(at(e, 9), (Vertex{-18, 0, 0}));
  e.symmetry = false;

  // The game's limit of 124 vertices besides the reference frame.
  game::ModelData full = reference_only();
  while (full.vertices.size() < 128) full.vertices.push_back({static_cast<int16_t>(full.vertices.size()), 0, 0});
  e.originals[1] = full;
  e.pack.models.clear();
  const size_t records = e.undo.size();
  e.new_vertex();
  EXPECT_EQ(e.status, "The game takes 124 vertices at most.");
  EXPECT_EQ(e.undo.size(), records);

  // Two picked vertices make a line, three a filled face in the editor's colour.
  show(e, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
  e.colour = 9;
  e.picked_vertices = {4, 5};
  e.new_face();
  const game::ModelData::Face& line = e.shown().faces.at(0);
  EXPECT_EQ(line.flags & 0x000E, 0x0004);
  EXPECT_EQ(line.polygons, (std::vector<std::vector<uint16_t>>{{4, 5}}));
  EXPECT_EQ(e.mode, ui::Mode::Faces);
  EXPECT_EQ(e.picked_faces, (std::vector<uint16_t>{0}));
  EXPECT_EQ(e.status, "A new face. R turns it round if it shows its back.");
  e.mode = ui::Mode::Vertices;
  e.picked_vertices = {6, 5, 4};
  e.new_face();
  const game::ModelData::Face& filled = e.shown().faces.at(1);
  EXPECT_EQ(filled.flags, 0x2001);  // the usual style when there is no filled face
  EXPECT_EQ(filled.colour, 9);
  EXPECT_EQ(filled.polygons, (std::vector<std::vector<uint16_t>>{{6, 5, 4}}));

  // Turning faces round reverses their corners.
  e.flip_picked();
  EXPECT_EQ(e.shown().faces.at(1).polygons, (std::vector<std::vector<uint16_t>>{{4, 5, 6}}));

  // More than 16 corners.
  e.mode = ui::Mode::Vertices;
  e.picked_vertices.assign(17, 4);
  e.new_face();
  EXPECT_EQ(e.status, "A face has 16 corners at most.");
  EXPECT_EQ(e.shown().faces.size(), 2u);
}

TEST_F(ObjectEditorTest, FlagsColoursAndDeleting) {
  Editor& e = open();
  game::ModelData model = cube();
  model.faces[0].flags = 0x0000;
  model.faces[1].flags = 0x0001;
  e.originals[1] = model;
  e.mode = ui::Mode::Faces;
  e.picked_faces = {0, 1};
  e.run_cmd(Cmd::HidesBack, 0);
  EXPECT_EQ(e.shown().faces[0].flags & 1, 1);
  EXPECT_EQ(e.shown().faces[1].flags & 1, 1);
  e.run_cmd(Cmd::HidesBack, 0);
  EXPECT_EQ(e.shown().faces[0].flags & 1, 0);
  EXPECT_EQ(e.shown().faces[1].flags & 1, 0);
  e.run_cmd(Cmd::Hidden, 0);
  EXPECT_EQ(e.shown().faces[1].flags & 0x4000, 0x4000);
  EXPECT_TRUE(e.shown().orders[0].empty());

  e.run_cmd(Cmd::SetColour, 0x13);
  EXPECT_EQ(e.colour, 3);
  EXPECT_EQ(e.shown().faces[0].colour, 3);
  EXPECT_EQ(e.shown().faces[2].colour, 12);
  e.clear_picks();
  const size_t records = e.undo.size();
  e.run_cmd(Cmd::SetColour, 5);
  EXPECT_EQ(e.colour, 5);
  EXPECT_EQ(e.undo.size(), records);

  // Deleting faces, then vertices (a twin goes with symmetry).
  e.picked_faces = {0};
  e.run_cmd(Cmd::Delete, 0);
  EXPECT_EQ(e.shown().faces.size(), 5u);
  EXPECT_TRUE(e.picked_faces.empty());
  e.mode = ui::Mode::Vertices;
  e.symmetry = true;
  e.picked_vertices = {4};  // (-10, -10, -10), its twin vertex 5
  e.run_cmd(Cmd::Delete, 0);
  EXPECT_EQ(e.shown().vertices.size(), 10u);
  EXPECT_TRUE(e.picked_vertices.empty());
}

TEST_F(ObjectEditorTest, ShapesMirrorsAndExtrusion) {
  Editor& e = open();
  struct Case {
    game::Shape shape;
    int size;
    double y;
  };
  for (const Case& c : {Case{game::Shape::Plane, 16, 0}, Case{game::Shape::Cube, 16, -8}}) {
    show(e, {});
    e.hover_view = 1;
    e.viewports[1].target = {13, 99, -2};
    e.grid = 8;
    e.shape_size = c.size;
    e.add_shape(c.shape);
    const game::ModelData& m = e.shown();
    ASSERT_GT(m.vertices.size(), 4u);
    std::array<double, 3> low{1e9, 1e9, 1e9};
    std::array<double, 3> high{-1e9, -1e9, -1e9};
    for (size_t v = 4; v < m.vertices.size(); ++v) {
      for (int a = 0; a < 3; ++a) {
        low[a] = std::min<double>(low[a], m.vertices[v][a]);
        high[a] = std::max<double>(high[a], m.vertices[v][a]);
      }
    }
    EXPECT_EQ((low[0] + high[0]) / 2, 16) << game::shape_name(c.shape);
    EXPECT_EQ((low[1] + high[1]) / 2, c.y) << game::shape_name(c.shape);
    EXPECT_EQ((low[2] + high[2]) / 2, 0) << game::shape_name(c.shape);
    EXPECT_EQ(e.mode, ui::Mode::Faces);
    EXPECT_EQ(e.picked_faces.size(), m.faces.size());
    EXPECT_EQ(e.status, std::string(game::shape_name(c.shape)) + " added, picked: move, turn or size it.");
  }
  // No room: the refusal and no record.
  game::ModelData full = reference_only();
  while (full.vertices.size() < 126) full.vertices.push_back({static_cast<int16_t>(full.vertices.size()), 0, 0});
  e.originals[1] = full;
  e.pack.models.clear();
  const size_t records = e.undo.size();
  e.add_shape(game::Shape::Cube);
  EXPECT_EQ(e.status.rfind("No Cube: ", 0), 0u) << e.status;
  EXPECT_EQ(e.undo.size(), records);
  EXPECT_EQ(ui::edited(e.pack, 1), nullptr);

  // A mirror copy of a vertex.
  show(e, {{12, 3, 4}});
  e.mode = ui::Mode::Vertices;
  e.picked_vertices = {4};
  e.run_cmd(Cmd::MirrorCopy, 0);
  EXPECT_EQ(at(e, 5), (Vertex{-12, 3, 4}));
  EXPECT_EQ(e.picked_vertices, (std::vector<uint16_t>{5}));
  EXPECT_EQ(e.status, "Mirrored across east-west.");

  // Extrusion depth from the radius and the grid: 100 x 0.15 / 4 = 3.75 rounds to 4
  // steps, 16 units; 40 x 0.15 = 6 with steps of 1.
  struct Depth {
    double radius;
    int grid_base;
    int depth;
  };
  for (const Depth& d : {Depth{100, 4, 16}, Depth{40, 1, 6}}) {
    game::ModelData square = reference_only();
    square.vertices.insert(square.vertices.end(), {{0, 0, 0}, {0, 0, 40}, {40, 0, 40}, {40, 0, 0}});
    square.faces = {quad(4, 5, 6, 7)};
    e.originals[1] = square;
    e.pack.models.clear();
    e.mode = ui::Mode::Faces;
    e.picked_faces = {0};
    e.radius = d.radius;
    e.grid_base = d.grid_base;
    e.run_cmd(Cmd::Extrude, 0);
    EXPECT_EQ(e.status, "Extruded. Drag the picked faces to pull them further.");
    EXPECT_EQ(e.picked_faces, (std::vector<uint16_t>{0}));
    const game::ModelData& m = e.shown();
    for (uint16_t v : m.faces[0].polygons[0]) EXPECT_EQ(std::abs(m.vertices[v][1]), d.depth) << d.radius;
  }
  // A line face cannot be extruded.
  e.originals[1]->faces[0].flags = 0x0004;
  e.originals[1]->faces[0].polygons = {{4, 5}};
  e.pack.models.clear();
  e.picked_faces = {0};
  e.extrude_picked();
  EXPECT_EQ(e.status.rfind("Not extruded: ", 0), 0u) << e.status;
  EXPECT_EQ(ui::edited(e.pack, 1), nullptr);
}

// Mirrors near the game's vertex limit: a mirror copy that cannot be made whole copies
// nothing (no stray vertices, no undo step) and says why; a new shape or face keeps
// itself but not a half-made mirror, and says so.
TEST_F(ObjectEditorTest, MirrorsThatDoNotFitLeaveNothingHalfMade) {
  Editor& e = open();
  // A triangle on vertices 4-6 (face 0) east of the plane, then vertices without twins
  // up to `count`.
  auto model_of = [](size_t count) {
    game::ModelData model = reference_only();
    model.vertices.insert(model.vertices.end(), {{10, 0, 0}, {20, 0, 0}, {10, 10, 0}});
    game::ModelData::Face face = quad(4, 5, 6, 6);
    face.polygons = {{4, 5, 6}};
    model.faces = {face};
    while (model.vertices.size() < count)
      model.vertices.push_back({static_cast<int16_t>(1000 + model.vertices.size()), 0, 0});
    return model;
  };
  auto show_model = [&](const game::ModelData& model) {
    e.originals[1] = model;
    e.pack.models.clear();
    e.undo.clear();
    e.clear_picks();
  };

  struct Copy {
    const char* name;
    size_t vertices;
    ui::Mode mode;
    std::vector<uint16_t> picked;
    std::string status;
    std::vector<uint16_t> picked_after;  // the copies, or the picks kept when refused
  };
  const std::string kRefused = "Not mirrored: no room: that needs ";
  for (const Copy& c : {
           Copy{"a vertex in a full model", 128, ui::Mode::Vertices, {4},
                kRefused + "1 more vertices, and the game takes 124 (this has 124).", {4}},
           Copy{"two vertices, room for one", 127, ui::Mode::Vertices, {4, 5},
                kRefused + "2 more vertices, and the game takes 124 (this has 123).", {4, 5}},
           Copy{"a triangle, room for two corners", 126, ui::Mode::Faces, {0},
                kRefused + "3 more vertices, and the game takes 124 (this has 122).", {0}},
           Copy{"a triangle with room", 125, ui::Mode::Faces, {0}, "Mirrored across east-west.", {1}},
       }) {
    SCOPED_TRACE(c.name);
    const game::ModelData before = model_of(c.vertices);
    show_model(before);
    e.mode = c.mode;
    (c.mode == ui::Mode::Faces ? e.picked_faces : e.picked_vertices) = c.picked;
    e.run_cmd(Cmd::MirrorCopy, 0);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(c.mode == ui::Mode::Faces ? e.picked_faces : e.picked_vertices, c.picked_after);
    const bool copied = c.picked_after != c.picked;
    EXPECT_EQ(e.undo.size(), copied ? 1u : 0u);
    if (copied) {
      EXPECT_EQ(e.shown().vertices.size(), 128u);
      EXPECT_EQ(e.shown().faces.at(1).polygons, (std::vector<std::vector<uint16_t>>{{127, 126, 125}}));
    } else {
      EXPECT_EQ(ui::edited(e.pack, 1), nullptr);
    }
  }

  // A cube 16 across at x = 100 fits (116 + 8 vertices) but its mirror does not: the
  // cube alone, one undo step, and the saved pack holds just that.
  e.symmetry = true;
  show_model(model_of(116));
  aim_shapes(e, 100);
  e.add_shape(game::Shape::Cube);
  EXPECT_EQ(e.status,
            "Cube added without its mirror: no room: that needs 8 more vertices, and the game takes 124 "
            "(this has 120).");
  EXPECT_EQ(e.undo.size(), 1u);
  EXPECT_EQ(e.picked_faces, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
  game::ModelData cube_alone = model_of(116);
  std::string error;
  game::add_shape(cube_alone, game::Shape::Cube, {100, -8, 0}, 16, e.colour, error);
  ASSERT_TRUE(e.save("Mirror"));
  game::ModelPack expected;
  expected.models[1] = cube_alone;
  EXPECT_EQ(read_text(dir_ / "objects" / "Mirror.zobj"), expected.serialize());

  // A new face in a full model: the face, without its mirror.
  show_model(model_of(128));
  e.mode = ui::Mode::Vertices;
  e.picked_vertices = {4, 6, 5};
  e.new_face();
  EXPECT_EQ(e.status,
            "A new face without its mirror: no room: that needs 3 more vertices, and the game takes 124 "
            "(this has 124).");
  EXPECT_EQ(e.shown().faces.size(), 2u);
  EXPECT_EQ(e.undo.size(), 1u);

  // A new vertex that fills the model: the vertex, without its twin, and a status saying so.
  show_model(model_of(127));
  e.clear_picks();
  e.new_vertex();
  ASSERT_EQ(e.shown().vertices.size(), 128u);
  EXPECT_NE(e.shown().vertices[127][0], 0);
  EXPECT_EQ(e.status,
            "A new vertex without its mirror: no room: that needs 1 more vertices, and the game takes 124 "
            "(this has 124).");
  EXPECT_EQ(e.picked_vertices, (std::vector<uint16_t>{127}));
}

// The game's limits on every edit that adds faces, points or vertices: a refusal names the
// limit and leaves no undo step; and M on a model that has its mirror adds nothing.
TEST_F(ObjectEditorTest, EditsStopWhereTheGameDoes) {
  Editor& e = open();
  // A cube east of the plane, everything picked and mirrored, 14 times over.
  show(e, {});
  aim_shapes(e, 40);
  e.add_shape(game::Shape::Cube);
  for (int press = 0; press < 14; ++press) {
    e.run_cmd(Cmd::PickAll, 0);
    e.run_cmd(Cmd::MirrorCopy, 0);
  }
  EXPECT_EQ(e.shown().faces.size(), 12u);
  EXPECT_EQ(e.shown().vertices.size(), 20u);
  EXPECT_EQ(e.undo.size(), 2u);  // the cube and its first mirror
  EXPECT_EQ(e.status, "The mirror is there already, now picked.");
  EXPECT_EQ(e.picked_faces, (std::vector<uint16_t>{6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5}));

  // Faces: models of n copies of the triangle 4-5-6, east of the plane.
  struct Case {
    const char* name;
    size_t faces;
    bool symmetry;
    std::function<void(Editor&)> edit;
    std::string status;
    size_t faces_after;
  };
  const std::string limit = "the game takes 257 faces at most.";
  auto new_face = [](Editor& ed) {
    ed.mode = ui::Mode::Vertices;
    ed.picked_vertices = {4, 5, 7};
    ed.new_face();
  };
  auto on_face_0 = [](Cmd cmd) {
    return [cmd](Editor& ed) {
      ed.mode = ui::Mode::Faces;
      ed.picked_faces = {0};
      ed.run_cmd(cmd, 0);
    };
  };
  const std::vector<Case> cases = {
      {"a new face", 257, false, new_face, "No new face: " + limit, 257},
      {"a new face's mirror", 256, true, new_face, "A new face without its mirror: " + limit, 257},
      {"a mirror copy", 257, false, on_face_0(Cmd::MirrorCopy), "Not mirrored: " + limit, 257},
      {"a cube", 252, false, [](Editor& ed) { ed.add_shape(game::Shape::Cube); }, "No Cube: " + limit, 252},
      {"an extrusion", 255, false, on_face_0(Cmd::Extrude), "Not extruded: " + limit, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game::ModelData model = reference_only();
    model.vertices.insert(model.vertices.end(), {{10, 0, 0}, {20, 0, 0}, {10, 10, 0}, {20, 10, 0}});
    model.faces.assign(c.faces, quad(4, 5, 6, 6));
    for (auto& face : model.faces) face.polygons = {{4, 5, 6}};
    e.originals[1] = model;
    e.pack.models.clear();
    e.undo.clear();
    e.clear_picks();
    e.symmetry = c.symmetry;
    c.edit(e);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.shown().faces.size(), c.faces_after);
    EXPECT_EQ(e.undo.size(), c.faces_after > c.faces ? 1u : 0u);
  }
  e.symmetry = false;

  // The model area: model 3 of the pack leaves room for one more vertex of model 1.
  show(e, {});
  e.pack.models[3] = game::testing::model_of_bytes(65536 - game::area_bytes(e.shown()) - 6);
  e.new_vertex();
  EXPECT_EQ(e.shown().vertices.size(), 5u);
  EXPECT_EQ(e.pack_area_bytes(), 65536u);
  e.new_vertex();
  EXPECT_EQ(e.status, "No new vertex: the edited models are more than the 64 KB the game has room for.");
  EXPECT_EQ(e.shown().vertices.size(), 5u);
  ASSERT_TRUE(e.save("Full"));
  e.pack.models[3] = game::testing::model_of_bytes(65536 - game::area_bytes(e.shown()) + 2);
  EXPECT_FALSE(e.save("Full"));
  EXPECT_EQ(e.status, "Not saved: the edited models are more than the 64 KB the game has room for.");

  // A hidden face shown again takes its place in the eight orders, 16 bytes.
  show(e, {{10, 0, 0}, {20, 0, 0}, {10, 10, 0}});
  e.originals[1]->faces = {quad(4, 5, 6, 6)};
  e.originals[1]->faces[0].polygons = {{4, 5, 6}};
  e.originals[1]->faces[0].flags = 0x4001;
  e.pack.models[3] = game::testing::model_of_bytes(65536 - game::area_bytes(e.shown()) - 14);
  e.mode = ui::Mode::Faces;
  e.picked_faces = {0};
  e.run_cmd(Cmd::Hidden, 0);
  EXPECT_EQ(e.status, "Not shown: the edited models are more than the 64 KB the game has room for.");
  EXPECT_EQ(e.shown().faces[0].flags, 0x4001);

  // With city objects in the pack, the model that follows the game's table moves into
  // the area as well, unless the pack has its own version of it.
  e.pack.models.clear();
  e.pack.objects[kCityRoutine] = e.city_originals.at(kCityRoutine);
  const size_t tower = game::area_bytes(e.city_originals.at(kCityRoutine));
  EXPECT_EQ(e.pack_area_bytes(), tower);
  e.moved_slot = 0;
  EXPECT_EQ(e.pack_area_bytes(), tower + game::area_bytes(*e.originals[0]));
  e.pack.models[0] = reference_only();
  EXPECT_EQ(e.pack_area_bytes(), tower + game::area_bytes(reference_only()));
}


// An edit that keeps the model's size still takes room in the model area when it is the
// model's first (the pack takes the whole model) or puts the game's own model back where
// the pack had a smaller one: past the area it is refused like the edits that add.
TEST_F(ObjectEditorTest, EditsThatBringAWholeModelIntoAFullAreaAreRefused) {
  Editor& e = open();
  const std::string refused = "Not changed: the edited models are more than the 64 KB the game has room for.";
  game::ModelData triangle = reference_only();
  triangle.vertices.insert(triangle.vertices.end(), {{10, 0, 0}, {20, 0, 0}, {10, 10, 0}});
  triangle.faces = {quad(4, 5, 6, 6)};
  triangle.faces[0].polygons = {{4, 5, 6}};
  game::make_orders(triangle);

  struct Case {
    const char* name;
    std::function<void(Editor&)> edit;
  };
  auto on_face_0 = [](Cmd cmd, int arg) {
    return [cmd, arg](Editor& ed) {
      ed.mode = ui::Mode::Faces;
      ed.picked_faces = {0};
      ed.run_cmd(cmd, arg);
    };
  };
  const std::vector<Case> cases = {
      {"a nudge", [](Editor& ed) { ed.picked_vertices = {4}; ed.nudge({1, 0, 0}); }},
      {"a colour", on_face_0(Cmd::SetColour, 3)},
      {"a flip", on_face_0(Cmd::FlipFaces, 0)},
      {"an outline", on_face_0(Cmd::Outlined, 0)},
      {"a deleted vertex", [](Editor& ed) { ed.picked_vertices = {6}; ed.delete_picked(); }},
      {"a drag",
       [](Editor& ed) {
         ed.picked_vertices = {4};
         ed.arm_drag(0, 4);
         ui::edit_slot(ed.pack, ed.current).vertices[4][0] = 12;
         ed.end_drag(true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e.originals[1] = triangle;
    e.pack.models.clear();
    // Room for less than the reference frame alone: no version of model 1 fits.
    e.pack.models[3] = game::testing::model_of_bytes(65536 - game::area_bytes(reference_only()) + 2);
    e.undo.clear();
    e.clear_picks();
    e.mode = ui::Mode::Vertices;
    e.status.clear();
    c.edit(e);
    EXPECT_EQ(e.status, refused);
    EXPECT_EQ(ui::edited(e.pack, 1), nullptr);
    EXPECT_TRUE(e.undo.empty());
    EXPECT_LE(e.pack_area_bytes(), 65536u);
  }

  // With room for the whole model the same first edit is taken.
  e.pack.models.clear();
  e.pack.models[3] = game::testing::model_of_bytes(65536 - game::area_bytes(triangle));
  e.clear_picks();
  e.picked_vertices = {4};
  e.nudge({1, 0, 0});
  ASSERT_NE(ui::edited(e.pack, 1), nullptr);
  EXPECT_EQ(e.shown().vertices[4], (Vertex{11, 0, 0}));
  EXPECT_EQ(e.pack_area_bytes(), 65536u);

  // The model that city objects move into the area: putting the game's own back in place
  // of the pack's smaller one is refused when it does not fit, and kept as it was.
  e.pack.models.clear();
  e.undo.clear();
  e.moved_slot = 1;
  e.pack.objects[kCityRoutine] = e.city_originals.at(kCityRoutine);
  e.pack.models[1] = reference_only();
  const size_t tower = game::area_bytes(e.city_originals.at(kCityRoutine));
  e.pack.models[3] = game::testing::model_of_bytes(65536 - tower - game::area_bytes(triangle) + 2);
  e.current = 1;
  e.revert_object();
  EXPECT_EQ(e.status, refused);
  ASSERT_NE(ui::edited(e.pack, 1), nullptr);
  EXPECT_EQ(*ui::edited(e.pack, 1), reference_only());
  EXPECT_TRUE(e.undo.empty());
  EXPECT_LE(e.pack_area_bytes(), 65536u);
}

// Every kind of edit, one after another over three items: each is one step, undoing them
// one by one gives back each pack before, byte for byte, and redoing them each pack after.
TEST_F(ObjectEditorTest, UndoAndRedoRetraceEveryKindOfEdit) {
  using ui::Mode;
  struct Case {
    const char* name;
    std::function<void(Editor&)> edit;
  };
  const auto vertices = [](Editor& e, std::vector<uint16_t> picks) {
    e.mode = Mode::Vertices;
    e.picked_faces.clear();
    e.picked_vertices = std::move(picks);
  };
  const auto faces = [](Editor& e, std::vector<uint16_t> picks) {
    e.mode = Mode::Faces;
    e.picked_vertices.clear();
    e.picked_faces = std::move(picks);
  };
  const Case cases[] = {
      {"nudge", [&](Editor& e) { vertices(e, {4, 9}); e.nudge({3, 0, -2}); }},
      {"turn", [&](Editor& e) { vertices(e, {4, 5, 6}); e.turn_by({0, 1, 0}, 30); }},
      {"size", [&](Editor& e) { vertices(e, {5, 6, 7, 8}); e.size_by(1.5); }},
      {"place", [&](Editor& e) { vertices(e, {7}); e.transform_picked({1, 2, 3}); }},
      {"mirror", [&](Editor& e) { vertices(e, {7}); e.mirror_copy(); }},
      {"new vertex", [&](Editor& e) { vertices(e, {10}); e.new_vertex(); }},
      {"new face", [&](Editor& e) { vertices(e, {4, 5, 12}); e.new_face(); }},
      {"flip", [&](Editor& e) { faces(e, {0}); e.flip_picked(); }},
      {"colour", [&](Editor& e) { faces(e, {1, 2}); e.set_colour(9); }},
      {"hidden", [&](Editor& e) { faces(e, {3}); e.toggle_flag(game::ModelData::kHiddenFlag); }},
      {"outlined", [&](Editor& e) { faces(e, {4}); e.toggle_flag(game::kOutlinedFlag); }},
      {"extrude", [&](Editor& e) { faces(e, {5}); e.extrude_picked(); }},
      {"shape", [&](Editor& e) { e.add_shape(game::Shape::Pyramid); }},
      {"delete faces", [&](Editor& e) { faces(e, {2}); e.delete_picked(); }},
      {"delete vertices", [&](Editor& e) { vertices(e, {5}); e.delete_picked(); }},
      {"drag",
       [&](Editor& e) {
         vertices(e, {6, 8});
         e.arm_drag(0, -1);
         ui::edit_slot(e.pack, e.current).vertices[6][2] += 5;
         e.drag.moved = true;
         e.end_drag(true);
       }},
      {"an item without an entry", [&](Editor& e) { e.step_model(1); vertices(e, {4}); e.nudge({0, 7, 0}); }},
      {"a city object", [&](Editor& e) { e.step_model(1); vertices(e, {5, 6}); e.nudge({-4, 0, 0}); }},
      {"put back", [&](Editor& e) { e.revert_object(); }},
      {"back to the first item", [&](Editor& e) { e.step_model(-2); vertices(e, {11}); e.nudge({1, 1, 1}); }},
  };
  Editor& e = open();
  std::vector<game::ModelPack> packs = {e.pack};
  for (const Case& c : cases) {
    const size_t steps = e.undo.size();
    c.edit(e);
    ASSERT_EQ(e.undo.size(), steps + 1) << c.name << ": " << e.status;
    packs.push_back(e.pack);
  }
  for (size_t i = std::size(cases); i > 0; --i) {
    e.undo_edit();
    EXPECT_TRUE(e.pack == packs[i - 1]) << "undo of " << cases[i - 1].name;
    EXPECT_EQ(e.pack.serialize(), packs[i - 1].serialize()) << "undo of " << cases[i - 1].name;
  }
  EXPECT_TRUE(e.undo.empty());
  for (size_t i = 0; i < std::size(cases); ++i) {
    e.redo_edit();
    EXPECT_TRUE(e.pack == packs[i + 1]) << "redo of " << cases[i].name;
  }
  EXPECT_TRUE(e.redo.empty());
}

// Long random runs of edits, drags, undo, redo, reverts and saves on packs that nearly
// fill the model area: every step keeps the pack within the area, "(changed)" true to
// whether the pack differs from the saved one, a refused edit leaves pack and undo as
// they were, and undoing every step gives back the pack the run started from.
TEST_F(ObjectEditorTest, RandomEditsOnANearlyFullPackKeepItsBooks) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Editor& e = open();
    e.moved_slot = below(2) == 0 ? 1 : 0;
    const size_t slack = static_cast<size_t>(2 * below(400));
    e.pack.models[3] = game::testing::model_of_bytes(65536 - game::area_bytes(cube()) - slack);
    if (below(2) == 0) e.pack.objects[kCityRoutine] = e.city_originals.at(kCityRoutine);
    while (e.pack_area_bytes() > 65536) {
      e.pack.models[3] = game::testing::model_of_bytes(game::area_bytes(e.pack.models[3]) - 200);
    }
    e.saved_pack = e.pack;
    e.note_changes();
    game::ModelPack baseline = e.pack;
    for (int step = 0; step < 400; ++step) {
      const game::ModelPack before = e.pack;
      const size_t undo_before = e.undo.size();
      const bool armed = e.drag.armed;
      e.status.clear();
      const int op = below(20);
      const game::ModelData& m = e.shown();
      auto some_vertices = [&] {
        e.picked_vertices.clear();
        if (m.vertices.size() <= 4) return;
        for (int i = below(4); i >= 0; --i) {
          const auto v = static_cast<uint16_t>(4 + below(static_cast<int>(m.vertices.size()) - 4));
          if (std::find(e.picked_vertices.begin(), e.picked_vertices.end(), v) == e.picked_vertices.end())
            e.picked_vertices.push_back(v);
        }
      };
      auto some_faces = [&] {
        e.picked_faces.clear();
        if (m.faces.empty()) return;
        for (int i = below(3); i >= 0; --i) {
          const auto f = static_cast<uint16_t>(below(static_cast<int>(m.faces.size())));
          if (std::find(e.picked_faces.begin(), e.picked_faces.end(), f) == e.picked_faces.end())
            e.picked_faces.push_back(f);
        }
      };
      switch (op) {
        case 0: e.step_model(1 + below(3)); break;
        case 1: e.mode = ui::Mode::Vertices; some_vertices(); e.nudge({double(below(5) - 2), 0, 1}); break;
        case 2: e.mode = ui::Mode::Faces; some_faces(); e.set_colour(static_cast<uint8_t>(below(16))); break;
        case 3: e.mode = ui::Mode::Faces; some_faces(); e.flip_picked(); break;
        case 4: e.mode = ui::Mode::Vertices; some_vertices(); e.delete_picked(); break;
        case 5: e.new_vertex(); break;
        case 6: e.mode = ui::Mode::Vertices; some_vertices(); e.new_face(); break;
        case 7: e.add_shape(static_cast<game::Shape>(below(8))); break;
        case 8: e.mode = ui::Mode::Faces; some_faces(); e.extrude_picked(); break;
        case 9: e.mode = ui::Mode::Faces; some_faces(); e.toggle_flag(game::ModelData::kHiddenFlag); break;
        case 10: case 11: e.undo_edit(); break;
        case 12: e.redo_edit(); break;
        case 13: e.revert_object(); break;
        case 14: e.mode = ui::Mode::Vertices; some_vertices(); e.arm_drag(below(4), -1);
          if (e.drag.armed && !e.drag.start.empty()) {
            ui::edit_slot(e.pack, e.current).vertices[e.drag.start.front().first][0] += 3;
            e.drag.moved = true;
          }
          break;
        case 15: e.end_drag(below(2) == 0); break;
        case 16: e.symmetry = !e.symmetry; break;
        case 17: static_cast<void>(e.save("Run")); break;
        case 18: e.mode = ui::Mode::Faces; some_faces(); e.mirror_copy(); break;
        case 19: if (below(10) == 0) { e.revert_all(); baseline = e.pack; } break;
      }
      if (e.drag.armed) continue;  // the drag's edit is open
      ASSERT_LE(e.pack_area_bytes(), 65536u) << "op " << op << " step " << step;
      ASSERT_EQ(e.unsaved, !(e.pack == e.saved_pack)) << "op " << op << " step " << step;
      if (e.status.starts_with("Not changed")) {
        if (!armed) {
          ASSERT_TRUE(e.pack == before) << "op " << op << " step " << step;
        }
        ASSERT_LE(e.undo.size(), undo_before + (armed ? 1 : 0)) << "op " << op << " step " << step;
      }
      for (const auto& [slot, model] : e.pack.models) ASSERT_EQ(game::check_model(model), "") << slot << " op " << op;
    }
    e.end_drag(true);
    while (!e.redo.empty()) e.redo_edit();
    const game::ModelPack last = e.pack;
    while (!e.undo.empty()) e.undo_edit();
    ASSERT_TRUE(e.pack == baseline);
    while (!e.redo.empty()) e.redo_edit();
    // A revert of an entry equal to the game's own takes no step, so the redo may bring
    // that entry back: the same models either way.
    auto effective = [&](game::ModelPack p) {
      std::erase_if(p.models, [&](const auto& entry) { return e.originals[entry.first] == entry.second; });
      std::erase_if(p.objects, [&](const auto& entry) { return e.city_originals.at(entry.first) == entry.second; });
      return p;
    };
    ASSERT_TRUE(effective(e.pack) == effective(last));
  }
}

}  // namespace
}  // namespace zolta::testing
