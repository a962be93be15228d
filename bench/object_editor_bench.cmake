# object_editor_bench: the object editor's scene and interface per frame, 1920x1080.
zolta_add_bench(object_editor_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_editor_bench.cpp LIBS zolta_ui)
