# The city extraction: world, decoders, geometry, the sandbox tracer, the prober and
# the top-down pictures, on the city game (tests/fixtures/city_game.inc).
zolta_nasm(CITY_GAME.EXE SOURCE ${CMAKE_CURRENT_LIST_DIR}/city_game.asm)
zolta_add_test(enhanced_tracer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tracer_test.cpp
  LIBS zolta_enhanced zolta_host zolta_test_support
  FIXTURES CITY_GAME.EXE)
zolta_add_test(enhanced_prober_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/prober_test.cpp
  LIBS zolta_enhanced zolta_host zolta_test_support
  FIXTURES CITY_GAME.EXE)
zolta_add_test(enhanced_extract_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/extract_test.cpp
  LIBS zolta_enhanced zolta_host zolta_test_support
  FIXTURES CITY_GAME.EXE)
zolta_add_test(enhanced_world_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_test.cpp ${CMAKE_CURRENT_LIST_DIR}/decode_test.cpp
  LIBS zolta_enhanced zolta_host)
zolta_add_test(enhanced_topdown_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/topdown_test.cpp
  LIBS zolta_enhanced zolta_host zolta_test_support
  FIXTURES CITY_GAME.EXE)
zolta_add_fuzz(enhanced_decode_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/decode_fuzz.cpp LIBS zolta_enhanced
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/model.bin RUNS 20000)
zolta_add_fuzz(enhanced_extract_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/extract_fuzz.cpp LIBS zolta_enhanced zolta_host zolta_test_support
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/city.bin RUNS 300)
target_compile_definitions(enhanced_extract_fuzz PRIVATE ZOLTA_FIXTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(enhanced_extract_fuzz enhanced_tracer_test_fixtures)
zolta_add_fuzz(enhanced_tracer_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/tracer_fuzz.cpp LIBS zolta_enhanced zolta_host zolta_test_support
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/code.bin RUNS 400)
target_compile_definitions(enhanced_tracer_fuzz PRIVATE ZOLTA_FIXTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(enhanced_tracer_fuzz enhanced_tracer_test_fixtures)
