# map_editor_bench: the map editor's whole picture and its edits on a synthetic city, and what its undo history holds.
zolta_add_bench(map_editor_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_editor_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_count.cpp LIBS zolta_ui zolta_enhanced)
