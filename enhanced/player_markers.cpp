// The markers' geometry: the game's camera read from its data segment, the window and
// ground arrows, the name tag with its pointer, and the banner.
#include "enhanced/player_markers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/font.h"

namespace zolta::enhanced {
namespace {

// Builds the marker overlay for a two-player view as coloured triangles: an arrow towards the
// other position, a name tag with a pointer, and a banner. add_player_markers reads the camera and
// both positions from the data segment, then chooses between the window arrow, the ground arrow
// and the tag. Shapes are turned into screen points first and leave through an Emitter, which
// appends to the scene in drawing order, so outlines and backs are emitted before what lies on
// them. Text goes through tag_box, shared by the tag and the banner.
struct Rgba {
  float r, g, b, a;
};
struct Pt {
  float x, y;
};
struct CameraPoint {
  double x, y, depth;
};

constexpr Rgba kEdge{0, 0, 0, 0.85f};
constexpr Rgba kArrow{1, 1, 0.333f, 1};
constexpr Rgba kHudArrow{1, 1, 0.333f, 0.9f};
constexpr Rgba kTagRim{1, 1, 0.333f, 1};
constexpr Rgba kTagBack{0, 0, 0, 0.7f};
constexpr Rgba kText{1, 1, 1, 1};

// Arrow shapes point along +x, and 1 is the midpoint between the tail at -30 and the tip at 32.
constexpr Pt kShaft[] = {{-30, -7}, {6, -7}, {6, 7}, {-30, 7}};
constexpr Pt kHead[] = {{6, -20}, {32, 0}, {6, 20}};
constexpr Pt kPixelShaft[] = {{-30, -4.5f}, {6, -4.5f}, {6, 4.5f}, {-30, 4.5f}};
constexpr Pt kPixelHead[] = {{4, -17}, {32, 0}, {4, 17}};
constexpr Pt kGroundShaftOutline[] = {{-33, -10}, {6, -10}, {6, 10}, {-33, 10}};
// These match hud_arrow's outline formulas with e = 3: 6 - 3 = 3, 20 + 2.03 * 3 = 26.09 and 32 +
// 1.63 * 3 = 36.89. Change the shapes and the outlines together.
constexpr Pt kGroundHeadOutline[] = {{3, -26.09f}, {36.89f, 0}, {3, 26.09f}};

constexpr uint16_t kFreeway = 0x2AD4;
constexpr uint16_t kMarkersOff = 0x842B;
constexpr uint16_t kHelicopterView = 0x2ACF;
constexpr uint16_t kMirrorSelector = 0x2B87;
constexpr uint16_t kMirrorLeft = 0x3587;
constexpr uint16_t kMirrorRight = 0x3595;
constexpr uint16_t kMirrorBack = 0x35A3;

// The second byte's offset wraps at 64 KiB, so a read at 0xFFFF takes its high byte from offset 0.
int16_t s16(const uint8_t* ds, uint16_t offset) {
  return static_cast<int16_t>(ds[offset] | ds[static_cast<uint16_t>(offset + 1)] << 8);
}
uint16_t u16(const uint8_t* ds, uint16_t offset) { return static_cast<uint16_t>(s16(ds, offset)); }
// The high word counts steps of 32768 and is signed, while the low word is added unsigned: high 2
// and low 100 give 65636.
double position(const uint8_t* ds, uint16_t low, uint16_t high) {
  return static_cast<double>(s16(ds, high)) * 32768.0 + u16(ds, low);
}

// A view read once from the data segment: position, rotation rows, projection centre and window.
// The right and bottom edges are inclusive, hence the + 1 wherever a width or clip is formed.
struct Camera {
  double x = 0, y = 0, z = 0;
  float rows[3][3] = {};
  float flip = 1.0f;
  float centre_x = 0, centre_y = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  int heading = 0;

