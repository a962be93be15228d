# The PICT decoder: pictures written by ImageMagick and netpbm, and hand-built
# opcode streams for the drawing operations and the errors.
if(TARGET zolta_assets)
  zolta_add_test(pict_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/pict_draw_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/pict_reader_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/pict_test.cpp
    LIBS zolta_assets)
endif()

# The seeds come from the Macintosh tests' seed maker (mac.cmake).
if(TARGET zolta_assets AND TARGET mac_fuzz_seeds)
  mac_fuzz(pict_fuzz SEEDS pict_direct.pict pict_indexed.pict pict_netpbm.pict pict_v1.pict pict_v2.pict)
endif()
