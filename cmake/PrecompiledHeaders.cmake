# Precompiled headers: the outside headers that most sources include (JUCE's modules, the standard
# library and, in the tests, GoogleTest) are parsed once per build into a precompiled header rather
# than once per source. Two hosts compile them, each with the flags of the sources that reuse them:
#   halvek_pch_test     for the test programs (halvek_test targets), declared in tests/
#   halvek_pch_test_processor
#                       the same and the drum processor's header, for the test programs whose
#                       sources mostly include that header, declared in tests/ (see below)
#   halvek_pch_library  for the libraries that use JUCE (halvek_library targets linking halvek_juce),
#                       in the sanitized and fuzz builds only
#   halvek_pch_fuzzer   for the libFuzzer targets (halvek_fuzzer targets), in the fuzz builds
#   halvek_pch_release_core, _gui, _processors
#                       for the release libraries: one JUCE module header each (juce_core,
#                       juce_gui_basics, juce_audio_processors)
# The release libraries must not get code that their sources never asked for: one header of all of
# JUCE would hand every batch JUCE's colour constants and their start-up code where no source of it
# includes juce_graphics. So a release batch (or lone source) is given a precompiled module header
# only when it includes that module anyway (directly or through the project's headers, as a scan of
# its includes at configure time finds; a batch includes what any of its sources does): the
# precompiled header then only spares parsing what the batch would parse. Each library takes the one
# of the three that spares its batches most; its batches that do not include that module compile
# without. The scan runs when CMake configures (every fresh build, as in CI): after changing which
# JUCE modules a source includes, configure again. A library can instead name a project header of
# its own that most of its sources include first (halvek_library's PCH): its batches whose first
# source begins with it get it.
# A source with flags of its own (COMPILE_OPTIONS and the like: -O3, instruction sets) compiles
# without a shared header, as do the libraries without JUCE, the tools and the benchmarks.
# Every source still includes what it uses: -DHALVEK_PCH=OFF builds without precompiled headers,
# which shows a missing include.
#
# About a quarter of the test sources include the drum processor's header, whose tree of headers
# costs each of them about 5 s to parse and instantiate in gcc at -O0 and 3 s in clang with ASan,
# after the 1.3 s that loading the test header takes. A second host of the kind precompiles that
# header as well (WITH), and a test program whose translation units (unity batches and lone
# sources) mostly include it, by the same configure-time scan of includes, reuses that host in place
# of the kind's own. One program takes one precompiled header, so its few sources that do not
# include the header see it too; the -DHALVEK_PCH=OFF build still shows what they miss. An edit in
# the header's tree recompiles that host first: its users recompiled for such an edit anyway.
#
# The compilers refuse a precompiled header made with other code generation flags (-fPIC against
# -fPIE, sanitizers, instruction sets), so each host compiles as its users do: the library host as
# a position-independent library, the test host as a program.
option(HALVEK_PCH "Precompile the outside headers (JUCE, GoogleTest, the standard library)" ON)

set(HALVEK_PCH_STD_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional> <limits> <map>
  <memory> <mutex> <optional> <string> <string_view> <thread> <utility> <vector>)
set(HALVEK_PCH_JUCE_HEADERS
  <juce_core/juce_core.h> <juce_events/juce_events.h>
  <juce_data_structures/juce_data_structures.h> <juce_graphics/juce_graphics.h>
  <juce_gui_basics/juce_gui_basics.h> <juce_audio_basics/juce_audio_basics.h>
  <juce_audio_formats/juce_audio_formats.h> <juce_audio_processors/juce_audio_processors.h>
  <juce_audio_devices/juce_audio_devices.h> <juce_audio_utils/juce_audio_utils.h>)