  CameraPoint to_camera(double wx, double wy, double wz) const {
    // The camera position is subtracted in double before the rotation, so large world coordinates
    // do not cost precision.
    const double v[3] = {wx - x, wy - y, wz - z};
    CameraPoint p{};
    p.x = rows[0][0] * v[0] + rows[0][1] * v[1] + rows[0][2] * v[2];
    p.y = rows[1][0] * v[0] + rows[1][1] * v[1] + rows[1][2] * v[2];
    p.depth = rows[2][0] * v[0] + rows[2][1] * v[1] + rows[2][2] * v[2];
    return p;
  }
  // Callers must ensure a depth of at least 1: ground_polygon clips to it and name_tag gives up
  // below it. A flip of -1 swaps left and right for the mirrors.
  Pt project(const CameraPoint& p) const {
    return {static_cast<float>(centre_x + flip * 256.0 * p.x / p.depth), static_cast<float>(centre_y + 256.0 * p.y / p.depth)};
  }
};

Camera read_camera(const uint8_t* ds, bool mirror) {
  Camera cam;
  cam.x = position(ds, 0x2C71, 0x2C93);
  cam.y = position(ds, 0x2C73, 0x2C95);
  cam.z = s16(ds, 0x2C75);
  int h = s16(ds, 0x2C77);
  int p = s16(ds, 0x2C79);
  const int r = s16(ds, 0x2C7B);
  if (mirror) {
    const uint16_t selector = u16(ds, kMirrorSelector);
    uint16_t record = kMirrorBack;
    int turn = 180;
    // The turn is 180 minus the selector read as a signed number: 0x0055 is 85 and gives 95,
    // 0xFFAB is -85 and gives 265. Other values use the back mirror at 180.
    if (selector == 0x0055) {
      record = kMirrorLeft;
      turn = 95;
    } else if (selector == 0xFFAB) {
      record = kMirrorRight;
      turn = 265;
    }
    h = (h + turn) % 360;
    // Facing the other way reverses the pitch, so a view tilted down ahead is tilted up behind.
    p = -p;
    cam.flip = -1.0f;
    cam.left = s16(ds, record);
    cam.top = s16(ds, static_cast<uint16_t>(record + 2));
    cam.right = s16(ds, static_cast<uint16_t>(record + 4));
    cam.bottom = s16(ds, static_cast<uint16_t>(record + 6));
    // The mirror record stores the vertical centre before the horizontal one.
    cam.centre_y = s16(ds, static_cast<uint16_t>(record + 8));
    cam.centre_x = s16(ds, static_cast<uint16_t>(record + 10));
  } else {
    cam.left = s16(ds, 0x315E);
    cam.top = s16(ds, 0x315A);
    cam.right = s16(ds, 0x3160);
    cam.bottom = s16(ds, 0x315C);
    cam.centre_x = s16(ds, 0x3169);
    cam.centre_y = s16(ds, 0x316B);
  }
  cam.heading = h;
  constexpr double kRad = std::numbers::pi / 180.0;
  const double sh = std::sin(-h * kRad), ch = std::cos(-h * kRad);
  const double sp = std::sin(-p * kRad), cp = std::cos(-p * kRad);
  const double sr = std::sin(-r * kRad), cr = std::cos(-r * kRad);
  // Rows give the camera's right, down and forward axes. With all angles 0 they are (0, 1, 0), (0,
  // 0, -1) and (1, 0, 0): the view looks along +x, with +y to the right and +z up.
  const double rows[3][3] = {{ch * sp * sr + cr * sh, sh * sp * sr + cr * ch, sr * cp},
                             {sh * sr - ch * sp * cr, sh * sp * cr + ch * sr, -cr * cp},
                             {ch * cp, -sh * cp, -sp}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) cam.rows[i][j] = static_cast<float>(rows[i][j]);
  }
  return cam;
}

// Writes flat-coloured shapes at one fixed depth. It holds a reference, so the scene must outlive
// it.
class Emitter {
 public:
  Emitter(Scene& scene, float depth) : scene_(scene), depth_(depth) {}

