# The scene builder: hand-built Worlds and frames, the city game, the paletted rasteriser.
zolta_add_test(enhanced_scene_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_builder_test.cpp
  LIBS zolta_enhanced zolta_host)
zolta_add_test(enhanced_scene_paletted_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_paletted_test.cpp
  LIBS zolta_enhanced zolta_host)
zolta_add_test(enhanced_scene_city_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_city_test.cpp
  LIBS zolta_enhanced zolta_host zolta_test_support
  FIXTURES CITY_GAME.EXE)
