# extract_bench: the city extraction on the city game widened to 5 x 5 big tiles, with
# routines that follow the camera.
zolta_nasm(CITY_GAME.EXE SOURCE ${PROJECT_SOURCE_DIR}/tests/enhanced/city_game.asm)
zolta_add_bench(extract_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/extract_bench.cpp LIBS zolta_enhanced zolta_host)
add_custom_target(extract_bench_city DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/CITY_GAME.EXE)
add_dependencies(extract_bench extract_bench_city)
target_compile_definitions(extract_bench PRIVATE ZOLTA_CITY_GAME="${CMAKE_CURRENT_BINARY_DIR}/CITY_GAME.EXE")
