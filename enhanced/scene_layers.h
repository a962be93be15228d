// The painter's layers of one stretch of drawing: each emitted shape's screen outline
// and plane or direction, so a shape lying on an earlier one is lifted just in front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolta::enhanced {

struct Layer {
  float xmin = 1e30f, ymin = 1e30f, xmax = -1e30f, ymax = -1e30f;
  float cx = 0, cy = 0;  // a line quad's screen centre
  uint32_t first = 0;    // first outline point in the pool
  uint32_t count = 0;    // outline points kept (planes only)
  bool convex = false;
  float dir[3] = {0, 0, 0};  // plane: unit normal; line: unit direction (camera space)
  float p[3] = {0, 0, 0};    // plane: centroid; line: first end
  float q[3] = {0, 0, 0};    // line: second end
  float d = 0;               // plane: dir . x = d
  float length = 0;
  float tolerance = 0;
  uint8_t kind = 0;  // 0 no geometry, 1 plane, 2 line
  uint16_t layer = 0;
};

// The recorded shapes as arrays, scanned four at a time.
struct LayerScan {
  std::vector<float> xmin, ymin, xmax, ymax, dx, dy, dz, length, tolerance, line;
  size_t count = 0;

  void push(const Layer& layer);
  void clear() { count = 0; }
  // Indices from `start` on that pass the candidate test against `shape`, in order.
  void find(const Layer& shape, size_t start, std::vector<uint32_t>& out) const;
  // The same, one shape at a time (the reference the vector scan must match).
  void find_scalar(const Layer& shape, size_t start, std::vector<uint32_t>& out) const;
  // Whether recorded shape i passes the test against `shape`.
  bool passes(const Layer& shape, size_t i) const;
};

}  // namespace zolta::enhanced
