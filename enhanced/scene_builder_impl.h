// The scene builder's private state: the World prepared once per run (float vertices,
// triangulated primitives, boxes, pieces and chunks) and the per-frame drawing state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "enhanced/geometry.h"
#include "enhanced/scene.h"
#include "enhanced/scene_builder.h"
#include "enhanced/scene_freeway.h"
#include "enhanced/scene_layers.h"
#include "enhanced/scene_options.h"
#include "enhanced/tracer.h"
#include "enhanced/world.h"

namespace zolta::enhanced {

struct V3 {
  float x = 0, y = 0, z = 0;
};
struct P2 {
  float x = 0, y = 0;
};
// A rotation row by row; its columns are the images of the unit axes.
struct M3 {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  V3 operator*(const V3& v) const {
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
  }
  M3 operator*(const M3& o) const;
};

// The rotation that turns by yaw, pitch and roll (degrees) as rotate_local does.
M3 local_rotation(double yaw, double pitch, double roll);
// The rotation that takes model axes to world axes and turns them, as model_to_world does.
M3 model_rotation(double yaw, double pitch, double roll);

// The six cell steps (x, y) from the camera's cell in which the game looks for its moving
// objects, in the game's order, by the camera's heading and the half of its cell it is in.
std::array<std::array<int, 2>, 6> vehicle_search_steps(int yaw, uint16_t raw_x, uint16_t raw_y);

class SceneBuilder::Impl {
 public:
  static constexpr int kCells = 6400;  // 80 x 80 map cells, numbered column * 80 + row

  struct PrimData {
    int32_t first = 0;  // first triangle in `triangles` (pool index / 3)
    int32_t count = 0;
    bool line = false;
  };
  struct PartData {
    std::vector<V3> points;
    std::vector<PrimData> prims;
    M3 rot;
    bool rotated = false;
  };
  using VariantData = std::vector<PartData>;
  struct RoutineData {
    std::vector<VariantData> variants;
    float box[6] = {1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
    float centre[3] = {0, 0, 0};
    float radius = -1;
  };
  struct MeshData {
    std::vector<V3> points;
    std::vector<std::vector<PrimData>> faces;
    float radius = 0;
  };
  struct Entry {
    int32_t routine = -1;
    int16_t dx = 0, dy = 0, dz = 0;
  };
  struct TypeData {
    std::vector<Entry> entries, entries2;
    float box[6] = {0, 0, 0, 2048, 2048, 0};
  };
  struct Piece {
    int32_t cell = 0, routine = 0, x = 0, y = 0, z = 0, seq = 0;
  };
  struct Chunk {
    int32_t piece = 0;
    uint16_t variant = 0;
    uint16_t part = 0;  // running primitive number within the variant
    uint32_t first = 0;
    uint8_t count = 0;
    uint8_t colour = 0;
  };
  struct CourseData {
    std::vector<Piece> pieces;
    std::vector<uint32_t> cell_start;
    std::vector<float> cell_box;
    std::vector<uint8_t> chunked;
    std::vector<Chunk> chunks;
    std::vector<uint32_t> chunk_cell_start;
    std::vector<V3> chunk_points;
    std::vector<uint32_t> chunk_first;
    uint32_t chunk_count = 0;
  };
  // One thing a cell draws last, sorted by its depth.
  struct Sortable {
    float key = 0;
    int32_t entry_type = 0;  // cell type of an object
    int32_t entry = 0;       // index in the type's second list
    int32_t x = 0, y = 0, z = 0;
    int32_t vehicle = -1;  // a vehicle instead of an object
  };
  // One moving object to draw this frame.
  struct Vehicle {
    int32_t cell = 0;  // x * 80 + y
    int32_t x = 0, y = 0;
    int16_t z = 0;
    uint16_t routine = 0;
    uint16_t object = 0;  // data-segment offset of the game's record
    uint16_t game_x = 0, game_y = 0;
    int16_t game_z = 0;
    int32_t next = -1;  // next vehicle of the same cell
    uint16_t level = 0;  // the game's detail word for the object
    uint8_t traffic = 0;  // traffic cars follow the ground and tilt with it
    int16_t shadow_heading = -1;  // degrees of a smooth-traffic twin, -1 for the game's own
    uint8_t hidden = 0;
  };
  // One model a vehicle's routine draws, relative to the vehicle.
  struct ModelDraw {
    int32_t model = 0;
    M3 rotation;
    float x = 0, y = 0, z = 0;
    float height = 0;  // above the ground
    double a = 0, c = 0;
    bool full = false;  // the routine gave all three angles
    bool outline = false;
  };
  // A drivable surface of a traced routine, placed in the city.
  struct RoadBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint64_t weight = 1;  // odd
    uint8_t level = 0;    // at the routine's first road level
  };
  // In which blocks of 4 x 4 cells of each big tile an object's replicas show.
  struct ReplicaChoice {
    uint64_t digest = 0;
    std::array<uint16_t, 25> masks{};
  };
  struct PatternCell {
    uint64_t pattern = 0;
    int32_t count = 0;
    int32_t tile = 0;
    int32_t block = 0;
  };
  // A smooth-traffic twin of a game car: follows it, and drives on when the game drops it.
  struct Persistent {
    uint16_t object = 0;
    uint16_t routine = 0;
    double x = 0, y = 0;
    int16_t ground = 0;
    int16_t z = 0;
    int32_t heading = 0;  // 0 +x, 1 +y, 2 -x, 3 -y
    double speed = 120;   // world units per second
    uint8_t departed = 0;
    int32_t next_heading = -1;
    int32_t decided_cell = -1;
    uint8_t matched = 0;
    uint8_t dropped = 0;
  };