# halvek_pch_host(name KIND kind HEADERS ... [PROGRAM] [DEPS ...] [OPTIONS ...] [WITH header]): an
# object library that only compiles the precompiled header for the targets of KIND (library, test
# or fuzzer). PROGRAM compiles it as the programs' sources are compiled (-fPIE); OPTIONS are the
# users' own code generation options. WITH names a project header (its path from the root): the
# host then precompiles it after HEADERS (the kind's own host's), and is the second host of KIND,
# for the targets whose translation units mostly include that header.
function(halvek_pch_host name)
  cmake_parse_arguments(ARG "PROGRAM" "KIND;WITH" "HEADERS;DEPS;OPTIONS" ${ARGN})
  if(NOT HALVEK_PCH)
    return()
  endif()
  if(ARG_WITH)
    list(APPEND ARG_HEADERS "\"${ARG_WITH}\"")
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled header only.\n")
  # Built only for the targets that reuse it: a host that no target of the build picks (the release
  # gui header, when no library's batches take it) would be compiled for nothing.
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter ${ARG_OPTIONS})
  if(ARG_PROGRAM)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${name} PRIVATE -fPIE)
  endif()
  set(headers "")
  foreach(header IN LISTS ARG_HEADERS)
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  target_precompile_headers(${name} PRIVATE ${headers})
  # clang stamps the header's inputs' times into it and checks them where it is used: without the
  # stamps a cached header serves every clone of the sources.
  target_compile_options(${name} PRIVATE "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
  if(ARG_WITH)
    set_property(GLOBAL PROPERTY HALVEK_PCH_WIDE_HOST_${ARG_KIND} ${name})
    set_property(GLOBAL PROPERTY HALVEK_PCH_WIDE_HEADER_${ARG_KIND} ${ARG_WITH})
  else()
    set_property(GLOBAL PROPERTY HALVEK_PCH_HOST_${ARG_KIND} ${name})
  endif()
endfunction()

# halvek_pch(target KIND kind): the target reuses the precompiled header of the host of KIND once
# the whole project is declared (its links are known then).
function(halvek_pch target)
  cmake_parse_arguments(ARG "" "KIND" "" ${ARGN})
  if(HALVEK_PCH)
    set_property(GLOBAL APPEND PROPERTY HALVEK_PCH_USERS_${ARG_KIND} ${target})
  endif()
endfunction()

# TRUE in out when the target's compiles see halvek_juce's headers: it links halvek_juce itself or
# through the public links of what it links.
function(_halvek_pch_sees_juce target out)
  get_target_property(pending ${target} LINK_LIBRARIES)
  set(seen "")
  set(found FALSE)
  while(pending AND NOT found)
    list(POP_FRONT pending item)
    if(item STREQUAL "halvek_juce")
      set(found TRUE)
    elseif(TARGET "${item}" AND NOT item IN_LIST seen AND NOT item MATCHES "::")
      list(APPEND seen ${item})
      get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
      if(links)
        list(FILTER links EXCLUDE REGEX "^\\$<LINK_ONLY:")
        list(APPEND pending ${links})
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# out = the real path of the project file that `#include "name"` in a file of folder names (by its
# path from the root, or from the including file's folder), or empty for a file outside the project.
function(_halvek_project_include name folder out)
  set(path "")
  if(EXISTS ${PROJECT_SOURCE_DIR}/${name})
    set(path ${PROJECT_SOURCE_DIR}/${name})
  elseif(EXISTS ${folder}/${name})
    set(path ${folder}/${name})
  endif()
  if(path)
    get_filename_component(path ${path} REALPATH)
  endif()
  set(${out} ${path} PARENT_SCOPE)
endfunction()

# out = the JUCE level that a project file includes, directly or through the project's headers:
# 0 none, 1 juce_core (every module includes it), 2 juce_gui_basics, 3 juce_audio_processors.
# Project headers are named by their path from the root (or from the including file's folder).
function(_halvek_juce_level file out)
  get_property(known GLOBAL PROPERTY "HALVEK_JUCE_LEVEL:${file}" SET)
  if(known)
    get_property(level GLOBAL PROPERTY "HALVEK_JUCE_LEVEL:${file}")
    set(${out} ${level} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY "HALVEK_JUCE_LEVEL:${file}" 0) # a cycle ends here
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(folder ${file} DIRECTORY)
  set(level 0)
  foreach(line IN LISTS lines)
    set(found 0)
    if(line MATCHES "<(juce_[a-z_]+)/")
      if(CMAKE_MATCH_1 MATCHES "^juce_audio_(processors|utils)$")
        set(found 3)
      elseif(CMAKE_MATCH_1 MATCHES "^juce_gui_(basics|extra)$")
        set(found 2)
      else()
        set(found 1)
      endif()
    elseif(line MATCHES "\"([^\"]+)\"")
      _halvek_project_include(${CMAKE_MATCH_1} ${folder} header)
      if(header)
        _halvek_juce_level(${header} found)
      endif()
    endif()
    if(found GREATER level)
      set(level ${found})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY "HALVEK_JUCE_LEVEL:${file}" ${level})
  set(${out} ${level} PARENT_SCOPE)
