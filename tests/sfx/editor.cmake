# The sound-bank editor's state: fields, commands, speaker preview, audio pass and layout.
zolta_add_test(sfx_editor_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fields_test.cpp ${CMAKE_CURRENT_LIST_DIR}/editor_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/preview_test.cpp ${CMAKE_CURRENT_LIST_DIR}/layout_test.cpp
  LIBS zolta_sfx_editor)
