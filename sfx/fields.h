// The editor's settings of one row as fields: a label, the value as shown and a
// change function taking a signed step that keeps the value within its range.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sound/sfx_bank.h"

namespace zolta::sfx {

struct Field {
  std::string label;
  std::string value;
  std::function<void(int)> change;
  int column = 0;  // 0 the voice, 1 the modulator, 2 the carrier
};

// The engine's five fields; `preview_hz` is the editor's engine preview note.
void add_engine_fields(std::vector<Field>& fields, sound::EngineVoice& engine, float& preview_hz);
// The eight fields of a sound's voice; `original_known`: the row has an original program.
void add_voice_fields(std::vector<Field>& fields, sound::SfxVoice& voice, bool original_known);
// The instrument's 2 + 12 + 12 fields.
void add_patch_fields(std::vector<Field>& fields, sound::OplPatch& patch);

}  // namespace zolta::sfx
