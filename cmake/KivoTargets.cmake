# kivo_library(<target> [STATIC|INTERFACE]): a library from every .cpp below this folder,
# leaving out its tests/ folder, its testing/ folder (helpers other libraries' tests link, built
# as a library of their own) and main.cpp. New files are picked up without editing CMake.
function(kivo_library target)
  # Matched on the path below this folder, so that a checkout whose own path holds "tests" or
  # "testing" still builds its libraries.
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(^|/)tests/")
  list(FILTER sources EXCLUDE REGEX "(^|/)testing/")
  list(FILTER sources EXCLUDE REGEX "(^|/)main\\.cpp$")
  list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  if(NOT sources)
    # A library whose folder has no code yet still links, so its dependants can name it.
    set(sources ${PROJECT_BINARY_DIR}/empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# kivo_tests(<library> [SHARDS n] [LIBS ...]): one GoogleTest binary, <library>Tests, from
# tests/**.cpp, registered with CTest and run under the sanitizer options of the test build, over
# a home of its own (platform/foundation/testing/OwnHome.cpp) that the processes its tests start
# inherit; a passing run in which cases were skipped counts as not run, naming them. A
# binary whose tests take many minutes is run as n shards (GoogleTest's own sharding), which CTest
# runs side by side, so that no one run comes near its time-out.
function(kivo_tests library)
  if(NOT KIVO_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SHARDS" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(binary ${library}Tests)
  add_executable(${binary} ${sources} ${PROJECT_SOURCE_DIR}/platform/foundation/testing/OwnHome.cpp)
  target_link_libraries(${binary} PRIVATE ${library} ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  target_compile_definitions(${binary} PRIVATE KIVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               KIVO_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
  set(sanitizers "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:suppressions=${PROJECT_SOURCE_DIR}/cmake/asan.supp;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(NOT ARG_SHARDS)
    add_test(NAME ${binary} COMMAND ${binary})
    set_tests_properties(${binary} PROPERTIES TIMEOUT 900 ENVIRONMENT "${sanitizers}"
      SKIP_REGULAR_EXPRESSION "Cases that did not run: ")
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(name ${binary}.${shard})
    add_test(NAME ${name} COMMAND ${binary})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900
      ENVIRONMENT "${sanitizers};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}"
      SKIP_REGULAR_EXPRESSION "Cases that did not run: ")
  endforeach()
endfunction()

# kivo_benchmark(<name> <source> LIBS ...): one Google Benchmark program under bench/.
function(kivo_benchmark name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
