# City maps in the program: the start-up's choice of map, and zolta2026 racing on a map
# file from its preference folder, on a fake game that draws its city.
zolta_nasm(CITY_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../game/city_game.asm)
zolta_add_test(program_map_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_map_test.cpp ${CMAKE_CURRENT_LIST_DIR}/start_map_test.cpp
  LIBS zolta_app zolta_game
  FIXTURES CITY_GAME.EXE
  DEPENDS zolta2026)
