# The game sound: nanoseconds per sound watch handler, the mixer's speed on speaker
# audio against real time, its allocations per block, and the effect backends' speed.
zolta_add_bench(sound_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_bench_backends.cpp
  LIBS zolta_sound zolta_game zolta_host zolta_assets)
