// Readers of the game's own data in a guest memory image: the cell types' entry lists,
// the 3D object models and the packed vertex blocks of object-drawing routines.
//
// Model format (header in the segment given to the decoder, the rest in data segment S):
//   header        u16 S, u16 vertex count n (4-128), u16 vertex table V, u16 octant table O
//   S:V           n vertices of s16 x, y, z
//   S:O           eight u16 offsets, one octant record each
//   octant record skip words (bit 15 clear), one word with bit 15 set, face offsets, FFFFh
//   face record   u16 flags, u8 colour, u8 outline, primitives, FFFFh
//   primitive     u16 R (1-64), then R + 1 vertex references (vertex number x 4)
// Flags bits 2-3 both clear mark a filled face (its closing reference repeats the first).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "enhanced/image_view.h"

namespace zolta::enhanced {

// One eight-byte entry of a cell type's object list, as the game stores it.
struct ListEntry {
  uint16_t routine = 0;
  int16_t dx = 0, dy = 0, dz = 0;
};

struct ModelFace {
  uint16_t addr = 0;
  uint16_t flags = 0;
  uint8_t colour = 0;
  uint8_t outline = 0;
  std::vector<std::vector<uint16_t>> polygons;
};

struct ModelMesh {
  uint16_t header = 0;
  std::vector<std::array<int32_t, 3>> vertices;
  std::vector<ModelFace> faces;
  std::array<std::vector<uint16_t>, 8> face_lists;  // per octant, back to front
  std::array<std::vector<int16_t>, 8> skip_lists;
};

// The vectors a packed vertex word picks from: 24 steps, then one base per word.
struct AxisTable {
  std::array<std::array<int16_t, 3>, 24> entries{};
  std::array<uint8_t, 3> bases{};
};

// Reads entries from segment:offset until the word FFFFh; answers the offset after it,
// or 0 when no terminator comes within max + 1 words (out keeps what was read).
uint16_t read_entry_list(const ImageView& view, uint16_t segment, uint16_t offset, std::vector<ListEntry>& out,
                         uint64_t max);

// Decodes the model whose header is at segment:offset. With patch_colour >= 0 and the
// model's data in `segment`, faces whose colour byte lies at one of patch_addresses
// take patch_colour (low byte colour, high byte outline).
bool decode_model_mesh(const ImageView& view, uint16_t segment, uint16_t offset, ModelMesh& mesh, std::string& error,
                       int patch_colour = -1, const std::vector<uint16_t>& patch_addresses = {});

// The axis table of the game's vertex code: y steps, then z, then x.
AxisTable ideal_axis_table();

// Decodes `count` packed vertices (three words each) after `origin`; out gets the
// origin and one point per item. False at the first word that names no table entry.
bool unpack_vertices(const std::array<int16_t, 3>& origin, const int16_t* words, uint64_t count,
                     const AxisTable& table, std::vector<std::array<int16_t, 3>>& out);

}  // namespace zolta::enhanced
