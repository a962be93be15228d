# Reading the player's files: refused at once when they aren't regular files or are far
# too large, never waited on.
zolta_add_test(assets_user_file_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/user_file_test.cpp
  LIBS zolta_assets)

# Text from outside (a peer, a server, a file, the game program) made safe to show and log.
zolta_add_test(assets_printable_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/printable_test.cpp
  LIBS zolta_assets)
zolta_add_fuzz(assets_printable_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/printable_fuzz.cpp LIBS zolta_assets
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/printable_fuzz_seeds/mixed.txt)
