# The map editor: the city read from a fake game that keeps a 5 x 5 map with the
# Enhanced view's stand-ins, its screen in a window, and zolta2026 saving a map in the
# editor and racing on it.
zolta_nasm(MAP_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/map_game.asm)
zolta_add_test(map_editor_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_editor_city_test.cpp ${CMAKE_CURRENT_LIST_DIR}/map_editor_screen_test.cpp
  LIBS zolta_ui
  FIXTURES MAP_GAME.EXE SHOW_GAME.EXE)
zolta_add_test(program_map_editor_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_map_editor_test.cpp
  LIBS zolta_app zolta_game
  FIXTURES MAP_GAME.EXE SHOW_GAME.EXE
  DEPENDS zolta2026)
