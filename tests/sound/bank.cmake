# The AdLib sound bank and its "adlib.ini" text.
zolta_add_test(sfx_bank_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sfx_bank_test.cpp
  LIBS zolta_sound)
zolta_add_fuzz(sfx_bank_fuzz
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/sfx_bank_fuzz.cpp
  LIBS zolta_sound
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/sfx_bank_seed.ini
  DICT ${CMAKE_CURRENT_LIST_DIR}/sfx_bank_fuzz.dict
  RUNS 5000)
