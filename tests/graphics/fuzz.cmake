# Fuzz targets: the DOS picture decoders, and loading a whole art set with one file
# or PICT replaced by the input (the set is made once, by the art kit).
zolta_add_fuzz(graphics_dos_picture_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/dos_picture_fuzz.cpp LIBS zolta_graphics
  SEEDS
    ${CMAKE_CURRENT_LIST_DIR}/seeds/dos_picture.bin
    ${CMAKE_CURRENT_LIST_DIR}/seeds/dos_sprite.bin
    ${CMAKE_CURRENT_LIST_DIR}/seeds/dos_dash.bin)
zolta_add_fuzz(graphics_art_loading_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/art_loading_fuzz.cpp LIBS zolta_graphics zolta_test_support
  RUNS 300
  SEEDS
    ${CMAKE_CURRENT_LIST_DIR}/seeds/art_dos_sprite.bin
    ${CMAKE_CURRENT_LIST_DIR}/seeds/art_pc98_exe.bin
    ${CMAKE_CURRENT_LIST_DIR}/seeds/art_pict.bin)
# Fuzz target: compose over fuzzed frames and guest memory with both sets loaded.
zolta_add_fuzz(graphics_compose_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/compose_fuzz.cpp LIBS zolta_graphics zolta_test_support
  RUNS 300
  SEEDS
    ${CMAKE_CURRENT_LIST_DIR}/seeds/compose_garage.bin
    ${CMAKE_CURRENT_LIST_DIR}/seeds/compose_dash.bin
    ${CMAKE_CURRENT_LIST_DIR}/seeds/compose_pc98.bin)
