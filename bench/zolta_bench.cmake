# zolta_bench: boots a game folder's ZOLTA.EXE headless and reports the emulated clock
# rate reached. Two ready game folders come with it: build/bench/games/fake (the fake
# game of the tests) and build/bench/games/busy (an endless game-like drawing loop).
zolta_add_bench(zolta_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zolta_bench.cpp LIBS zolta_host)

set(zolta_bench_games)
foreach(game fake busy)
  set(folder ${PROJECT_BINARY_DIR}/bench/games/${game})
  set(source ${PROJECT_SOURCE_DIR}/tests/fixtures/${game}_game.asm)
  add_custom_command(
    OUTPUT ${folder}/ZOLTA.EXE
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${NASM_EXECUTABLE} -f bin -I${PROJECT_SOURCE_DIR}/tests/fixtures/ -o ${folder}/ZOLTA.EXE ${source}
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/tests/fixtures/mz.inc ${PROJECT_SOURCE_DIR}/tests/fixtures/fake_game.inc
    COMMENT "nasm bench game ${game}"
    VERBATIM)
  list(APPEND zolta_bench_games ${folder}/ZOLTA.EXE)
endforeach()
add_custom_target(zolta_bench_games DEPENDS ${zolta_bench_games})
add_dependencies(zolta_bench zolta_bench_games)
