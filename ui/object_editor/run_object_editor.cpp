// The object editor's entry point: start-up, then the screen's loop.
#include "platform/display_loss.h"
#include "ui/object_editor/editor.h"

namespace zolta::ui {

std::string run_object_editor(Presenter& presenter, Gamepad& gamepad, const GameDir& game_dir,
                              const std::filesystem::path& objects_dir, const std::string& start_name,
                              const EditorScript* script) {
  Editor editor(presenter, gamepad, game_dir, objects_dir, start_name, script);
  if (!editor.start_up([&] { return read_game_objects(game_dir); })) return start_name;
  // Edits the player hasn't saved outlive a display that goes away.
  const KeepOnDisplayLoss keep([&editor] {
    if (editor.unsaved) editor.keep_unsaved();
  });
  return editor.run();
}

}  // namespace zolta::ui
