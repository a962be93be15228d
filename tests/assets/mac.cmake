# The Macintosh file readers: byte sources, HFS images, containers, the file
# collection, resource forks and sounds, tested on files made by real tools.
if(TARGET zolta_assets)
  zolta_add_test(mac_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/mac_byte_source_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/mac_containers_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/mac_files_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/mac_hfs_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/mac_resource_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/mac_sound_test.cpp
    LIBS zolta_assets)
endif()

# Fuzz targets, one per reader, seeded with files made by the real tools.
if(TARGET zolta_assets)
  add_executable(mac_seed_maker ${CMAKE_CURRENT_LIST_DIR}/mac_seeds.cpp)
  target_include_directories(mac_seed_maker PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(mac_seed_maker PRIVATE zolta_test_support)
  set(MAC_SEED_DIR ${CMAKE_CURRENT_BINARY_DIR}/mac_seeds)
  set(MAC_SEED_NAMES hfs.img hfs_dc42.img hfs_pm.img macbinary.bin binhex.hqx apple_single.bin apple_double.bin
      rsrc.bin snd1.bin snd2.bin inst.bin pict_direct.pict pict_indexed.pict pict_netpbm.pict pict_v1.pict
      pict_v2.pict)
  list(TRANSFORM MAC_SEED_NAMES PREPEND ${MAC_SEED_DIR}/ OUTPUT_VARIABLE MAC_SEED_FILES)
  add_custom_command(OUTPUT ${MAC_SEED_FILES}
    COMMAND mac_seed_maker ${MAC_SEED_DIR}
    DEPENDS mac_seed_maker
    COMMENT "Macintosh and PICT fuzz seeds")
  add_custom_target(mac_fuzz_seeds DEPENDS ${MAC_SEED_FILES})

  function(mac_fuzz name)
    cmake_parse_arguments(ARG "" "RUNS" "SEEDS" ${ARGN})
    set(seeds)
    foreach(s IN LISTS ARG_SEEDS)
      list(APPEND seeds ${MAC_SEED_DIR}/${s})
    endforeach()
    set(runs)
    if(ARG_RUNS)
      set(runs RUNS ${ARG_RUNS})
    endif()
    zolta_add_fuzz(${name} SOURCE ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp LIBS zolta_assets SEEDS ${seeds} ${runs})
    add_dependencies(${name} mac_fuzz_seeds)
  endfunction()

  mac_fuzz(mac_hfs_fuzz SEEDS hfs.img hfs_dc42.img hfs_pm.img)
  mac_fuzz(mac_apple_single_fuzz SEEDS apple_single.bin apple_double.bin)
  mac_fuzz(mac_macbinary_fuzz SEEDS macbinary.bin)
  mac_fuzz(mac_binhex_fuzz SEEDS binhex.hqx)
  mac_fuzz(mac_files_fuzz RUNS 2000 SEEDS hfs.img macbinary.bin binhex.hqx apple_single.bin rsrc.bin)
  mac_fuzz(mac_resource_fuzz SEEDS rsrc.bin)
  mac_fuzz(mac_sound_fuzz SEEDS snd1.bin snd2.bin inst.bin)
endif()
