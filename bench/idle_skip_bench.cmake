# idle_skip_bench: the retrace-polling fake game (tests/game/drive_game.asm) with and
# without the idle skip.
zolta_nasm(DRIVE_GAME.EXE SOURCE ${PROJECT_SOURCE_DIR}/tests/game/drive_game.asm)
add_custom_target(idle_skip_bench_game DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/DRIVE_GAME.EXE)
zolta_add_bench(idle_skip_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/idle_skip_bench.cpp LIBS zolta_game)
target_compile_definitions(idle_skip_bench PRIVATE ZOLTA_DRIVE_GAME="${CMAKE_CURRENT_BINARY_DIR}/DRIVE_GAME.EXE")
add_dependencies(idle_skip_bench idle_skip_bench_game)
