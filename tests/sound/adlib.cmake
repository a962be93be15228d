# The AdLib effect player and its backend, rendered and measured.
zolta_add_test(adlib_sfx_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/adlib_sfx_test.cpp
  LIBS zolta_sound)
