// Triangulation of the game's planar polygons (which may be concave) into triangle
// indices: ear clipping in the best projection plane, or a fan for convex ones.
#pragma once

#include <cstdint>
#include <vector>

namespace zolta::enhanced::geometry {

struct P3 {
  float x = 0, y = 0, z = 0;
};

// Appends three indices per triangle to out (never cleared). At most 256 points take
// part. False when a scan finds no ear; the rest is then appended as a fan.
bool triangulate(const P3* points, int n, std::vector<uint16_t>& out);
// A fan for a convex polygon, ear clipping otherwise.
void fill_triangles(const P3* points, int n, std::vector<uint16_t>& out);
// Whether the polygon turns one way only (degenerate ones count as convex).
bool convex(const P3* points, int n);
// The 2D core of triangulate.
bool ear_clip(const float* u, const float* v, int n, std::vector<uint16_t>& out);

}  // namespace zolta::enhanced::geometry
