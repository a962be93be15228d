# Files written whole or not at all.
zolta_add_test(assets_atomic_file_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/atomic_file_test.cpp
  LIBS zolta_assets)
