# The CPU: unit tests, the reference-vector runner and the fuzz target.
find_package(ZLIB REQUIRED)

add_executable(cpu_vectors ${CMAKE_CURRENT_LIST_DIR}/cpu_vectors.cpp)
target_include_directories(cpu_vectors PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(cpu_vectors PRIVATE zolta_host ZLIB::ZLIB)
add_test(NAME cpu_vectors COMMAND cpu_vectors --quiet ${CMAKE_CURRENT_LIST_DIR}/cpu286)
set_tests_properties(cpu_vectors PROPERTIES TIMEOUT 600 LABELS cpu)

zolta_add_test(cpu_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cpu_hooks_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cpu_run_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cpu_decode_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cpu_timing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cpu_memory_test.cpp
  LIBS zolta_host)

zolta_add_fuzz(cpu_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/cpu_fuzz.cpp LIBS zolta_host RUNS 10000
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/cpu_fuzz_seeds)
