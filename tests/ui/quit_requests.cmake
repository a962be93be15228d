# Every way of asking either program to end, on every screen, from a terminal that may
# close under it, and while a save is held at its last step by a preloaded stand-in for fsync.
add_library(zolta_test_hold_sync MODULE ${CMAKE_CURRENT_LIST_DIR}/hold_sync.cpp)
target_link_libraries(zolta_test_hold_sync PRIVATE ${CMAKE_DL_LIBS})
zolta_add_test(program_quit_requests_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_quit_requests_test.cpp
  LIBS zolta_app zolta_game zolta_sound
  FIXTURES SHOW_GAME.EXE MAP_GAME.EXE OBJECT_EDITOR_GAME.EXE
  DEFINITIONS ZOLTA_HOLD_SYNC_LIBRARY="$<TARGET_FILE:zolta_test_hold_sync>"
  DEPENDS zolta2026 zolta_sfx zolta_test_hold_sync)
