// Mirror symmetry about the plane x = 0: twins of vertices and faces, found by searching
// the model each time, and the edits that keep a model symmetric or copy parts across.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "game/models/model_data.h"

namespace zolta::game {

// A vertex and its twin, or a vertex on the plane paired with itself.
using MirrorPair = std::pair<uint16_t, uint16_t>;

// The point with x negated (as a signed 16-bit value).
ModelData::Vertex mirrored(const ModelData::Vertex& point);

// The vertex itself when its x is 0, else the lowest other vertex from 4 up at its mirror
// image; -1 for vertices 0-3, an index that is no vertex, or a vertex without a twin.
int mirror_twin(const ModelData& model, uint16_t vertex);

// The face of the same fill class that uses the twins of face f's vertices (f itself when
// it is symmetric), whatever their point order; -1 when there is none.
int mirror_face(const ModelData& model, uint16_t face);

// Taken before the listed vertices move: (v, v) for a vertex on the plane, (v, twin) for
// one whose twin does not move itself.
std::vector<MirrorPair> mirror_partners(const ModelData& model, const std::set<uint16_t>& vertices);

// After a move: a vertex paired with itself goes back onto the plane, a twin follows its
// partner's mirror image.
void keep_mirrored(ModelData& model, const std::vector<MirrorPair>& pairs);

// Adds the mirror image of face f when it has no mirror face yet, the new vertices fit in
// 128 and the new face in 257; the new face's index, or -1 when nothing was added.
int add_mirror_face(ModelData& model, uint16_t face);

// The mirror copies of the listed vertices (existing vertices reused, new ones appended
// while there is room), in list order; stops at the first one that has no room.
std::vector<uint16_t> mirror_copy_vertices(ModelData& model, const std::vector<uint16_t>& vertices);

// How many vertices mirror copies of the listed vertices append: their mirror images,
// each counted once, that no vertex from 4 up holds yet (indices that name no vertex are
// left out).
std::size_t mirror_copy_need(const ModelData& model, const std::set<uint16_t>& vertices);

// Appends a mirror copy of each listed face and returns the copies' indices. A copy that
// a face of the model already is (the face itself, when it is symmetric) is not added
// again: that face's index stands for it. Stops at the first face whose copy needs a
// vertex beyond 128 or a face beyond 257; the view orders are emptied when a face was
// added.
std::vector<uint16_t> mirror_copy_faces(ModelData& model, const std::vector<uint16_t>& faces);

}  // namespace zolta::game
