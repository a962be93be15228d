# The online race's window title.
zolta_add_test(online_race_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/online_race_test.cpp LIBS zolta_app zolta_net)