endfunction()

# TRUE in out when a project file includes the project header (its path from the root), directly or
# through the project's headers (named as _halvek_juce_level reads them).
function(_halvek_pch_includes file header out)
  set(key "HALVEK_PCH_INCLUDES:${header}:${file}")
  get_property(known GLOBAL PROPERTY ${key} SET)
  if(known)
    get_property(found GLOBAL PROPERTY ${key})
    set(${out} ${found} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY ${key} FALSE) # a cycle ends here
  get_filename_component(wanted ${PROJECT_SOURCE_DIR}/${header} REALPATH)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  get_filename_component(folder ${file} DIRECTORY)
  set(found FALSE)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "\"([^\"]+)\"")
      continue()
    endif()
    _halvek_project_include(${CMAKE_MATCH_1} ${folder} included)
    if(included)
      if(included STREQUAL wanted)
        set(found TRUE)
      else()
        _halvek_pch_includes(${included} ${header} found)
      endif()
    endif()
    if(found)
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY ${key} ${found})
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# TRUE in out when a source has flags of its own (it compiles without a shared header).
function(_halvek_pch_own_flags target path out)
  set(own FALSE)
  foreach(property COMPILE_OPTIONS COMPILE_FLAGS COMPILE_DEFINITIONS)
    get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
    # (The unity batches' own option only quiets a warning.)
    string(REPLACE "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>" "" value "${value}")
    if(value AND NOT value STREQUAL "NOTFOUND")
      set(own TRUE)
    endif()
  endforeach()
  set(${out} ${own} PARENT_SCOPE)
endfunction()

# out = the first include line of a source; for a unity batch, that of its first source (which the
# batch includes first).
function(_halvek_first_include path out)
  file(STRINGS ${path} first REGEX "^[ \t]*#[ \t]*include" LIMIT_COUNT 1)
  string(FIND "${path}" "${PROJECT_BINARY_DIR}/" at)
  if(at EQUAL 0 AND path MATCHES "/unity/[^/]+$" AND first MATCHES "\"([^\"]+\\.(cpp|cc|cxx))\"")
    file(STRINGS ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1} first REGEX "^[ \t]*#[ \t]*include" LIMIT_COUNT 1)
  endif()
  set(${out} "${first}" PARENT_SCOPE)
endfunction()

