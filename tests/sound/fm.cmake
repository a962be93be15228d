# The FM chips: YM3812 (with the library's Nuked OPL3 core as a second reference),
# the YM2203's FM and SSG parts, and the timers of both.
zolta_add_test(fm_chip_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ym3812_test.cpp
  LIBS zolta_sound PkgConfig::ADPLUG)
zolta_add_test(fm_timer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fm_timer_test.cpp
  LIBS zolta_sound)
zolta_add_test(ym2203_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ym2203_fm_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ym2203_ssg_test.cpp
  LIBS zolta_sound)
