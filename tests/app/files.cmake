# zolta2026's own files written whole on a full disk, in a read-only folder, through a
# link and beside a hand edit.
zolta_add_test(program_files_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_files_test.cpp
  LIBS zolta_app
  FIXTURES SHOW_GAME.EXE
  DEPENDS zolta2026)