  void triangle_fan(const Pt* points, size_t n, const Rgba& colour) {
    if (n < 3) return;
    // The scene may already hold vertices, so the fan's indices start from the current count.
    const auto first = static_cast<int32_t>(scene_.vertices.size());
    for (size_t i = 0; i < n; ++i) {
      SceneVertex v;
      v.position[0] = points[i].x;
      v.position[1] = points[i].y;
      v.color[0] = colour.r;
      v.color[1] = colour.g;
      v.color[2] = colour.b;
      v.color[3] = colour.a;
      v.depth = depth_;
      scene_.vertices.push_back(v);
    }
    // A fan of n points gives n - 2 triangles around the first, four points giving (0, 1, 2) and
    // (0, 2, 3). It fills the outline correctly only for convex shapes.
    for (size_t k = 2; k < n; ++k) {
      scene_.indices.push_back(first);
      scene_.indices.push_back(first + static_cast<int32_t>(k - 1));
      scene_.indices.push_back(first + static_cast<int32_t>(k));
    }
  }
  void rectangle(float x0, float y0, float x1, float y1, const Rgba& colour) {
    const Pt corners[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    triangle_fan(corners, 4, colour);
  }

 private:
  Scene& scene_;
  float depth_;
};

// Measures for the two bitmap fonts; fx and fy are the size of one font pixel in scene units. The
// small font has 3 by 5 glyphs at a step of 4, the large one 8 by 8 at a step of 8.
struct Font {
  float fx = 1, fy = 1;
  bool pixel = false;
  int advance() const { return pixel ? 4 : 8; }
  float text_width(size_t n) const {
    const auto count = static_cast<float>(n);
    // The gap after the last small glyph is taken off: three characters are 4 * 3 - 1 = 11 font
    // pixels wide.
    return pixel ? 4 * fx * count - fx : 8 * fx * count;
  }
  float text_height() const { return pixel ? 5 * fy : 8 * fy; }
  float margin_x() const { return pixel ? 2 * fx : 4 * fx; }
  float margin_y() const { return pixel ? fy : 3 * fy; }
  float box_width(size_t n) const { return text_width(n) + 2 * margin_x(); }
  float box_height() const { return text_height() + 2 * margin_y(); }
};

Font scaled_font(const MarkerOptions& options, float reference) {
  if (options.pixel) return Font{1, 1, true};
  // k is a whole number of display pixels per font pixel, and dividing by the scales turns it into
  // scene units. With scale_y = 5.4, a reference of 1080 gives 1 and 540 gives 2. The lower limit
  // keeps text at least one pixel thick.
  const float k = std::max(std::round(200.0f * options.scale_y / reference), 1.0f);
  return Font{k / std::max(options.scale_x, 0.001f), k / std::max(options.scale_y, 0.001f), false};
}

Font font_for(const MarkerOptions& options, float reference_height) { return scaled_font(options, reference_height); }

// Rounds to the nearest display pixel: 10.3 at scale 4 becomes 41 / 4 = 10.25. The scale must not
// be 0.
float snap(float v, float scale) { return std::round(v * scale) / scale; }

// Bit j of the row: column j lit, counted from the left.
bool glyph_bit(const Font& font, unsigned char ch, int row, int column) {
  if (font.pixel) {
    if (ch < 32 || ch > 126) return false;
    // The small font keeps its leftmost column in bit 2, the large one in bit 0. The small font
    // leaves characters outside 32 to 126 blank, while the large one shows a question mark from
    // 128 up.
    return (kFont3x5[ch - 32][static_cast<size_t>(row)] >> (2 - column) & 1) != 0;
  }
  if (ch >= 128) ch = '?';
  return (kFont8x8[ch][static_cast<size_t>(row)] >> column & 1) != 0;
}

void tag_box(Emitter& emitter, float x, float y, std::string_view text, const Font& font, float scale_x, float scale_y) {
  // Snapping the corner keeps the glyph edges, which are whole font pixels away, on display
  // pixels.
  x = snap(x, scale_x);
  y = snap(y, scale_y);
  const float bw = font.box_width(text.size());
  const float bh = font.box_height();
  const float fx = font.fx, fy = font.fy;
  // The rim is a full rectangle one font pixel larger on each side, so the back must be drawn
  // after it and the text last.
  emitter.rectangle(x - fx, y - fy, x + bw + fx, y + bh + fy, kTagRim);
  emitter.rectangle(x, y, x + bw, y + bh, kTagBack);
  const float ox = font.pixel ? x + 2 * fx : x + 4 * fx;
  const float oy = font.pixel ? y + fy : y + 3 * fy;
  const int rows = font.pixel ? 5 : 8;
  const int columns = font.pixel ? 3 : 8;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    const float cx = ox + static_cast<float>(i) * static_cast<float>(font.advance()) * fx;
    for (int row = 0; row < rows; ++row) {
      int j = 0;
      while (j < columns) {
        if (!glyph_bit(font, ch, row, j)) {
          ++j;
          continue;
        }
        // Neighbouring lit columns are merged into one rectangle: columns 1 to 3 give a single one
        // from 1 to 4, which saves triangles and leaves no seams.
        int end = j;
        while (end < columns && glyph_bit(font, ch, row, end)) ++end;
        emitter.rectangle(cx + static_cast<float>(j) * fx, oy + static_cast<float>(row) * fy,
                          cx + static_cast<float>(end) * fx, oy + static_cast<float>(row + 1) * fy, kText);
        j = end;
      }
    }
  }
}

// Works for convex polygons of either winding: the point is outside only if edges see it on both
// sides. A point exactly on an edge line sets neither flag for that edge.
bool inside(const std::vector<Pt>& polygon, float x, float y) {
  bool positive = false, negative = false;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Pt& a = polygon[i];
    const Pt& b = polygon[(i + 1) % polygon.size()];
    const float cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    if (cross > 0) positive = true;
    if (cross < 0) negative = true;
  }
  return !(positive && negative);
}