  struct LayerMark {
    size_t layers = 0, outlines = 0, scan = 0;
    int32_t max_layer = 0;
    float level_lo = 1e30f, level_hi = -1e30f;
  };

  explicit Impl(const World& world);
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Preparation, once per run.
  void prepare_routines();
  void prepare_models();
  void prepare_types();
  void prepare_courses();
  void prepare_chunks(CourseData& course);
  static std::vector<V3> clip_polygon(const std::vector<V3>& polygon, int axis, bool keep_above, float value);
  void add_chunk(CourseData& course, const std::vector<V3>& polygon, int32_t piece, uint16_t variant, uint16_t part,
                 uint8_t colour, std::vector<int32_t>& chunk_cells);

  // Camera.
  void setup(const SceneOptions& options);
  V3 to_camera(double x, double y, double z) const;
  bool box_visible(const float* box) const;

  // Painter's layers.
  void reset_layers();
  LayerMark mark_layers() const;
  void restore_layers(const LayerMark& mark);
  void assign_layer(Layer& layer, const float* xs, const float* ys, int n);
  void find_candidates(const Layer& layer);
  bool lies_on(const Layer& a, const Layer& b) const;
  void make_convex(Layer& layer);
  bool overlap(Layer& a, Layer& b);
  bool inside(Layer& layer, float x, float y);

  // Emission.
  void emit_polygon(const geometry::P3* points, int n, const uint16_t* triangles, uint32_t count,
                    const SceneColour& colour, float opacity);
  void emit_line(const geometry::P3& a, const geometry::P3& b, const SceneColour& colour);
  void emit_quad_2d(const V3& a, const V3& b, float ax, float ay, float bx, float by, const SceneColour& colour);
  void emit_indexed(const V3* camera, const P2* screen, const uint16_t* corners, int n, const uint16_t* triangles,
                    uint32_t count, const SceneColour& colour, float opacity);
  void emit_segment(const V3* camera, const P2* screen, uint16_t a, uint16_t b, const SceneColour& colour);
  int emit_ribbon(const V3& a, const V3& b, const SceneColour& colour);

