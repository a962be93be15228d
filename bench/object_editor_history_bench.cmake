# object_editor_history_bench: the bytes the object editor's undo history holds after 1,000 nudges.
zolta_add_bench(object_editor_history_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_editor_history_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_count.cpp
  LIBS zolta_ui)
