// One clickable rectangle of the object editor's current frame: where it is in interface
// pixels, the command a click on it runs and its tooltip.
#pragma once

#include <string>

#include "ui/object_editor/cmd.h"

namespace zolta::ui {

struct Hit {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  Cmd cmd = Cmd::None;  // None: the hit only swallows the click
  int arg = 0;
  std::string tip;      // empty: no tooltip; a newline parts the title from the explanation
};

}  // namespace zolta::ui
