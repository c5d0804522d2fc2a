# Helpers that every folder uses to declare its library, tests, benchmarks and tools.

# Umbrella targets, so that a stage of scripts/test builds only what it runs:
#   halvek_tests         every test program (and what its tests run, e.g. the tools they call)
#   halvek_thread_tests  the test programs declared THREADS (their tests carry the ctest label
#                        "threads"; the TSan stage builds this target and runs `ctest -L threads`)
#   halvek_fuzzers       the libFuzzer targets and their seed writers (HALVEK_FUZZ builds only)
#   halvek_tools         the programs under tools/ (what scripts/setup builds)
add_custom_target(halvek_tests)
add_custom_target(halvek_tools)
add_custom_target(halvek_thread_tests)
add_custom_target(halvek_fuzzers)

# halvek_library(name SOURCES ... [DEPS ...]): a static library whose headers are included by
# their path from the project root ("core/state/State.h").
function(halvek_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# halvek_test(name [THREADS] SOURCES ... [DEPS ...]): a GoogleTest program; every test runs in its
# own process through gtest_discover_tests. THREADS marks a program whose tests start threads or
# processes that share data with the test (hand-overs, publishing, locks across processes): its
# tests are labelled "threads" and it joins halvek_thread_tests, which the TSan stage runs.
# WINDOWS marks a program whose tests open windows on the display and send them pointer and key
# events: the display's focus and pointer are shared, so those tests run one at a time.
function(halvek_test name)
  cmake_parse_arguments(ARG "THREADS;WINDOWS" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE halvek_test_support halvek_sanitizer_options ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_precompile_headers(${name} REUSE_FROM halvek_test_pch)
  set(properties TIMEOUT 300)
  if(ARG_THREADS)
    list(APPEND properties LABELS threads)
    add_dependencies(halvek_thread_tests ${name})
  endif()
  if(ARG_WINDOWS)
    list(APPEND properties RESOURCE_LOCK display)
  endif()
  add_dependencies(halvek_tests ${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# halvek_tool(name SOURCES ... [DEPS ...]): a small program under tools/, built into bin/.
function(halvek_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  add_dependencies(halvek_tools ${name})
endfunction()

# halvek_benchmark(name SOURCES ... [DEPS ...]): a Google Benchmark program under bench/.
function(halvek_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# halvek_fuzzer(name SOURCES ... [DEPS ...] [CORPUS dir] [SEEDER target]): a libFuzzer target,
# built only with HALVEK_FUZZ (clang) and registered as a short ctest run over a corpus in the
# build tree: a copy of the CORPUS folder's files, plus whatever the SEEDER program (run with the
# corpus folder as its argument) writes there first.
function(halvek_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;SEEDER" "SOURCES;DEPS" ${ARGN})
  if(NOT HALVEK_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

  # libFuzzer adds what it finds to its first corpus folder: run on a copy in the build tree.
  set(corpus ${PROJECT_BINARY_DIR}/fuzz/corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  if(ARG_CORPUS)
    file(GLOB seeds ${ARG_CORPUS}/*)
    if(seeds)
      file(COPY ${seeds} DESTINATION ${corpus})
    endif()
  endif()
  add_test(NAME fuzz.${name}
           COMMAND ${name} -max_total_time=20 -rss_limit_mb=2048 -timeout=10 ${corpus})
  add_dependencies(halvek_fuzzers ${name})
  if(ARG_SEEDER)
    add_dependencies(halvek_fuzzers ${ARG_SEEDER})
    add_test(NAME fuzz.${name}.seed COMMAND ${ARG_SEEDER} ${corpus})
    set_tests_properties(fuzz.${name}.seed PROPERTIES FIXTURES_SETUP ${name}_corpus)
    set_tests_properties(fuzz.${name} PROPERTIES FIXTURES_REQUIRED ${name}_corpus)
  endif()
endfunction()

# halvek_add_subfolders(): adds every direct subfolder that has a CMakeLists.txt, in name order,
# so that a group's parts join the build as they arrive.
function(halvek_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
