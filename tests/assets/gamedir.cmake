# The game folder: search, versions, identification, paths, DOS and PC-98 pictures.
zolta_add_test(assets_game_dir_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/game_dir_paths_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game_dir_search_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game_dir_versions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game_dir_identify_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game_dir_mac_test.cpp
  LIBS zolta_assets)

zolta_add_test(assets_picture_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/dos_picture_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pc98_picture_test.cpp
  LIBS zolta_assets)

zolta_add_fuzz(assets_dos_picture_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/dos_picture_fuzz.cpp LIBS zolta_assets
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/picture_fuzz_seeds/dos_title.rle ${CMAKE_CURRENT_LIST_DIR}/picture_fuzz_seeds/dos_narrow.rle)
zolta_add_fuzz(assets_pc98_picture_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/pc98_picture_fuzz.cpp LIBS zolta_assets
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/picture_fuzz_seeds/pc98.pic)
