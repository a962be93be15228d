# build/zolta_sfx itself: its command line, and a session on the fake game's sounds
# under Xvfb driven by xdotool, with SDL's disk audio recording what it plays.
zolta_nasm(SOUND_GAME.EXE SOURCE ${PROJECT_SOURCE_DIR}/tests/game/sound_game.asm)
zolta_add_test(sfx_program_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp
  LIBS zolta_sfx_editor
  FIXTURES SOUND_GAME.EXE
  DEPENDS zolta_sfx)

zolta_add_test(sfx_reload_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_reload_test.cpp
  FIXTURES SOUND_GAME.EXE
  DEPENDS zolta_sfx zolta2026)
