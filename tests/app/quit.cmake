# Quit signals while the programs read a game that takes minutes to read.
zolta_nasm(SLOW_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/slow_game.asm)
zolta_add_test(program_quit_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_quit_test.cpp
  LIBS zolta_app
  FIXTURES SLOW_GAME.EXE
  DEPENDS zolta2026 zolta_sfx)
