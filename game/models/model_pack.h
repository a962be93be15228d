// An object pack: the user's edited model slots and models for the city's code-drawn
// objects, with its text form (".zobj" files) read and written.
//
// Text form, lines separated by LF (a CR before it is white space):
//   ZOLTA2026 MODELS 1                      first line (read: the line begins with it)
//   # ...                                   comments, from '#' to the line's end
//   model <slot 0-58>                       starts an edited slot afresh
//   object <routine, hex 1-FFFF>            starts a code-drawn object afresh (4009:routine)
//   v <x> <y> <z>                           a vertex, each -32767 to 32767
//   f <flags> <colour> <outline> <i> ... | <i> ...   a face (hex fields), '|' between polygons
//   o <octant 0-7> <face> ...               one view order, back to front
//   end                                     ends the model
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "game/models/model_data.h"

namespace zolta::game {

struct ModelPack {
  // Objects become models 59, 60, ... when installed; the table has room for this many.
  static constexpr int kMaxObjects = 41;
  static constexpr uint16_t kFirstObjectModel = 59;

  std::map<int, ModelData> models;        // slot -> model
  std::map<uint16_t, ModelData> objects;  // offset of the drawing routine in 4009h -> model

  std::string serialize() const;
  // The pack, or nothing with one sentence in error ("line N: " in front of a line's fault;
  // a model's name in front of its check_model fault; kAreaFull when the models together
  // take more than the model area).
  static std::optional<ModelPack> parse(const std::string& text, std::string& error);

  bool operator==(const ModelPack&) const = default;
};

}  // namespace zolta::game
