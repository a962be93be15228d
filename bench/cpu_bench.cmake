# cpu_bench: the CPU on a fixed game-like instruction mix, bare and with watches.
zolta_nasm(cpu_bench_mix.bin SOURCE ${CMAKE_CURRENT_LIST_DIR}/cpu_bench_mix.asm)
zolta_add_bench(cpu_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/cpu_bench.cpp LIBS zolta_host)
add_custom_target(cpu_bench_mix DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/cpu_bench_mix.bin)
add_dependencies(cpu_bench cpu_bench_mix)
target_compile_definitions(cpu_bench PRIVATE ZOLTA_CPU_BENCH_MIX="${CMAKE_CURRENT_BINARY_DIR}/cpu_bench_mix.bin")