# A release library's precompiled header (see the top of this file).
function(_halvek_pch_release target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  get_target_property(header ${target} HALVEK_PCH_HEADER)
  set(paths "")
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
    # (Generated sources do not exist yet: they compile without.)
    if(NOT path MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    elseif(EXISTS ${path})
      list(APPEND paths ${path})
    else()
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  if(header)
    # The sources (and batches) whose first include is the header.
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:\"${header}\">")
    foreach(path IN LISTS paths)
      _halvek_first_include(${path} first)
      _halvek_pch_own_flags(${target} ${path} own)
      if(own OR NOT first MATCHES "^[ \t]*#[ \t]*include[ \t]*\"${header}\"")
        set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
    return()
  endif()
  # Each module header spares about its parsing time: juce_core about one part, juce_gui_basics
  # three, juce_audio_processors four. The library takes the one that spares most in all.
  set(levels "")
  set(count1 0)
  set(count2 0)
  set(count3 0)
  foreach(path IN LISTS paths)
    _halvek_juce_level(${path} level)
    _halvek_pch_own_flags(${target} ${path} own)
    if(own)
      set(level 0)
    endif()
    list(APPEND levels ${level})
    foreach(at 1 2 3)
      if(NOT level LESS at)
        math(EXPR count${at} "${count${at}} + 1")
      endif()
    endforeach()
  endforeach()
  set(best 0)
  set(bestScore 0)
  set(ats 1 2 3)
  set(weights 1 3 4)
  foreach(at weight IN ZIP_LISTS ats weights)
    math(EXPR score "${count${at}} * ${weight}")
    if(score GREATER bestScore)
      set(best ${at})
      set(bestScore ${score})
    endif()
  endforeach()
  if(best EQUAL 0)
    return()
  endif()
  set(hosts none core gui processors)
  list(GET hosts ${best} host)
  target_precompile_headers(${target} REUSE_FROM halvek_pch_release_${host})
  foreach(path level IN ZIP_LISTS paths levels)
    if(level LESS best)
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

function(_halvek_pch_apply)
  if(HALVEK_RELEASE_PCH)
    get_property(users GLOBAL PROPERTY HALVEK_PCH_USERS_library)
    foreach(target IN LISTS users)
      _halvek_pch_sees_juce(${target} juce)
      if(juce)
        _halvek_pch_release(${target})
      endif()
    endforeach()
  endif()
  foreach(kind library test fuzzer)
    get_property(host GLOBAL PROPERTY HALVEK_PCH_HOST_${kind})
    get_property(wideHost GLOBAL PROPERTY HALVEK_PCH_WIDE_HOST_${kind})
    get_property(wideHeader GLOBAL PROPERTY HALVEK_PCH_WIDE_HEADER_${kind})
    get_property(users GLOBAL PROPERTY HALVEK_PCH_USERS_${kind})
    if(NOT host)
      continue()
    endif()
    foreach(target IN LISTS users)
      _halvek_pch_sees_juce(${target} juce)
      if(NOT juce)
        continue()
      endif()
      # Sources with flags of their own compile without the shared header. (The unity batches
      # exist by now: each folder's batching ran at the end of the folder, this at the end of all.)
      get_target_property(sources ${target} SOURCES)
      get_target_property(folder ${target} SOURCE_DIR)
      set(includers 0)
      set(others 0)
      foreach(source IN LISTS sources)
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
        _halvek_pch_own_flags(${target} ${path} own)
        if(own)
          set_source_files_properties(${path} TARGET_DIRECTORY ${target}
            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        elseif(wideHost AND path MATCHES "\\.(cpp|cc|cxx)$" AND EXISTS ${path})
          _halvek_pch_includes(${path} ${wideHeader} includes)
          if(includes)
            math(EXPR includers "${includers} + 1")
          else()
            math(EXPR others "${others} + 1")
          endif()
        endif()
      endforeach()
      if(includers GREATER others)
        target_precompile_headers(${target} REUSE_FROM ${wideHost})
      else()
        target_precompile_headers(${target} REUSE_FROM ${host})
      endif()
    endforeach()
  endforeach()
endfunction()

if(NOT HALVEK_SANITIZE STREQUAL "" OR HALVEK_FUZZ)
  halvek_pch_host(halvek_pch_library KIND library DEPS halvek_juce
    HEADERS ${HALVEK_PCH_JUCE_HEADERS} ${HALVEK_PCH_STD_HEADERS})
  set(HALVEK_RELEASE_PCH OFF)
elseif(HALVEK_PCH)
  halvek_pch_host(halvek_pch_release_core KIND release_core DEPS halvek_juce
    HEADERS <juce_core/juce_core.h>)
  halvek_pch_host(halvek_pch_release_gui KIND release_gui DEPS halvek_juce
    HEADERS <juce_gui_basics/juce_gui_basics.h>)
  halvek_pch_host(halvek_pch_release_processors KIND release_processors DEPS halvek_juce
    HEADERS <juce_audio_processors/juce_audio_processors.h>)
  set(HALVEK_RELEASE_PCH ON)
endif()
if(HALVEK_FUZZ)
  halvek_pch_host(halvek_pch_fuzzer KIND fuzzer PROGRAM DEPS halvek_juce OPTIONS -fsanitize=fuzzer
    HEADERS ${HALVEK_PCH_JUCE_HEADERS} ${HALVEK_PCH_STD_HEADERS})
endif()

if(HALVEK_PCH)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _halvek_pch_apply)
endif()
