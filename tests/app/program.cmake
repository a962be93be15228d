# The program itself: zolta2026 run as a child process on a fake game, and the pieces
# of its start-up and race loop.
zolta_nasm(SHOW_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../fixtures/show_game.asm)
zolta_add_test(program_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_run_test.cpp
  LIBS zolta_app
  FIXTURES SHOW_GAME.EXE
  DEPENDS zolta2026)

zolta_add_test(program_parts_test TIMEOUT 900
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/program_race_loop_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_start_test.cpp
  LIBS zolta_app zolta_game)

# zolta2026 on fake games that save a file on a disk that fills up or refuses, and that
# are killed in the middle of a save.
zolta_nasm(SAVE_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/save_game.asm)
zolta_nasm(HALF_SAVE.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/half_save.asm)
zolta_add_test(program_saves_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_saves_test.cpp
  LIBS zolta_app
  FIXTURES SAVE_GAME.EXE HALF_SAVE.EXE
  DEPENDS zolta2026)
