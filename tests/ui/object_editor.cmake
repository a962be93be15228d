# The object editor's state: opening, edits, undo, saving, commands and model operations.
zolta_add_test(object_editor_state_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/object_editor_state_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/object_editor_commands_test.cpp
  LIBS zolta_ui)
