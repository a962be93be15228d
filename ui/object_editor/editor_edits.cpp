// The object editor's edits of its pack: one edit per undo step, undo and redo, putting
// objects back to the game's own, ending drags and saving the pack.
#include <SDL.h>

#include <system_error>
#include <utility>

#include "assets/atomic_file.h"
#include "assets/paths.h"
#include "assets/printable.h"
#include "platform/kept_copy.h"
#include "ui/object_editor/editor.h"
#include "ui/pack_files.h"

namespace zolta::ui {

game::ModelData& Editor::begin_edit() {
  // An armed drag holds an edit open: it ends where it is first, so that its record and
  // this edit's snapshot each belong to their own model.
  end_drag(true);
  const game::ModelData* entry = edited(pack, current);
  if (entry != nullptr) {
    before = *entry;
    return edit_slot(pack, current);
  }
  before.reset();
  game::ModelData& created = edit_slot(pack, current);
  created = original_of(current);
  return created;
}

bool Editor::end_edit() {
  const game::ModelData* entry = edited(pack, current);
  std::optional<game::ModelData> was = std::move(before);
  before.reset();
  if (entry == nullptr) return true;
  const game::ModelData& compare = was ? *was : original_of(current);
  if (*entry == compare) {
    if (!was) unedit(pack, current);
    return true;
  }
  // The edits that add check the area first; any edit may still take more of it when
  // the pack takes in a whole model (its first edit, or the game's own put back where a
  // city object moved it). Past the area it is taken back.
  const std::size_t bytes = pack_area_bytes();
  if (bytes > game::kModelAreaBytes) {
    game::ModelData after = *entry;
    put(current, was);
    if (bytes > pack_area_bytes()) {
      say(std::string("Not changed: ") + game::kAreaFull + ".");
      return false;
    }
    put(current, after);
    entry = edited(pack, current);
  }
  record_step(std::move(was));
  redo.clear();
  note_changes();
  return true;
}

void Editor::record_step(std::optional<game::ModelData> was) {
  const game::ModelData& entry = *edited(pack, current);
  const bool joins = pressing && pressing->repeat && key_run && key_run->key == pressing->key &&
                     key_run->mods == pressing->mods && key_run->slot == current && key_run->steps == undo.size() &&
                     key_run->mode == mode && key_run->vertices == picked_vertices &&
                     key_run->faces == picked_faces && redo.empty() && !undo.empty();
  if (!joins) {
    const game::ModelData& start = was ? *was : original_of(current);
    undo.push_back(Edit{current, was.has_value(), game::ModelChange::between(entry, start)});
    key_stepped = pressing.has_value();
    if (!pressing) key_run.reset();
    return;
  }
  // The held key's step goes on from where its run began: the model before this repeat,
  // taken back through the step, is the model before the first press.
  Edit& step = undo.back();
  game::ModelData first = was ? std::move(*was) : original_of(current);
  step.change.swap_with(first);
  if (entry == first) {
    // The repeats came back to where the run began: no step, and an entry the run made
    // is dropped again.
    if (!step.entry) unedit(pack, current);
    undo.pop_back();
    key_run.reset();
    key_stepped = false;
    return;
  }
  step.change = game::ModelChange::between(entry, first);
  key_stepped = true;
}

void Editor::note_changes() { unsaved = !(pack == saved_pack); }

void Editor::put(int id, const std::optional<game::ModelData>& model) {
  if (model) {
    edit_slot(pack, id) = *model;
  } else {
    unedit(pack, id);
  }
}

void Editor::swap_step(Edit& step) {
  const bool had = edited(pack, step.slot) != nullptr;
  game::ModelData& model = edit_slot(pack, step.slot);
  if (!had) model = original_of(step.slot);
  step.change.swap_with(model);
  if (!step.entry) unedit(pack, step.slot);
  step.entry = had;
}

void Editor::undo_edit() {
  end_drag(true);  // a drag still armed becomes the newest step first
  key_run.reset();
  if (undo.empty()) return;
  Edit record = std::move(undo.back());
  undo.pop_back();
  swap_step(record);
  if (record.slot != current) choose(record.slot);
  redo.push_back(std::move(record));
  clear_picks();
  note_changes();
}

void Editor::redo_edit() {
  end_drag(true);  // a drag still armed becomes the newest step first
  key_run.reset();
  if (redo.empty()) return;
  Edit record = std::move(redo.back());
  redo.pop_back();
  swap_step(record);
  if (record.slot != current) choose(record.slot);
  undo.push_back(std::move(record));
  clear_picks();
  note_changes();
}

void Editor::revert_object() {
  if (edited(pack, current) != nullptr) {
    begin_edit() = original_of(current);
    if (!end_edit()) {
      clear_picks();
      prompt = Prompt::None;
      return;
    }
    // The step's result is "no entry": a redo removes the entry again rather than
    // leaving one equal to the original, which would be saved as a change.
    unedit(pack, current);
    note_changes();
    say(item_name(current) + " is the original's again.");
  }
  clear_picks();
  prompt = Prompt::None;
}

void Editor::revert_all() {
  end_drag(true);  // a drag still armed ends on its own model before the pack empties
  pack.models.clear();
  pack.objects.clear();
  undo.clear();
  redo.clear();
  key_run.reset();
  note_changes();
  say("Every object is the original's again.");
  clear_picks();
  prompt = Prompt::None;
}

void Editor::end_drag(bool keep) {
  if (!drag.armed) return;
  if (!keep) {
    game::ModelData& model = edit_slot(pack, current);
    for (const auto& [vertex, position] : drag.start) {
      if (vertex < model.vertices.size()) model.vertices[vertex] = position;
    }
    game::keep_mirrored(model, drag.twins);
  }
  // A drag is a mouse edit even when a key ends it: its step is no key's.
  const std::optional<KeyPress> key = std::exchange(pressing, std::nullopt);
  end_edit();
  pressing = key;
  drag.armed = false;
  drag.moved = false;
  drag.view = 0;
  drag.grab = -1;
  drag.pivot = {0, 0, 0};
  drag.depth = 1.0;
  drag.clear_on_click = false;
  drag.pick_on_click = -1;
  drag.start.clear();
  drag.twins.clear();
  drag.guides.clear();
  drag.note.clear();
}

bool Editor::save(const std::string& name) {
  // A drag still armed becomes the newest step first: what is saved is what the undo
  // steps and "(changed)" know of, and a drag let go of afterwards is an edit of its own.
  end_drag(true);
  key_run.reset();  // a save ends a held key's step: an edit after it is a step of its own
  for (const auto& [slot, model] : pack.models) {
    const std::string fault = game::check_model(model);
    if (!fault.empty()) {
      say("Not saved: " + game::model_name(slot) + ": " + fault + ".");
      return false;
    }
  }
  for (const auto& [routine, model] : pack.objects) {
    const std::string fault = game::check_model(model);
    if (!fault.empty()) {
      say("Not saved: " + item_name(kCityItem + routine) + ": " + fault + ".");
      return false;
    }
  }
  if (pack.objects.size() > static_cast<size_t>(game::ModelPack::kMaxObjects)) {
    say("Not saved: the game takes " + std::to_string(game::ModelPack::kMaxObjects) +
        " changed city objects at most.");
    return false;
  }
  if (pack_area_bytes() > game::kModelAreaBytes) {
    say(std::string("Not saved: ") + game::kAreaFull + ".");
    return false;
  }
  const std::filesystem::path path = pack_path(objects_dir, name);
  std::string reason;
  // The new text replaces the old file whole, so a failed write leaves the old pack.
  if (!replace_file(path, pack.serialize(), 0644, reason, nullptr, WriteTarget::Folders::make)) {
    const std::string shown = shown_path(path);
    say("Not saved: couldn't write " + shown + " (" + reason + ")", shown);
    return false;
  }
  pack_name = name;
  saved_pack = pack;
  unsaved = false;
  // Short enough for the status line of the smallest window, whatever the name: the
  // title names the set.
  say("Saved: choose it as the launch menu's Objects to play.");
  return true;
}

void Editor::keep_unsaved() const {
  const std::string name = pack_name.empty() ? kNewPackName : pack_name;
  zolta::keep_unsaved("Object editor", "\"" + name + "\"", objects_dir, name, ".zobj", pack.serialize());
}

void Editor::start_save_as(bool then_close) {
  prompt = Prompt::SaveAsName;
  prompt_text = pack_name.empty() ? kNewPackName : pack_name;
  close_after_save = then_close;
  replace_asked.clear();
  SDL_StartTextInput();
}

}  // namespace zolta::ui
