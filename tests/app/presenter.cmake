# The presenter: picture geometry, and windows on an X server of each test's own.
zolta_add_test(presenter_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/presenter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/presenter_scene_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/focus_click_test.cpp
  LIBS zolta_app)

# When a screen's loop draws and how long it waits.
zolta_add_test(frame_pacer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_pacer_test.cpp
  LIBS zolta_platform)
