# The driving aids and the idle skip seen in zolta2026 itself, on the fake game that
# drives the game's way.
zolta_nasm(DRIVE_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../game/drive_game.asm)
zolta_add_test(program_driving_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_driving_test.cpp
  LIBS zolta_app
  FIXTURES DRIVE_GAME.EXE
  DEPENDS zolta2026)
zolta_add_test(driving_aids_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/driving_aids_test.cpp
  LIBS zolta_app zolta_game)