  // Ground, sky, planes and cells.
  void draw_sky();
  void draw_ground();
  void draw_plane(int colour);
  void draw_cell_enhanced(int cell);

  // The freeway and its traffic.
  void read_slice_types(uint16_t table, std::array<SliceType, 16>& out) const;
  void draw_freeway();

  // Vehicles.
  void collect_vehicles(bool all);
  void add_vehicle(uint16_t object, uint16_t routine, int32_t cell, int32_t x, int32_t y, int16_t z);
  void trace_vehicles();
  void trace_models(const Vehicle& vehicle, int16_t heading);
  void place_models(size_t first, size_t end, int32_t x, int32_t y, int32_t z, bool traffic);
  void settle(ModelDraw& model, int32_t x, int32_t y, int32_t z, bool tilt) const;
  void draw_vehicle(int32_t index);
  void link_vehicles();

  // Replica and smooth traffic.
  void prepare_roads();
  bool drivable(int cx, int cy, int direction) const;
  uint64_t road_weight(double x, double y, bool level_only) const;
  const ReplicaChoice& choose_replicas(uint16_t object, bool traffic, uint16_t code, uint16_t list,
                                       const std::array<uint16_t, 25>& tiles, int count, int tiles_y);
  double drive(Persistent& twin, double seconds);
  void shadow_traffic();
  int tiles_y() const;

  // Traced objects.
  void draw_entry(const Entry& entry, int32_t x, int32_t y, int32_t z, uint16_t distance, bool set_distance);
  void draw_variant(int routine, const Variant& variant, int32_t x, int32_t y, int32_t z);
  void transform_variant(int routine, const Variant& variant, int32_t x, int32_t y, int32_t z);
  void project_from(size_t first);
  bool visible(uint8_t kind, int16_t part, const std::array<uint16_t, 3>& v) const;
  void draw_prim(const Part& part, const Prim& prim, const PrimData& data, const V3* camera, const P2* screen);
  void draw_model(int slot, const M3& rotation, const V3& position, bool outlines);
  const Variant* positional(int routine_index, const Routine& routine, int32_t x, int32_t y, int32_t z);
  const Variant* trace_choice(const Routine& routine, int32_t x, int32_t y, int32_t z, int dx, int dy, int dz,
                              bool same_cell);
  void load_tracer();
  int choose_piece(const CourseData& course, uint32_t piece);
  const Variant* select_variant(int routine_index, int32_t x, int32_t y, int32_t z);

  void build(const uint8_t* image, const SceneOptions& opts, Scene& out);

  // Every byte of the image that a build reads is marked in read_marks.
  uint8_t mem8(uint32_t linear) const {
    linear &= 0xFFFFF;
    read_marks[linear >> 6] |= uint64_t{1} << (linear & 63);
    return memory[linear];
  }
  uint16_t mem16(uint32_t linear) const {
    return static_cast<uint16_t>(mem8(linear) | mem8(linear + 1) << 8);
  }
  int16_t ds16(uint16_t offset) const { return static_cast<int16_t>(mem16(0x224A0u + offset)); }
  V3 project_point(const V3& p) const {
    return {centre_x + mirror_sign * 256.0f * p.x / p.z, centre_y + 256.0f * p.y / p.z, p.z};
  }

  const World& world;
  int32_t columns = 0, rows = 0;  // map cells along x and y, at most 80 each
  std::vector<RoutineData> routines;
  std::vector<uint16_t> triangles;
  std::array<MeshData, 100> meshes_a, meshes_b;
  std::array<TypeData, 256> types;
  std::array<CourseData, 5> courses;
  std::vector<int16_t> piece_state;
  std::vector<uint8_t> chunk_done;
  const uint8_t* memory = nullptr;
  mutable std::vector<uint64_t> read_marks = std::vector<uint64_t>(0x100000 / 64, 0);  // a bit per byte of the image
  bool time_moved = false;  // the scene moved with the time alone (smooth traffic)
  Scene* scene = nullptr;
  const SceneOptions* options = nullptr;

