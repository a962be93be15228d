# The PC's devices: EGA, interrupt controller, timer and speaker.
zolta_add_test(ega_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ega_memory_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ega_render_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ega_timing_test.cpp
  LIBS zolta_host)
zolta_add_test(pic_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pic_test.cpp LIBS zolta_host)
zolta_add_test(pit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pit_test.cpp LIBS zolta_host)
zolta_add_test(speaker_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/speaker_test.cpp LIBS zolta_host)
