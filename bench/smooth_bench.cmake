# smooth_bench: the smooth renderer on a fake game that draws its race window eight
# times a frame, shown at 60 Hz of emulated time.
zolta_add_bench(smooth_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/smooth_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_count.cpp LIBS zolta_game zolta_host)
set(smooth_bench_game ${PROJECT_BINARY_DIR}/bench/games/smooth/ZOLTA.EXE)
add_custom_command(
  OUTPUT ${smooth_bench_game}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/bench/games/smooth
  COMMAND ${NASM_EXECUTABLE} -f bin -DDRAW_PASSES=8 -I${PROJECT_SOURCE_DIR}/tests/fixtures/ -o ${smooth_bench_game}
          ${PROJECT_SOURCE_DIR}/tests/game/smooth_game.asm
  DEPENDS ${PROJECT_SOURCE_DIR}/tests/game/smooth_game.asm ${PROJECT_SOURCE_DIR}/tests/fixtures/mz.inc
  COMMENT "nasm bench game smooth"
  VERBATIM)
add_custom_target(smooth_bench_game DEPENDS ${smooth_bench_game})
add_dependencies(smooth_bench smooth_bench_game)
target_compile_definitions(smooth_bench PRIVATE ZOLTA_SMOOTH_BENCH_GAME="${smooth_bench_game}")
