# The launch menu and the key sheet: texts and rows, the screen in a window of its own,
# and zolta2026 itself starting with its menu.
zolta_add_test(launcher_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_text_test.cpp LIBS zolta_ui)
zolta_add_test(launcher_screen_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_screen_test.cpp LIBS zolta_ui)
