# The Enhanced view's extras in zolta2026: the horizon band on the city race.
zolta_add_test(program_extras_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_extras_test.cpp
  LIBS zolta_app
  FIXTURES CITY_RACE.EXE)
add_dependencies(program_extras_test zolta2026)
