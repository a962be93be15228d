# Time and memory of the drivable-region search over the whole city.
zolta_add_bench(drivable_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/drivable_bench.cpp LIBS zolta_game)
