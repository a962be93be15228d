# The object editor's screen: cameras, layout and the scene collector.
zolta_add_test(object_editor_view_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_editor_view_test.cpp LIBS zolta_ui)
zolta_add_test(object_editor_screen_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_editor_screen_test.cpp LIBS zolta_ui)