  // Camera of the scene being built.
  double cam_x = 0, cam_y = 0, cam_z = 0;
  uint16_t cam_raw_x = 0, cam_raw_y = 0;
  int16_t cam_raw_z = 0;
  int32_t yaw = 0, pitch = 0, roll = 0;
  M3 rot;
  float centre_x = 160, centre_y = 60;
  float win_left = 0, win_right = 319, win_top = 0, win_bottom = 119;
  float clip_left = 0, clip_right = 320, clip_top = 0, clip_bottom = 120;
  DrawState draw_state;
  bool game_flag = false;
  bool view_along_y = false;

  std::vector<V3> view_points;
  std::vector<P2> view_projected;
  std::vector<uint32_t> part_starts;
  std::array<geometry::P3, 600> gather{};

  // Vehicles of the frame.
  std::vector<int32_t> cell_vehicles;  // head of each cell's vehicle list, -1 for none
  std::array<int32_t, 6> window_cells{};  // the cells the game searches, in its order
  std::vector<Vehicle> vehicles;
  std::vector<ModelDraw> model_draws;
  std::vector<std::pair<uint32_t, uint32_t>> vehicle_draws;  // range in model_draws per vehicle
  std::vector<uint16_t> seen;
  std::vector<int32_t> traced_object;  // vehicle index by object offset, -1 not traced
  std::vector<uint16_t> traced_touched;
  std::unordered_map<uint32_t, std::vector<ModelDraw>> shadow_cache;
  std::vector<ModelDraw> draw_scratch;
  std::vector<RoadBox> road_boxes;
  std::vector<uint32_t> road_cell_start, road_cell_boxes;
  std::vector<std::array<int32_t, 2>> road_levels;  // per routine; INT32_MIN none
  std::unordered_set<uint64_t> road_keys;
  int32_t road_key = -1;
  std::unordered_map<uint32_t, ReplicaChoice> replica_choices;
  std::vector<std::array<int32_t, 2>> footprint;
  std::vector<PatternCell> pattern_cells;
  std::vector<std::pair<uint16_t, uint16_t>> replicated;  // (object, list) pairs of the frame
  std::vector<Persistent> twins;
  double twins_time = -1;

  // Tracing.
  std::unique_ptr<Tracer> tracer;
  bool tracer_loaded = false;
  Trace trace;
  std::unordered_map<uint64_t, const Variant*> positional_cache;
  std::vector<int8_t> positional_state;
  bool sub_call_drawn = false;

  // Cell drawing.
  std::vector<Sortable> sortables;
  std::array<uint32_t, 162> buckets{};
  std::vector<int32_t> cell_list, cell_bucket, sorted_cells;
  std::vector<geometry::P3> chunk_scratch;
  std::vector<uint16_t> fan;

  bool mirror = false;
  float mirror_sign = 1, x_lo = -160, x_hi = 160;
  std::array<M3, 360> yaw_rot;
  float line_alpha = 1;
  float planes[4][3] = {};
  uint16_t frame_word = 0;

  std::vector<Layer> layers;
  LayerScan scan;
  std::vector<uint32_t> candidates;
  std::vector<P2> outlines;
  float layer_scale = 1;
  bool snap = false;
  float snap_plane[4] = {0, 0, 0, 0};
  bool ground_mode = false, ribbon_mode = false, vehicle_mode = false;
  int32_t max_layer = 0;
  float level_lo = 1e30f, level_hi = -1e30f;
  size_t scan_start = 0;
  bool no_depth = false;
  std::vector<float> clip_scratch;
  std::vector<P2> hull_points, hull;
  bool ribbons_on = false;
  bool fixed_width = false;  // the thin-ribbon mark: plain edge width at both ends
  float up[3] = {0, 0, 1};
  float ground_z = 0;        // ground height for the ribbon test
  FreewayState freeway;
  bool keep_short = false;   // the road-piece-outline mark
};

}  // namespace zolta::enhanced
