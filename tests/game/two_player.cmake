# Two players: race intros, link frames and the pacer, the set-up text and the menu
# driver, on a menu simulator built on the fake game; fuzz targets for every reader of
# the other game's data; and two zolta2026 processes racing over TCP on loopback.
zolta_nasm(TWO_PLAYER_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/two_player_game.asm)
zolta_add_test(two_player_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/two_player_link_test.cpp ${CMAKE_CURRENT_LIST_DIR}/two_player_start_test.cpp
  LIBS zolta_game zolta_host
  FIXTURES TWO_PLAYER_GAME.EXE)
zolta_add_test(two_player_program_test TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/two_player_program_test.cpp
  LIBS zolta_app
  FIXTURES TWO_PLAYER_GAME.EXE)
zolta_add_fuzz(race_intro_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/race_intro_fuzz.cpp LIBS zolta_game RUNS 5000
  DICT ${CMAKE_CURRENT_LIST_DIR}/race_intro_fuzz.dict
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/race_intro_name.txt ${CMAKE_CURRENT_LIST_DIR}/seeds/race_intro_map.txt)
zolta_add_fuzz(link_frame_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/link_frame_fuzz.cpp LIBS zolta_game
  DICT ${CMAKE_CURRENT_LIST_DIR}/link_frame_fuzz.dict
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/link_frames.bin)
zolta_add_fuzz(two_player_setup_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/two_player_setup_fuzz.cpp LIBS zolta_game
  DICT ${CMAKE_CURRENT_LIST_DIR}/two_player_setup_fuzz.dict
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/two_player_setup.txt)
