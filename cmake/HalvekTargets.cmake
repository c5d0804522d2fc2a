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

# Unity builds: every target's sources (libraries, programs, tests, benchmarks and fuzz targets)
# are compiled in batches of HALVEK_UNITY_BATCH, each batch one translation unit, so the outside
# headers (JUCE, GoogleTest, the standard library) are parsed and their templates compiled once per
# batch rather than once per source: about half the compile time. The release build that ships is
# batched too, and the whole test suite runs on it. A source with flags of its own (COMPILE_OPTIONS
# and the like) or marked SKIP_UNITY_BUILD_INCLUSION is compiled alone. The batch files include the
# sources by their path from the project root, so they read the same in every clone and the
# compiler cache shares them (CMake's own unity files name the sources by absolute path). Every
# source still includes what it uses: -DHALVEK_UNITY_BUILD=OFF compiles them one by one.
#
# In one batch, a source sees the file-local helpers and includes of the sources before it. Sources
# of one target that define the same name in their anonymous namespaces cannot share a batch
# ("redefinition of ..."), and a call could pick a neighbour's overload without a word from the
# compiler: cmake/unity-apart.txt lists such names with the sources that define them
# (scripts/unity-neighbours finds them), and the batching keeps those sources in different batches.
# Renaming one of them does as well.
option(HALVEK_UNITY_BUILD "Compile each target's sources in batches" ON)
set(HALVEK_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/unity-apart.txt)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/unity-apart.txt _halvek_apart REGEX "^[^#]")
foreach(line IN LISTS _halvek_apart)
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(POP_FRONT words name)
  foreach(path IN LISTS words)
    list(APPEND _halvek_unity_names_${path} ${name})
  endforeach()
endforeach()

# halvek_unity(target): batches the target's sources once its folder's CMakeLists.txt has run (so
# that the folder's source properties are known).
function(halvek_unity target)
  if(HALVEK_UNITY_BUILD)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _halvek_unity_batches [[${target}]])")
  endif()
endfunction()

