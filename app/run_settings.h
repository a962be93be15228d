// The settings of one run: the live copy that the run uses and changes, and the copy
// that tells what the run changed since it started (after the command line's one-run
// overrides) or last saved.
#pragma once

#include <filesystem>
#include <string>

#include "app/options.h"
#include "platform/settings.h"

namespace zolta {

class Presenter;

// Writes every setting that the command line gives into `settings`.
void apply_overrides(Settings& settings, const Options& options);

struct RunSettings {
  // Reads the file and applies the overrides to the live copy.
  RunSettings(std::filesystem::path file, const Options& options);

  // Saves what the run changed since `start`, the window's full-screen state included,
  // into the file as it is now; the one-run overrides are not written, and nothing is
  // written when nothing changed. A failure only logs a warning with its reason.
  void save(const Presenter& presenter);

  std::filesystem::path path;
  // The file's lines that were left out, in a sentence for the launch menu, which tells
  // it once (the log has it too); empty when every line was understood. Filled while
  // `live` is read, so it stands before it.
  std::string left_out;
  Settings live;
  Settings start;
};

}  // namespace zolta
