# The sound events on the fake game's sound code, and the game's speaker programs.
zolta_nasm(SOUND_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/sound_game.asm)
zolta_add_test(sound_events_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_events_test.cpp ${CMAKE_CURRENT_LIST_DIR}/speaker_program_test.cpp
  LIBS zolta_game zolta_host
  FIXTURES SOUND_GAME.EXE)
zolta_add_fuzz(sequence_fuzz
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/sequence_fuzz.cpp
  LIBS zolta_game
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/sequence_seed.bin
  RUNS 20000)