void hud_arrow(const Camera& cam, Emitter& emitter, float angle, const MarkerOptions& options) {
  // In pixel mode e * 0.26 is 1, so the outline is one game pixel thick.
  float sx = 0.26f, sy = 0.26f, e = 3.846154f;
  if (!options.pixel) {
    const float k = std::max(std::round(200.0f * options.scale_y / 1080.0f), 1.0f) * 0.45f;
    sx = k / std::max(options.scale_x, 0.001f);
    sy = k / std::max(options.scale_y, 0.001f);
    e = 3.0f;
  }
  constexpr auto kQuarter = static_cast<float>(std::numbers::pi / 2);
  // A target behind the viewer leaves the arrow pointing fully to that side, never downwards.
  angle = std::clamp(angle, -kQuarter, kQuarter);
  const float s = std::sin(angle), c = std::cos(angle);
  const auto w = static_cast<float>(cam.right - cam.left + 1);
  const auto h = static_cast<float>(cam.bottom - cam.top + 1);
  // Reach from the pivot to the outlined tip: 31 for the arrow and a little over the 1.63 * e of
  // the head's outline.
  const float v = 1.7f * e + 31;
  // At angle 0 the arrow sits in the middle near the top. At a quarter turn it lies against the
  // side, its tip within the window by about two units, and 0.36 of the height lower.
  float x = static_cast<float>(cam.left) + w / 2 + (w / 2 - v * sx - 2 * sx) * s;
  float y = static_cast<float>(cam.top) + v * sy + 2 * sy + (1 - c) * 0.36f * h;
  // Putting the pivot in the middle of a pixel makes an upright arrow come out symmetrical.
  if (options.pixel) {
    x = std::floor(x) + 0.5f;
    y = std::floor(y) + 0.5f;
  }
  auto place = [&](std::initializer_list<Pt> shape) {
    std::vector<Pt> out;
    // Rotates about the midpoint (1, 0). At angle 0 the tip lands 31 * sy above the pivot, at a
    // quarter turn 31 * sx to its right.
    for (const Pt& p : shape) out.push_back({x + sx * ((p.x - 1) * s + p.y * c), y + sy * (p.y * s - (p.x - 1) * c)});
    return out;
  };
  if (!options.pixel) {
    const std::vector<Pt> outline_shaft = place({{-30 - e, -7 - e}, {6, -7 - e}, {6, 7 + e}, {-30 - e, 7 + e}});
    const std::vector<Pt> outline_head = place({{6 - e, -20 - 2.03f * e}, {32 + 1.63f * e, 0}, {6 - e, 20 + 2.03f * e}});
    const std::vector<Pt> shaft = place({kShaft[0], kShaft[1], kShaft[2], kShaft[3]});
    const std::vector<Pt> head = place({kHead[0], kHead[1], kHead[2]});
    emitter.triangle_fan(outline_shaft.data(), outline_shaft.size(), kEdge);
    emitter.triangle_fan(outline_head.data(), outline_head.size(), kEdge);
    emitter.triangle_fan(shaft.data(), shaft.size(), kHudArrow);
    emitter.triangle_fan(head.data(), head.size(), kHudArrow);
    return;
  }
  const std::vector<Pt> shaft = place({kPixelShaft[0], kPixelShaft[1], kPixelShaft[2], kPixelShaft[3]});
  const std::vector<Pt> head = place({kPixelHead[0], kPixelHead[1], kPixelHead[2]});
  float min_x = shaft[0].x, max_x = shaft[0].x, min_y = shaft[0].y, max_y = shaft[0].y;
  for (const auto* polygon : {&shaft, &head}) {
    for (const Pt& p : *polygon) {
      min_x = std::min(min_x, p.x);
      max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y);
      max_y = std::max(max_y, p.y);
    }
  }
  const int x0 = static_cast<int>(std::floor(min_x));
  const int width = static_cast<int>(std::ceil(max_x)) - x0;
  const int y0 = static_cast<int>(std::floor(min_y));
  // The extra 3, here and in gw, leaves room for the outline, since the grid begins one pixel left
  // of and above the shape.
  const int height = static_cast<int>(std::ceil(max_y)) - y0 + 3;
  // These limits keep both grid sides between 1 and 64 cells; an arrow beyond them is not drawn.
  if (width < -2 || width > 61 || height <= 0 || height > 64) return;
  const int gw = width + 3;
  std::vector<uint8_t> set(static_cast<size_t>(gw * height), 0);
  constexpr float kSamples[] = {0.125f, 0.375f, 0.625f, 0.875f};
  for (int gy = 0; gy < height; ++gy) {
    for (int gx = 0; gx < gw; ++gx) {
      const auto px = static_cast<float>(x0 - 1 + gx);
      const auto py = static_cast<float>(y0 - 1 + gy);
      int hits = 0;
      for (const float ax : kSamples) {
        for (const float ay : kSamples) {
          if (inside(shaft, px + ax, py + ay) || inside(head, px + ax, py + ay)) ++hits;
        }
      }
      // A pixel is lit when at least half of its 16 samples fall in the shaft or the head. The two
      // overlap, but a sample in both counts once.
      set[static_cast<size_t>(gy * gw + gx)] = hits >= 8 ? 1 : 0;
    }
  }
  auto is_set = [&](int gx, int gy) {
    // Cells outside the grid count as unset, so the neighbour tests below need no bounds checks.
    return gx >= 0 && gy >= 0 && gx < gw && gy < height && set[static_cast<size_t>(gy * gw + gx)] != 0;
  };
  for (int gy = 0; gy < height; ++gy) {
    for (int gx = 0; gx < gw; ++gx) {
      const auto px = static_cast<float>(x0 - 1 + gx);
      const auto py = static_cast<float>(y0 - 1 + gy);
      if (is_set(gx, gy)) {
        emitter.rectangle(px, py, px + 1, py + 1, kHudArrow);
      } else if (is_set(gx - 1, gy) || is_set(gx + 1, gy) || is_set(gx, gy - 1) || is_set(gx, gy + 1)) {
        // An unlit pixel that touches a lit one side by side becomes outline; diagonal contact is
        // not enough.
        emitter.rectangle(px, py, px + 1, py + 1, kEdge);
      }
    }
  }
}

