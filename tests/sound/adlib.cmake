# The AdLib effect player and its backend, rendered and measured; the Macintosh
# backend on synthetic recordings.
zolta_add_test(adlib_sfx_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/adlib_sfx_test.cpp
  LIBS zolta_sound)
zolta_add_test(mac_backend_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mac_backend_test.cpp
  LIBS zolta_sound zolta_assets)
