# map_editor_bench: the map editor's whole picture and its edits on a synthetic city.
zolta_add_bench(map_editor_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_editor_bench.cpp LIBS zolta_ui zolta_enhanced)
