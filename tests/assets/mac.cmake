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
