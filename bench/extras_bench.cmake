# extras_bench: the backdrop's repaint and load, the two-player markers per frame.
zolta_add_bench(extras_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/extras_bench.cpp LIBS zolta_enhanced zolta_host)
