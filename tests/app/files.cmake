# zolta2026's own files written whole on a full disk, in a read-only folder, through a
# link and beside a hand edit, and never through another user's link or folder (the
# object editor's game for its screenshot).
zolta_nasm(OBJECT_EDITOR_GAME.EXE SOURCE ${PROJECT_SOURCE_DIR}/tests/ui/object_editor_game.asm
  INCLUDES ${PROJECT_SOURCE_DIR}/tests/ui ${PROJECT_SOURCE_DIR}/tests/models
  DEPENDS ${PROJECT_SOURCE_DIR}/tests/models/model_game.asm)
zolta_add_test(program_files_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_files_test.cpp
  LIBS zolta_app
  FIXTURES SHOW_GAME.EXE OBJECT_EDITOR_GAME.EXE
  DEPENDS zolta2026)
