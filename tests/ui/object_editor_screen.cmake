# The object editor's screen: cameras, layout and the scene collector.
zolta_add_test(object_editor_view_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_editor_view_test.cpp LIBS zolta_ui)
zolta_add_test(object_editor_screen_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_editor_screen_test.cpp LIBS zolta_ui)
zolta_nasm(OBJECT_EDITOR_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/object_editor_game.asm
  INCLUDES ${PROJECT_SOURCE_DIR}/tests/models DEPENDS ${PROJECT_SOURCE_DIR}/tests/models/model_game.asm)
zolta_add_test(program_object_editor_test TIMEOUT 900 SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_object_editor_test.cpp
  LIBS zolta_ui FIXTURES OBJECT_EDITOR_GAME.EXE
  DEPENDS zolta2026)
