# The game sound: nanoseconds per sound watch handler, the mixer's speed on speaker
# audio against real time, its allocations per block, and the effect backends' speed.
# Also the PC-98 music's speed against real time and its driver's cycles, on the tests'
# stand-in driver.
zolta_nasm(pc98_driver.bin SOURCE ${PROJECT_SOURCE_DIR}/tests/sound/pc98_driver.asm)
zolta_nasm(pc98_exe_moved.exe SOURCE ${PROJECT_SOURCE_DIR}/tests/sound/pc98_exe_moved.asm
  INCLUDES ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_SOURCE_DIR}/tests/sound
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/pc98_driver.bin ${PROJECT_SOURCE_DIR}/tests/sound/pc98_exe.inc)
add_custom_target(sound_bench_fixtures DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/pc98_exe_moved.exe)
zolta_add_bench(sound_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_count.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_bench_backends.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound_bench_pc98.cpp
  LIBS zolta_sound zolta_game zolta_host zolta_assets)
target_compile_definitions(sound_bench PRIVATE ZOLTA_PC98_EXE="${CMAKE_CURRENT_BINARY_DIR}/pc98_exe_moved.exe")
add_dependencies(sound_bench sound_bench_fixtures)
