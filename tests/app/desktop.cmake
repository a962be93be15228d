# The desktop's side: desktop entries, the zolta2026:// link handler lookup, icon PNGs.
find_package(ZLIB REQUIRED)
zolta_add_test(desktop_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop_test.cpp
  LIBS zolta_platform ZLIB::ZLIB)

zolta_add_fuzz(desktop_entry_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/desktop_entry_fuzz.cpp LIBS zolta_platform
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/desktop_entry_fuzz_seeds)
