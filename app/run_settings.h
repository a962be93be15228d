// The settings of one run: the file as read at start, the live copy that the run uses
// and changes, and the copy taken right after the command line's one-run overrides.
#pragma once

#include <filesystem>

#include "app/options.h"
#include "app/platform/settings.h"

namespace zolta {

class Presenter;

// Writes every setting that the command line gives into `settings`.
void apply_overrides(Settings& settings, const Options& options);

struct RunSettings {
  // Reads the file and applies the overrides to the live copy.
  RunSettings(std::filesystem::path file, const Options& options);

  // Saves what the run changed, the window's full-screen state included; the one-run
  // overrides are not written. A failure only logs a warning.
  void save(const Presenter& presenter);

  std::filesystem::path path;
  Settings on_disk;
  Settings live;
  Settings start;
};

}  // namespace zolta
