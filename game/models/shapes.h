// The ready-made shapes of the object editor's "Create" menu: eight unit meshes that
// add_shape scales, places and styles like the rest of the model, fronts turned outwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/models/model_data.h"

namespace zolta::game {

enum class Shape : int { Cube = 0, Pyramid = 1, Wedge = 2, Roof = 3, Cylinder = 4, Cone = 5, Sphere = 6, Plane = 7 };

inline constexpr int kShapeCount = 8;

// "Cube" ... "Plane"; the empty string for a value that is no shape.
const char* shape_name(Shape shape);

// How many vertices the shape adds, which is the room add_shape needs.
std::size_t shape_vertices(Shape shape);

// Adds the shape, size units across, at the centre (its vertices rounded and clamped to
// +-32000) and returns its new faces in mesh order; an empty list with the reason in
// error when the model would pass 128 vertices (the no-room text) or 257 faces, the
// model then unchanged.
std::vector<uint16_t> add_shape(ModelData& model, Shape shape, const std::array<double, 3>& centre, int size,
                                uint8_t colour, std::string& error);

}  // namespace zolta::game
