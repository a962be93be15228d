# The direct and online links' costs: send, receive, wake-ups per burst, allocations, round trips, throughput.
zolta_add_bench(link_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/link_bench_online.cpp
  LIBS zolta_net zolta_test_support)
target_compile_definitions(link_bench PRIVATE ZOLTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests/net")
target_include_directories(link_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/net)
