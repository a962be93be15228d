# Build helpers shared by every subsystem: libraries, GoogleTest executables,
# nasm fixtures, fuzz targets and benchmarks.

# Every fuzz target, so that the sanitizer build can make just those.
add_custom_target(zolta_fuzz_all)

# zolta_library(<name> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# A static library whose headers are included as "<folder>/<file>.h" from the top.
function(zolta_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
endfunction()

# zolta_nasm(<output-file-name> SOURCE <file.asm> [INCLUDES <dir>...])
# Assembles a flat binary (.COM image, or an MZ executable written with
# tests/fixtures/mz.inc) into the current binary folder at build time.
function(zolta_nasm output)
  cmake_parse_arguments(ARG "" "SOURCE" "INCLUDES;DEPENDS" ${ARGN})
  get_filename_component(src ${ARG_SOURCE} ABSOLUTE)
  set(incs -I${PROJECT_SOURCE_DIR}/tests/fixtures/ -I${CMAKE_CURRENT_SOURCE_DIR}/)
  foreach(dir IN LISTS ARG_INCLUDES)
    get_filename_component(abs ${dir} ABSOLUTE)
    list(APPEND incs -I${abs}/)
  endforeach()
  file(GLOB fixture_incs ${PROJECT_SOURCE_DIR}/tests/fixtures/*.inc)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${output}
    COMMAND ${NASM_EXECUTABLE} -f bin ${incs} -o ${CMAKE_CURRENT_BINARY_DIR}/${output} ${src}
    DEPENDS ${src} ${fixture_incs} ${ARG_DEPENDS}
    COMMENT "nasm ${output}"
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY ZOLTA_NASM_OUTPUTS ${CMAKE_CURRENT_BINARY_DIR}/${output})
endfunction()

# zolta_add_test(<topic> SOURCES ... [LIBS ...] [FIXTURES <nasm outputs>...]
#                [DEPENDS <targets>...] [DEFINITIONS ...] [INCLUDES <dirs>...] [TIMEOUT s])
# One topic's GoogleTest sources, for its folder's test program (zolta_test_program):
# the libraries they link, the fixtures and programs they need built first (DEPENDS),
# and extra definitions and include folders. The fixtures also make the target
# <topic>_fixtures, for fuzz targets that read them. Fixture files are found through the
# macro ZOLTA_FIXTURE_DIR (the test's binary folder) and ZOLTA_SOURCE_DIR (the test's
# source folder).
function(zolta_add_test topic)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;FIXTURES;DEPENDS;DEFINITIONS;INCLUDES" ${ARGN})
  set(depends ${ARG_DEPENDS})
  if(ARG_FIXTURES)
    set(outs)
    foreach(f IN LISTS ARG_FIXTURES)
      list(APPEND outs ${CMAKE_CURRENT_BINARY_DIR}/${f})
    endforeach()
    add_custom_target(${topic}_fixtures DEPENDS ${outs})
    list(APPEND depends ${topic}_fixtures)
  endif()
  set_property(DIRECTORY APPEND PROPERTY ZOLTA_TEST_SOURCES ${ARG_SOURCES})
  set_property(DIRECTORY APPEND PROPERTY ZOLTA_TEST_LIBS ${ARG_LIBS})
  set_property(DIRECTORY APPEND PROPERTY ZOLTA_TEST_DEPENDS ${depends})
  set_property(DIRECTORY APPEND PROPERTY ZOLTA_TEST_DEFINITIONS ${ARG_DEFINITIONS})
  set_property(DIRECTORY APPEND PROPERTY ZOLTA_TEST_INCLUDES ${ARG_INCLUDES})
  if(ARG_TIMEOUT)
    set_property(DIRECTORY APPEND PROPERTY ZOLTA_TEST_TIMEOUTS ${ARG_TIMEOUT})
  endif()
endfunction()

# zolta_test_program(<name>): the test program of one tests/ folder, built from every
# topic that zolta_add_test added there; each test case becomes one ctest test, runnable
# alone (ctest -R, or the program with --gtest_filter). Test code needs no speed of its
# own (what it tests is built optimised), only a quick build: -Og, and GoogleTest and
# the common standard headers precompiled once per program.
function(zolta_test_program name)
  get_property(sources DIRECTORY PROPERTY ZOLTA_TEST_SOURCES)
  if(NOT sources)
    return()
  endif()
  get_property(libs DIRECTORY PROPERTY ZOLTA_TEST_LIBS)
  get_property(depends DIRECTORY PROPERTY ZOLTA_TEST_DEPENDS)
  get_property(definitions DIRECTORY PROPERTY ZOLTA_TEST_DEFINITIONS)
  get_property(includes DIRECTORY PROPERTY ZOLTA_TEST_INCLUDES)
  foreach(list IN ITEMS sources libs depends definitions includes)
    if(${list})
      list(REMOVE_DUPLICATES ${list})
    endif()
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${libs} zolta_test_support GTest::gtest GTest::gtest_main GTest::gmock
    Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests ${includes})
  target_compile_definitions(${name} PRIVATE
    ZOLTA_FIXTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    ZOLTA_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    ZOLTA_BUILD_DIR="${PROJECT_BINARY_DIR}"
    ${definitions})
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${name} PRIVATE -Og)
  endif()
  target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/precompiled.h)
  if(depends)
    add_dependencies(${name} ${depends})
  endif()
  set(timeout 300)
  get_property(timeouts DIRECTORY PROPERTY ZOLTA_TEST_TIMEOUTS)
  foreach(t IN LISTS timeouts)
    if(t GREATER timeout)
      set(timeout ${t})
    endif()
  endforeach()
  set(environment "")
  if(ZOLTA_SANITIZE)
    # The system's own libraries leak a little at exit in every program that opens SDL's
    # video (D-Bus, and the GL driver, whose module is unloaded before LeakSanitizer
    # reports and so can't be named in a suppression): the tests run without the leak
    # check, which the fuzz build keeps.
    set(environment ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${timeout}
    ${environment})
endfunction()

# zolta_add_fuzz(<name> SOURCE <file.cpp> LIBS ... [RUNS N] [SEEDS files-or-folders...] [DICT <file.dict>])
# The source defines LLVMFuzzerTestOneInput. Either way it runs as one ctest test
# (label fuzz) of at most RUNS inputs, cut off after ZOLTA_FUZZ_SECONDS. With
# ZOLTA_FUZZ (clang, ASan and UBSan) it becomes a libFuzzer binary, and the test
# fuzzes from the seeds (tests/fuzz_test.sh); otherwise a driver feeds it the seeds
# and then a fixed set of pseudo-random and mutated inputs. A text format's
# dictionary (libFuzzer's format) lends either its keywords. Either way
# fuzz_targets/<name>.txt in the build folder lists the binary, its seeds and its
# dictionary for scripts/fuzz.sh.
function(zolta_add_fuzz name)
  cmake_parse_arguments(ARG "" "SOURCE;RUNS;DICT" "LIBS;SEEDS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  set(seed_args)
  foreach(s IN LISTS ARG_SEEDS)
    get_filename_component(abs ${s} ABSOLUTE)
    list(APPEND seed_args ${abs})
  endforeach()
  set(dict)
  if(ARG_DICT)
    get_filename_component(dict ${ARG_DICT} ABSOLUTE)
  endif()
  set(dict_args)
  if(dict)
    set(dict_args --dict ${dict})
  endif()
  if(ZOLTA_FUZZ)
    add_executable(${name} ${ARG_SOURCE})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/fuzz_test.sh $<TARGET_FILE:${name}>
      ${PROJECT_BINARY_DIR}/fuzz-test-findings/${name} ${ARG_RUNS} ${dict_args} ${seed_args})
  else()
    # The driver is built once for every target.
    if(NOT TARGET zolta_fuzz_driver)
      add_library(zolta_fuzz_driver STATIC ${PROJECT_SOURCE_DIR}/tests/fuzz_driver.cpp)
    endif()
    add_executable(${name} ${ARG_SOURCE})
    target_link_libraries(${name} PRIVATE zolta_fuzz_driver)
    if(CMAKE_BUILD_TYPE STREQUAL "Release")
      target_compile_options(${name} PRIVATE -Og)  # the harness only hands inputs over
    endif()
    add_test(NAME ${name} COMMAND ${name} --runs ${ARG_RUNS} ${dict_args} ${seed_args})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
  add_dependencies(zolta_fuzz_all ${name})
  set(listing "binary $<TARGET_FILE:${name}>\n")
  foreach(s IN LISTS seed_args)
    string(APPEND listing "seed ${s}\n")
  endforeach()
  if(dict)
    string(APPEND listing "dict ${dict}\n")
  endif()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz_targets/${name}.txt CONTENT "${listing}")
endfunction()

# zolta_add_bench(<name> SOURCES ... LIBS ...): a benchmark program in build/bench.
function(zolta_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
