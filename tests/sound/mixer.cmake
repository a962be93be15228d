# The game audio mixer with recording backends.
zolta_add_test(game_audio_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_audio_test.cpp
  LIBS zolta_sound zolta_game zolta_host)
