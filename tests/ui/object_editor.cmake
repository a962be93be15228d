# The object editor's state: opening, edits, undo, saving, commands and model operations.
zolta_add_test(object_editor_state_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/object_editor_state_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/object_editor_commands_test.cpp
  LIBS zolta_ui)
# Start-up on fake games: one with models and a city, one that never reaches its start.
zolta_nasm(OBJECT_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/object_game.asm)
zolta_nasm(STILL_GAME.EXE SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/fake_game.asm)
zolta_add_test(object_editor_startup_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_editor_startup_test.cpp
  LIBS zolta_ui
  FIXTURES OBJECT_GAME.EXE STILL_GAME.EXE)
