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
