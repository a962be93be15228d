# zolta2026 with the other versions' art, end to end under X, on a fake game that
# shows the kit's garage picture.
zolta_nasm(ART_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/art_game.asm)
zolta_add_test(program_art_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_art_test.cpp
  LIBS zolta_app zolta_graphics
  FIXTURES ART_GAME.EXE
  DEPENDS zolta2026)