function(_halvek_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  set(kept "")
  set(eligible "")
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    set(alone FALSE)
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                     SKIP_UNITY_BUILD_INCLUSION GENERATED)
      get_source_file_property(value ${source} ${property})
      if(value)
        set(alone TRUE)
      endif()
    endforeach()
    if(alone OR NOT source MATCHES "\\.(cpp|cc|cxx)$" OR relative MATCHES "^\\.\\.")
      list(APPEND kept ${source})
    else()
      list(APPEND eligible ${relative})
    endif()
  endforeach()
  # First fit: each source joins the first batch with room and none of its names.
  set(count 0)
  foreach(relative IN LISTS eligible)
    set(names ${_halvek_unity_names_${relative}})
    set(placed FALSE)
    set(index 0)
    while(index LESS count AND NOT placed)
      list(LENGTH batch${index} size)
      set(free TRUE)
      if(NOT size LESS HALVEK_UNITY_BATCH)
        set(free FALSE)
      endif()
      foreach(name IN LISTS names)
        if(name IN_LIST names${index})
          set(free FALSE)
        endif()
      endforeach()
      if(free)
        list(APPEND batch${index} ${relative})
        list(APPEND names${index} ${names})
        set(placed TRUE)
      endif()
      math(EXPR index "${index} + 1")
    endwhile()
    if(NOT placed)
      set(batch${count} ${relative})
      set(names${count} ${names})
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  set(batches "")
  set(index 0)
  while(index LESS count)
    list(LENGTH batch${index} size)
    if(size EQUAL 1)
      list(APPEND kept ${PROJECT_SOURCE_DIR}/${batch${index}})
    else()
      set(content "")
      foreach(relative IN LISTS batch${index})
        string(APPEND content "#include \"${relative}\"\n")
      endforeach()
      set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "${content}")
      list(APPEND batches ${file})
    endif()
    math(EXPR index "${index} + 1")
  endwhile()
  # GCC's warning about types from an anonymous namespace in a header takes every batched source
  # for a header; it stays on where the sources are compiled one by one.
  # Batch files of an earlier configuration that the current one no longer uses.
  file(GLOB stale ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_*.cpp)
  if(batches)
    list(REMOVE_ITEM stale ${batches})
  endif()
  if(stale)
    file(REMOVE ${stale})
  endif()
  if(batches)
    set_source_files_properties(${batches} PROPERTIES
      COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
endfunction()

# halvek_library(name SOURCES ... [DEPS ...] [PCH header]): a static library whose headers are
# included by their path from the project root ("core/state/State.h"). PCH names a header that most
# of its sources include first: the release build precompiles it for them (PrecompiledHeaders.cmake).
function(halvek_library name)
  cmake_parse_arguments(ARG "" "PCH" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  halvek_unity(${name})
  if(ARG_PCH)
    set_property(TARGET ${name} PROPERTY HALVEK_PCH_HEADER ${ARG_PCH})
  endif()
  halvek_pch(${name} KIND library)
endfunction()

# halvek_test(name [THREADS] SOURCES ... [DEPS ...]): a GoogleTest program; every test runs in its
# own process through gtest_discover_tests. THREADS marks a program whose tests start threads or
# processes that share data with the test (hand-overs, publishing, locks across processes): its
# tests are labelled "threads" and it joins halvek_thread_tests, which the TSan stage runs.
# WINDOWS marks a program whose tests open windows and send them pointer and key events: a
# display's focus and pointer cannot be shared, so each such test takes a display of its own, one
# "displays" slot of ctest's resource pool (scripts/test starts a virtual display per job and hands
# ctest their numbers), and windowed tests run side by side on displays of their own. Run without
# that pool, each takes a private virtual display instead (tests/support/TestDisplay.h).
# FIXTURES names the ctest fixture (FIXTURES_SETUP of another test) that the program's tests need.
# JACK names the program's tests (a GoogleTest filter, "*" for all) that run JACK clients on a
# private server. A JACK client's notification socket is named by the client's name and user alone,
# not by its server, so two such tests at once collide (jack_lsp is "lsp" in every test, the program
# "kiru-vazez"): they take the lock "jack-clients" in turn, while other tests run beside them, and
# a high cost has ctest start them first, so that their queue does not end the run.
function(halvek_test name)
  cmake_parse_arguments(ARG "THREADS;WINDOWS" "FIXTURES;JACK" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE halvek_test_support halvek_sanitizer_options ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  halvek_unity(${name})
  halvek_pch(${name} KIND test)
  set(properties TIMEOUT 300)
  if(ARG_THREADS)
    list(APPEND properties LABELS threads)
    add_dependencies(halvek_thread_tests ${name})
  endif()
  if(ARG_WINDOWS)
    list(APPEND properties RESOURCE_GROUPS displays:1 ENVIRONMENT HALVEK_WINDOWED_TEST=1)
  endif()
  if(ARG_FIXTURES)
    list(APPEND properties FIXTURES_REQUIRED ${ARG_FIXTURES})
  endif()
  add_dependencies(halvek_tests ${name})
  if(NOT ARG_JACK)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  elseif(ARG_JACK STREQUAL "*")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties} RESOURCE_LOCK jack-clients COST 10000)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_JACK}" PROPERTIES ${properties})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_JACK}"
                         PROPERTIES ${properties} RESOURCE_LOCK jack-clients COST 10000)
  endif()
endfunction()

# halvek_tool(name SOURCES ... [DEPS ...]): a small program under tools/, built into bin/.
function(halvek_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  halvek_unity(${name})
  add_dependencies(halvek_tools ${name})
endfunction()

# halvek_benchmark(name SOURCES ... [DEPS ...]): a Google Benchmark program under bench/.
function(halvek_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  halvek_unity(${name})
endfunction()

# halvek_fuzzer(name SOURCES ... [DEPS ...] [CORPUS dir] [SEEDER target] [DICT file]): a libFuzzer
# target, built only with HALVEK_FUZZ (clang) and registered as a ctest run of HALVEK_FUZZ_SECONDS
# over a corpus in the build tree: a copy of the CORPUS folder's files, plus whatever the SEEDER
# program (run with the corpus folder as its argument) writes there first. DICT names a libFuzzer
# dictionary of the input's words, which the run mutates with.
set(HALVEK_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under ctest")
function(halvek_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;SEEDER;DICT" "SOURCES;DEPS" ${ARGN})
  if(NOT HALVEK_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  halvek_unity(${name})
  halvek_pch(${name} KIND fuzzer)

  # libFuzzer adds what it finds to its first corpus folder: run on a copy in the build tree.
  set(corpus ${PROJECT_BINARY_DIR}/fuzz/corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  if(ARG_CORPUS)
    file(GLOB seeds ${ARG_CORPUS}/*)
    if(seeds)
      file(COPY ${seeds} DESTINATION ${corpus})
    endif()
  endif()
  set(dictionary "")
  if(ARG_DICT)
    set(dictionary -dict=${ARG_DICT})
  endif()
  add_test(NAME fuzz.${name}
           COMMAND ${name} -max_total_time=${HALVEK_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=10 ${dictionary}
                   ${corpus})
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
