# The same keys on every screen of zolta2026 on German and French keyboard layouts, typed
# into the program on an X server of the test's own.
zolta_add_test(program_keys_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_keys_test.cpp
  LIBS zolta_app zolta_game
  FIXTURES SHOW_GAME.EXE MAP_GAME.EXE OBJECT_EDITOR_GAME.EXE
  DEPENDS zolta2026)
