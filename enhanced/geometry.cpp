// Ear clipping and the convexity test of polygon triangulation.
#include "enhanced/geometry.h"

#include <algorithm>
#include <cmath>

namespace zolta::enhanced::geometry {

namespace {

// Sizes the stack arrays of ear_clip and triangulate, so points beyond it are left out there. The
// fan for convex polygons has no such limit.
constexpr int kMaxPoints = 256;

struct Normal {
  double x = 0, y = 0, z = 0;
};

Normal newell(const P3* p, int n) {
  Normal r;
  for (int i = 0; i < n; ++i) {
    const P3& a = p[i];
    const P3& b = p[(i + 1) % n];
    r.x += (double{a.y} - b.y) * (double{a.z} + b.z);
    r.y += (double{a.z} - b.z) * (double{a.x} + b.x);
    r.z += (double{a.x} - b.x) * (double{a.y} + b.y);
  }
  return r;
}

}  // namespace

bool ear_clip(const float* u, const float* v, int n, std::vector<uint16_t>& out) {
  if (n < 3) return true;
  const int m = std::min(n, kMaxPoints);
  double area = 0;
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    // Adds up to twice the signed area, whose sign tells the winding.
    area += double{u[i]} * v[j] - double{u[j]} * v[i];
  }
  // Multiplying each cross product by this makes a convex corner positive for either winding.
  const double o = area >= 0 ? 1.0 : -1.0;
  int list[kMaxPoints];
  int r = m;
  for (int i = 0; i < m; ++i) list[i] = i;
  auto cross = [&](int a, int b, int k) {  // cross(b - a, k - a)
    return (double{u[b]} - u[a]) * (double{v[k]} - v[a]) - (double{v[b]} - v[a]) * (double{u[k]} - u[a]);
  };
  auto same = [&](int a, int b) { return u[a] == u[b] && v[a] == v[b]; };
  while (r >= 4) {
    bool clipped = false;
    for (int p = 0; p < r && !clipped; ++p) {
      const int prev = list[(p + r - 1) % r], cur = list[p], next = list[(p + 1) % r];
      const double cr = o * cross(prev, cur, next);
      if (cr > 0) {
        bool ear = true;
        for (int q = 0; q < r && ear; ++q) {
          const int k = list[q];
          // A repeated point that coincides with one of the ear's corners must not block it, or
          // polygons that touch themselves at a vertex would run out of ears.
          if (k == prev || k == cur || k == next || same(k, prev) || same(k, cur) || same(k, next)) continue;
          // A point on the triangle's edge counts as inside and blocks the ear too.
          if (o * cross(prev, cur, k) >= 0 && o * cross(cur, next, k) >= 0 && o * cross(next, prev, k) >= 0)
            ear = false;
        }
        if (ear) {
          out.push_back(static_cast<uint16_t>(prev));
          out.push_back(static_cast<uint16_t>(cur));
          out.push_back(static_cast<uint16_t>(next));
          // Closes the gap left by cur. The scan then starts again from the front, since its
          // neighbours' corners have changed.
          std::copy(list + p + 1, list + r, list + p);
          --r;
          clipped = true;
        }
      } else if (cr == 0 && same(prev, cur)) {
        // An edge of no length is dropped without a triangle, so such polygons yield fewer than n
        // - 2.
        std::copy(list + p + 1, list + r, list + p);
        --r;
        clipped = true;
      }
    }
    // No corner could be removed, so looping again would never end. The rest is covered by a fan
    // and the caller is told.
    if (!clipped) {
      for (int k = 1; k + 1 < r; ++k) {
        out.push_back(static_cast<uint16_t>(list[0]));
        out.push_back(static_cast<uint16_t>(list[k]));
        out.push_back(static_cast<uint16_t>(list[k + 1]));
      }
      return false;
    }
  }
  out.push_back(static_cast<uint16_t>(list[0]));
  out.push_back(static_cast<uint16_t>(list[1]));
  out.push_back(static_cast<uint16_t>(list[2]));
  return true;
}

bool triangulate(const P3* points, int n, std::vector<uint16_t>& out) {
  if (n < 3) return true;
  const Normal normal = newell(points, n);
  const int m = std::min(n, kMaxPoints);
  float u[kMaxPoints], v[kMaxPoints];
  const double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
  for (int i = 0; i < m; ++i) {
    const P3& p = points[i];
    // Drops the axis where the normal is largest, which keeps the projection from collapsing to a
    // line. A normal of (0, -5, 1) drops y and uses z and x.
    if (az >= ax && az >= ay) {
      u[i] = p.x, v[i] = p.y;
    } else if (ax <= ay) {
      u[i] = p.z, v[i] = p.x;
    } else {
      u[i] = p.y, v[i] = p.z;
    }
  }
  return ear_clip(u, v, m, out);
}

bool convex(const P3* points, int n) {
  if (n <= 3) return true;
  const Normal normal = newell(points, n);
  const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  // A polygon with almost no area has no reliable normal to divide by.
  if (length < 1e-9) return true;
  int sign = 0;
  for (int j = 0; j < n; ++j) {
    const P3& a = points[j];
    const P3& b = points[(j + 1) % n];
    const P3& c = points[(j + 2) % n];
    const double e1x = double{b.x} - a.x, e1y = double{b.y} - a.y, e1z = double{b.z} - a.z;
    const double e2x = double{c.x} - b.x, e2y = double{c.y} - b.y, e2z = double{c.z} - b.z;
    const double cx = e1y * e2z - e1z * e2y, cy = e1z * e2x - e1x * e2z, cz = e1x * e2y - e1y * e2x;
    const double s = (cx * normal.x + cy * normal.y + cz * normal.z) / length;
    const double l1 = std::sqrt(e1x * e1x + e1y * e1y + e1z * e1z);
    const double l2 = std::sqrt(e2x * e2x + e2y * e2y + e2z * e2z);
    // The tolerance scales with both edge lengths, so nearly straight corners and zero-length
    // edges have no say at any polygon size.
    if (std::fabs(s) <= 1e-6 * l1 * l2) continue;
    const int this_sign = s > 0 ? 1 : -1;
    if (sign == 0) {
      sign = this_sign;
    } else if (this_sign != sign) {
      return false;
    }
  }
  return true;
}

void fill_triangles(const P3* points, int n, std::vector<uint16_t>& out) {
  if (n <= 2) return;
  if (convex(points, n)) {
    // Five points give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
    for (int i = 2; i < n; ++i) {
      out.push_back(0);
      out.push_back(static_cast<uint16_t>(i - 1));
      out.push_back(static_cast<uint16_t>(i));
    }
    return;
  }
  // The result can be dropped, because triangulate appends triangles for the remainder even when
  // it finds no ear.
  triangulate(points, n, out);
}

}  // namespace zolta::enhanced::geometry
