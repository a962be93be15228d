// The sound-bank editor program: the command line, start-up and the editing loop.
#pragma once

namespace zolta::sfx {

inline constexpr const char* kTitle = "ZOLTA! 2026 Sound Editor";
inline constexpr const char* kUsage = "Usage: zolta_sfx [--bank <file>]";

// Runs the program; 0 after a normal quit, 2 after a usage error. Throws on failure.
int run(int argc, char** argv);

}  // namespace zolta::sfx
