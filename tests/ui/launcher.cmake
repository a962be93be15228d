# The launch menu and the key sheet: texts and rows, the screen in a window of its own,
# and zolta2026 itself starting with its menu.
zolta_add_test(launcher_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_text_test.cpp LIBS zolta_ui)
zolta_add_test(launcher_screen_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_screen_test.cpp LIBS zolta_ui)
zolta_nasm(SHOW_GAME.EXE SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/show_game.asm)
zolta_add_test(program_launcher_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_launcher_test.cpp
  LIBS zolta_app
  FIXTURES SHOW_GAME.EXE
  DEPENDS zolta2026)
# Every screen of both programs left alone, hidden and shown again.
zolta_nasm(CITY_STILL.EXE SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/city_still.asm
  DEPENDS ${PROJECT_SOURCE_DIR}/tests/fixtures/city_race.asm)
zolta_add_test(program_resting_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_resting_test.cpp
  LIBS zolta_app
  FIXTURES SHOW_GAME.EXE MAP_GAME.EXE OBJECT_EDITOR_GAME.EXE CITY_STILL.EXE
  DEPENDS zolta2026 zolta_sfx)
