# The city without freeways: the placement rule, the mode's watches and the drawing
# watches, on a fake game with the game's road lists and stand-ins at its code points.
zolta_nasm(NOFREEWAY_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/nofreeway_game.asm)
zolta_add_test(no_freeway_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/no_freeway_test.cpp ${CMAKE_CURRENT_LIST_DIR}/no_freeway_drawing_test.cpp
  LIBS zolta_game zolta_host
  FIXTURES NOFREEWAY_GAME.EXE)