// Clips a polygon against the plane at depth 1 before projecting it, because points at or behind
// the eye have no valid projection.
void ground_polygon(const Camera& cam, Emitter& emitter, const std::vector<CameraPoint>& points, const Rgba& colour) {
  std::vector<CameraPoint> kept;
  for (size_t i = 0; i < points.size(); ++i) {
    const CameraPoint& a = points[i];
    const CameraPoint& b = points[(i + 1) % points.size()];
    if (a.depth >= 1) kept.push_back(a);
    if ((a.depth >= 1) != (b.depth >= 1)) {
      // The two depths lie on different sides of 1, so the divisor is not zero. From depth 5 to
      // -3, t = -4 / -8 = 0.5, and the new point has depth 1.
      const double t = (1 - a.depth) / (b.depth - a.depth);
      kept.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 1.0});
    }
  }
  if (kept.size() <= 2) return;
  std::vector<Pt> screen;
  for (const CameraPoint& p : kept) screen.push_back(cam.project(p));
  emitter.triangle_fan(screen.data(), screen.size(), colour);
}

void ground_arrow(const Camera& cam, Emitter& emitter, double x, double y, double z, double dx, double dy,
                  double distance) {
  // Dividing by the distance gives the cosine and sine of the direction without calling atan2. The
  // distance must not be 0; the caller draws this only from 200 up.
  const double cos_a = dx / distance, sin_a = dy / distance;
  const double cx = x + 104 * cos_a, cy = y + 104 * sin_a;
  auto shape = [&](std::initializer_list<Pt> points) {
    std::vector<CameraPoint> out;
    for (const Pt& p : points) {
      // The shape is turned into the direction of the target, centred 104 units ahead of the given
      // position and raised one unit above its height.
      out.push_back(cam.to_camera(cx + p.x * cos_a - p.y * sin_a, cy + p.x * sin_a + p.y * cos_a, z + 1));
    }
    return out;
  };
  ground_polygon(cam, emitter, shape({kGroundShaftOutline[0], kGroundShaftOutline[1], kGroundShaftOutline[2],
                                      kGroundShaftOutline[3]}), kEdge);
  ground_polygon(cam, emitter, shape({kGroundHeadOutline[0], kGroundHeadOutline[1], kGroundHeadOutline[2]}), kEdge);
  ground_polygon(cam, emitter, shape({kShaft[0], kShaft[1], kShaft[2], kShaft[3]}), kArrow);
  ground_polygon(cam, emitter, shape({kHead[0], kHead[1], kHead[2]}), kArrow);
}

