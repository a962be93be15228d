# The city map: its memory form, text form, collision boxes and the no-freeway data, on
# synthetic memory and on a fake game that builds a city and passes its game-start point.
zolta_nasm(CITY_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/city_game.asm)
zolta_add_test(city_map_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/city_map_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/city_map_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/collision_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/no_freeway_data_test.cpp
  LIBS zolta_game zolta_host
  FIXTURES CITY_GAME.EXE)
zolta_add_fuzz(city_map_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/city_map_fuzz.cpp LIBS zolta_game RUNS 5000
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/city_map_full.zmap ${CMAKE_CURRENT_LIST_DIR}/seeds/city_map_partial.zmap
  DICT ${CMAKE_CURRENT_LIST_DIR}/city_map_fuzz.dict)
