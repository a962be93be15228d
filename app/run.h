// The entry of zolta2026: from the command line through the settings, the game folder,
// the window and the race to the saved settings, ending with the exit code.
#pragma once

namespace zolta {

// 0 done, 1 an error (logged, and shown in a message box unless dumping a frame),
// 2 a bad command line.
int run(int argc, char** argv);

}  // namespace zolta
