# PC-98 disk images, their FAT volumes and the PC-98 file set.
zolta_add_test(assets_pc98_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/pc98_volume_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pc98_disk_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pc98_fat_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pc98_files_test.cpp
  LIBS zolta_assets)

foreach(kind nfd d88 fdi hdi nhd thd raw fat)
  zolta_add_fuzz(assets_pc98_${kind}_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/pc98_${kind}_fuzz.cpp LIBS zolta_assets RUNS 10000
    SEEDS ${CMAKE_CURRENT_LIST_DIR}/pc98_fuzz_seeds)
endforeach()
