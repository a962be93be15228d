# Both programs on a desktop with a window manager: windows that fit the screen, and the
# click that brings a window to the front; a player with only a gamepad on every screen.
zolta_add_test(program_desktop_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_desktop_test.cpp
  LIBS zolta_app
  FIXTURES SHOW_GAME.EXE
  DEPENDS zolta2026 zolta_sfx)
zolta_add_test(program_pad_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_pad_test.cpp
  LIBS zolta_app
  FIXTURES SHOW_GAME.EXE MAP_GAME.EXE OBJECT_EDITOR_GAME.EXE
  DEPENDS zolta2026 zolta_sfx)
