# The map files of the maps folder: their paths and loading.
zolta_add_test(map_files_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_files_test.cpp LIBS zolta_ui)
# The map editor's map and edits, without a window.
zolta_add_test(map_edits_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_edits_test.cpp LIBS zolta_ui)
