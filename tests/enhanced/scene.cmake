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
zolta_add_fuzz(enhanced_scene_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/scene_fuzz.cpp LIBS zolta_enhanced zolta_host zolta_test_support
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/scene_main.bin ${CMAKE_CURRENT_LIST_DIR}/fuzz/scene_mirror.bin
    ${CMAKE_CURRENT_LIST_DIR}/fuzz/scene_freeway.bin RUNS 3000)
target_compile_definitions(enhanced_scene_fuzz PRIVATE ZOLTA_FIXTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(enhanced_scene_fuzz enhanced_tracer_test_fixtures)
zolta_add_test(enhanced_scene_freeway_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_freeway_test.cpp
  LIBS zolta_enhanced zolta_host)
zolta_add_test(enhanced_scene_vehicles_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_vehicles_test.cpp
  LIBS zolta_enhanced zolta_host)
zolta_add_test(enhanced_object_models_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_models_test.cpp
  LIBS zolta_enhanced zolta_host)
# The horizon backdrop on panoramas written into EGA memory.
zolta_add_test(enhanced_backdrop_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/backdrop_test.cpp
  LIBS zolta_enhanced zolta_host)
# The lane markings of hand-built Worlds.
zolta_add_test(enhanced_lane_lines_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lane_lines_test.cpp
  LIBS zolta_enhanced zolta_host)
# The two-player markers and banner, painted with the paletted rasteriser.
zolta_add_test(enhanced_player_markers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_markers_test.cpp
  LIBS zolta_enhanced zolta_host)
# The shown-frame tracker and the menu car on stand-ins at their watched points.
zolta_nasm(EXTRAS_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/extras_game.asm)
zolta_add_test(enhanced_extras_game_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/extras_game_test.cpp
  LIBS zolta_enhanced zolta_host zolta_models zolta_test_support
  FIXTURES EXTRAS_GAME.EXE)
zolta_add_fuzz(enhanced_markers_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/markers_fuzz.cpp LIBS zolta_enhanced
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/markers.bin RUNS 20000)
zolta_add_fuzz(enhanced_menu_car_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/menu_car_fuzz.cpp LIBS zolta_enhanced zolta_host
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/menu_car.bin RUNS 3000)
