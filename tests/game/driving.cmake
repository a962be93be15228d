# The driving aids, the lane map, the idle skip and the far freeway spawns, on the fake
# game that drives the game's way (drive_game.asm).
zolta_nasm(DRIVE_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/drive_game.asm)
zolta_add_test(driving_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/driving_test.cpp ${CMAKE_CURRENT_LIST_DIR}/lane_map_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/race_patches_test.cpp
  LIBS zolta_game
  FIXTURES DRIVE_GAME.EXE)
