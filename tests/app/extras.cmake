# The Enhanced view's extras in zolta2026: the horizon band on the city race, the menu
# car on the extras game.
zolta_nasm(EXTRAS_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../enhanced/extras_game.asm)
zolta_add_test(program_extras_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_extras_test.cpp
  LIBS zolta_app
  FIXTURES CITY_RACE.EXE EXTRAS_GAME.EXE
  DEPENDS zolta2026)
zolta_add_test(player_markers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_markers_test.cpp
  LIBS zolta_app)
