// Opens the object editor benchmarks' tube as the pack's model 1, so that each benchmark
// starts from the same editor state; a failure is written to stderr.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "bench/tube_model.h"
#include "ui/object_editor/editor.h"

namespace zolta::bench {

inline bool open_tube(ui::Editor& editor) {
  ui::GameObjects objects;
  objects.originals[1] = tube();
  std::string failure;
  if (editor.open(std::move(objects), failure)) return true;
  std::fprintf(stderr, "%s\n", failure.c_str());
  return false;
}

}  // namespace zolta::bench