void name_tag(const uint8_t* ds, const Camera& cam, Emitter& emitter, const MarkerOptions& options, double x2,
              double y2, double z2) {
  const CameraPoint base_c = cam.to_camera(x2, y2, z2);
  // The tag hangs from a point 20 units above the target. If either point is nearer than depth 1,
  // there is no tag.
  const CameraPoint upper_c = cam.to_camera(x2, y2, z2 + 20);
  if (base_c.depth < 1 || upper_c.depth < 1) return;
  const Pt upper = cam.project(upper_c);
  const Pt base = cam.project(base_c);
  auto within = [&](const Pt& p) {
    return p.x >= static_cast<float>(cam.left) && p.x <= static_cast<float>(cam.right + 1) &&
           p.y >= static_cast<float>(cam.top) && p.y <= static_cast<float>(cam.bottom + 1);
  };
  if (!within(upper) && !within(base)) return;
  const Pt anchor = upper;
  const Font font = font_for(options, 1080);
  const float fx = font.fx, fy = font.fy;
  const float bw = font.box_width(options.name.size());
  const float bh = font.box_height();
  const float lift = font.pixel ? 2 * fy : 5 * fy;
  // When the tag is wider than the window, hi falls below lo and lo wins, so the tag keeps its
  // left or top edge visible. std::clamp is not defined for such limits.
  auto clamp_to = [](float v, float lo, float hi) { return v < lo ? lo : std::min(v, hi); };
  float bx = clamp_to(anchor.x - bw / 2, static_cast<float>(cam.left) + fx, static_cast<float>(cam.right + 1) - bw - fx);
  float by = clamp_to(anchor.y - lift - bh, static_cast<float>(cam.top) + fy,
                      static_cast<float>(cam.bottom + 1) - bh - fy);
  if (options.mirror_shown && !options.mirror_pass) {
    const Camera mirror = read_camera(ds, true);
    const auto ml = static_cast<float>(mirror.left), mt = static_cast<float>(mirror.top);
    const auto mr = static_cast<float>(mirror.right), mb = static_cast<float>(mirror.bottom);
    // The box with its rim is tested against the mirror grown by 8 on each side; 9 is used at the
    // right and bottom because those edges are inclusive.
    const bool overlaps = mr + 9 > bx - fx && bx + bw + fx > ml - 8 && mb + 9 > by - fy && by + bh + fy > mt - 8;
    if (overlaps) {
      // The tag goes under the mirror if the target's base is above where the tag would then end,
      // or if there is no room to the mirror's left. Otherwise it moves to the left and keeps its
      // height.
      if (base.y < mb + 9 + bh + 2 * fy || static_cast<float>(cam.left) + fx > ml - 8 - bw - 2 * fx) by = mb + 9 + fy;
      else bx = ml - 8 - bw - 2 * fx;
    }
  }
  // tag_box snaps too, but the pointer below is built from these values and has to meet the box
  // exactly.
  bx = snap(bx, options.scale_x);
  by = snap(by, options.scale_y);
  const float px = font.margin_x();
  // A pointer is drawn only if its tip is at or below the box, as the tag may have been pushed
  // down past the target.
  if (anchor.y >= by + bh) {
    // Keeping c a margin away from both sides stops the pointer's base, margin plus one font pixel
    // each way, at the rim's outer edges.
    const float c = std::clamp(anchor.x, bx + px, bx + bw - px);
    const Pt pointer[] = {{c - px - fx, by + bh}, {c + px + fx, by + bh}, {anchor.x, anchor.y + fy}};
    emitter.triangle_fan(pointer, 3, kTagRim);
  }
  tag_box(emitter, bx, by, options.name, font, options.scale_x, options.scale_y);
}

