// Entry point of zolta2026.
#include <cstdio>

int main() {
  std::puts("zolta2026: the game's start-up is not built yet; run the test suite instead.");
  return 0;
}
