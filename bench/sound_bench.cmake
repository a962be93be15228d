# The game sound: nanoseconds per sound watch handler, the mixer's speed on speaker
# audio against real time, and its allocations per block.
zolta_add_bench(sound_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_bench.cpp LIBS zolta_sound zolta_game zolta_host)
