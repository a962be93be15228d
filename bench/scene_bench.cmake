# scene_bench: the per-frame scene build on a synthetic 5 x 5 city.
zolta_add_bench(scene_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_count.cpp LIBS zolta_enhanced zolta_host)
