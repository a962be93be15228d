# The art files, the DOS picture decoders, the screen table and the loading of a
# whole art set made with the real tools (art_kit.h).
zolta_add_test(graphics_art_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/art_files_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/art_loading_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dos_picture_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screen_table_test.cpp
  LIBS zolta_graphics)
# Recognition and composition of frames made of the kit's DOS pictures.
zolta_add_test(graphics_compose_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/compose_test.cpp LIBS zolta_graphics)
# The Macintosh dashboard and course map on guest memory images.
zolta_add_test(graphics_mac_screens_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mac_screens_test.cpp LIBS zolta_graphics)
