# The smooth renderer: snapshots, replays, in-between positions and layers.
zolta_nasm(SMOOTH_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/smooth_game.asm)
zolta_add_test(smooth_renderer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/smooth_replay_test.cpp ${CMAKE_CURRENT_LIST_DIR}/smooth_interpolate_test.cpp
  LIBS zolta_game zolta_host
  FIXTURES SMOOTH_GAME.EXE)
zolta_add_test(smooth_program_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/smooth_program_test.cpp
  LIBS zolta_app
  FIXTURES SMOOTH_GAME.EXE)
