# zolta2026 with --freeways off on a fake game that draws its city and two traffic cars.
zolta_nasm(NOFREEWAY_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../game/nofreeway_game.asm)
zolta_add_test(program_freeways_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_freeways_test.cpp
  LIBS zolta_app zolta_game
  FIXTURES NOFREEWAY_GAME.EXE
  DEPENDS zolta2026)