float emitter_depth(const MarkerOptions& options) { return options.depth_buffer ? 1.9f : 0.0f; }

}  // namespace

bool add_player_markers(const uint8_t* ds, const MarkerOptions& options, Scene& scene) {
  // Both refusals, here and for an empty window below, come before any change to the scene.
  if (ds[kFreeway] != 0 || ds[kMarkersOff] != 0) return false;
  const Camera cam = read_camera(ds, options.mirror_pass);
  if (cam.left >= cam.right || cam.top >= cam.bottom) return false;
  scene.clip = {cam.left, cam.top, cam.right + 1, cam.bottom + 1};
  Emitter emitter(scene, emitter_depth(options));

  const double x = position(ds, 0x2D35, 0x2D57), y = position(ds, 0x2D37, 0x2D59);
  const double z = s16(ds, 0x2D39);
  const double x2 = position(ds, 0x2F09, 0x2F2B), y2 = position(ds, 0x2F0B, 0x2F2D);
  const double z2 = s16(ds, 0x2F0D);
  const double dx = x2 - x, dy = y2 - y;
  const double distance = std::sqrt(dx * dx + dy * dy);
  // Nearer than 200 units the arrows are left out, but the name tag is still added.
  if (distance >= 200) {
    const bool helicopter = ds[kHelicopterView] != 0;
    if (!helicopter && !options.mirror_pass) {
      // The remainder brings the difference into -180 to 180, so the arrow takes the shorter way
      // round: a bearing of 170 with heading -170 gives 340, which becomes -20, to the left.
      const double degrees = std::remainder(std::atan2(dy, dx) * 180.0 / std::numbers::pi - cam.heading, 360.0);
      const auto angle = static_cast<float>(degrees * std::numbers::pi / 180.0);
      if (options.overlay != nullptr) {
        // The window arrow can go to a separate scene, which needs the same clip and is written at
        // depth 0 whatever the main scene's depth is.
        options.overlay->clip = scene.clip;
        Emitter overlay(*options.overlay, 0.0f);
        hud_arrow(cam, overlay, angle, options);
      } else {
        hud_arrow(cam, emitter, angle, options);
      }
    }
    // The helicopter view has the ground arrow in place of the window arrow, and this one is drawn
    // in the mirror pass too.
    if (helicopter) ground_arrow(cam, emitter, x, y, z, dx, dy, distance);
  }
  if (!options.name.empty()) name_tag(ds, cam, emitter, options, x2, y2, z2);
  return true;
}

void add_banner(const uint8_t* ds, std::string_view text, const MarkerOptions& options, Scene& scene) {
  // The main window is read directly, so mirror_pass has no effect on the banner.
  const int left = s16(ds, 0x315E), top = s16(ds, 0x315A), right = s16(ds, 0x3160), bottom = s16(ds, 0x315C);
  if (left >= right || top >= bottom) return;
  scene.clip = {left, top, right + 1, bottom + 1};
  Emitter emitter(scene, emitter_depth(options));
  // Half the name tag's reference height makes the banner's letters about twice as large.
  const Font font = scaled_font(options, 540);
  const float bw = font.box_width(text.size());
  // The + 1 accounts for the inclusive right edge: a window from 0 to 319 is centred on 160.
  const float x = (static_cast<float>(left + right + 1) - bw) / 2;
  const float y = static_cast<float>(top) + 6 * font.fy;
  tag_box(emitter, x, y, text, font, options.scale_x, options.scale_y);
}

}  // namespace zolta::enhanced
