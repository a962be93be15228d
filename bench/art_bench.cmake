# Art loading times and the draw tracker's overlay cost per 640x200 frame. The test
# suite runs it once in its quick form (figures printed, no time limits checked).
zolta_add_bench(art_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/art_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_count.cpp LIBS zolta_graphics zolta_test_support)
target_include_directories(art_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
add_test(NAME art_bench_quick COMMAND art_bench --quick)
set_tests_properties(art_bench_quick PROPERTIES LABELS bench TIMEOUT 600)
