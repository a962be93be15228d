# The Enhanced 3D view in zolta2026: the fake race over the city game's city.
zolta_nasm(CITY_RACE.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../fixtures/city_race.asm)
zolta_nasm(CITY_RACE_PACK.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../fixtures/city_race_pack.asm
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../fixtures/city_race.asm)
zolta_nasm(CITY_RACE_TRAFFIC.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../fixtures/city_race_traffic.asm
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../fixtures/city_race.asm)
zolta_nasm(CITY_STILL.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../fixtures/city_still.asm
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../fixtures/city_race.asm)
zolta_nasm(FREEWAY_RACE.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/../fixtures/freeway_race.asm)
zolta_add_test(program_enhanced_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_enhanced_test.cpp
  LIBS zolta_app zolta_models
  FIXTURES CITY_RACE.EXE CITY_RACE_PACK.EXE CITY_RACE_TRAFFIC.EXE CITY_STILL.EXE FREEWAY_RACE.EXE SHOW_GAME.EXE
  DEPENDS zolta2026)
