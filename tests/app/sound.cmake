# The game sound of the race: its holder and bank, and zolta2026 heard on a fake game
# with the game's sound code.
zolta_nasm(SOUND_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../game/sound_game.asm)
zolta_nasm(OTHER_BUILD_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/other_build_game.asm
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/../game DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../game/sound_game.asm)
zolta_add_test(game_sound_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_sound_test.cpp
  LIBS zolta_app zolta_sound zolta_host)
zolta_add_test(program_sound_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_sound_test.cpp
  LIBS zolta_app
  FIXTURES SOUND_GAME.EXE OTHER_BUILD_GAME.EXE
  DEPENDS zolta2026
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/../assets)
zolta_add_test(mac_sound_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mac_sound_test.cpp
  LIBS zolta_app zolta_sound zolta_host
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/../assets)
