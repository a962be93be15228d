# The draw tracker: its operations called directly, and on a machine running the
# fake game's stand-ins for the drawing routines.
zolta_nasm(TRACKER_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/tracker_game.asm)
zolta_add_test(graphics_tracker_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/draw_tracker_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/draw_tracker_game_test.cpp
  LIBS zolta_graphics
  FIXTURES TRACKER_GAME.EXE)
