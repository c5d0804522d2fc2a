# Precompiled headers: the outside headers that most sources include (JUCE's modules, the standard
# library and, in the tests, GoogleTest) are parsed once per build into a precompiled header rather
# than once per source. Two hosts compile them, each with the flags of the sources that reuse them:
#   halvek_pch_test     for the test programs (halvek_test targets), declared in tests/
#   halvek_pch_library  for the libraries that use JUCE (halvek_library targets linking halvek_juce),
#                       in the sanitized and fuzz builds only
#   halvek_pch_fuzzer   for the libFuzzer targets (halvek_fuzzer targets), in the fuzz builds
# The release libraries compile exactly as written: a shared header would hand every source all of
# JUCE, and with it JUCE's colour constants and their start-up code where the source never asked
# for them. A source with flags of its own (COMPILE_OPTIONS and the like: -O3, instruction sets)
# compiles without it, as do the libraries without JUCE, the tools and the benchmarks.
# Every source still includes what it uses: -DHALVEK_PCH=OFF builds without precompiled headers,
# which shows a missing include.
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

# halvek_pch_host(name KIND kind HEADERS ... [PROGRAM] [DEPS ...] [OPTIONS ...]): an object library
# that only compiles the precompiled header for the targets of KIND (library, test or fuzzer).
# PROGRAM compiles it as the programs' sources are compiled (-fPIE); OPTIONS are the users' own
# code generation options.
function(halvek_pch_host name)
  cmake_parse_arguments(ARG "PROGRAM" "KIND" "HEADERS;DEPS;OPTIONS" ${ARGN})
  if(NOT HALVEK_PCH)
    return()
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled header only.\n")
  add_library(${name} OBJECT ${source})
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
  set_property(GLOBAL PROPERTY HALVEK_PCH_HOST_${ARG_KIND} ${name})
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

function(_halvek_pch_apply)
  foreach(kind library test fuzzer)
    get_property(host GLOBAL PROPERTY HALVEK_PCH_HOST_${kind})
    get_property(users GLOBAL PROPERTY HALVEK_PCH_USERS_${kind})
    if(NOT host)
      continue()
    endif()
    foreach(target IN LISTS users)
      _halvek_pch_sees_juce(${target} juce)
      if(NOT juce)
        continue()
      endif()
      target_precompile_headers(${target} REUSE_FROM ${host})
      # Sources with flags of their own compile without the shared header.
      get_target_property(sources ${target} SOURCES)
      get_target_property(folder ${target} SOURCE_DIR)
      # (The unity batches' own option only quiets a warning.)
      foreach(source IN LISTS sources)
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
        foreach(property COMPILE_OPTIONS COMPILE_FLAGS COMPILE_DEFINITIONS)
          get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
          string(REPLACE "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>" "" value "${value}")
          if(value AND NOT value STREQUAL "NOTFOUND")
            set_source_files_properties(${path} TARGET_DIRECTORY ${target}
              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
endfunction()

if(NOT HALVEK_SANITIZE STREQUAL "" OR HALVEK_FUZZ)
  halvek_pch_host(halvek_pch_library KIND library DEPS halvek_juce
    HEADERS ${HALVEK_PCH_JUCE_HEADERS} ${HALVEK_PCH_STD_HEADERS})
endif()
if(HALVEK_FUZZ)
  halvek_pch_host(halvek_pch_fuzzer KIND fuzzer PROGRAM DEPS halvek_juce OPTIONS -fsanitize=fuzzer
    HEADERS ${HALVEK_PCH_JUCE_HEADERS} ${HALVEK_PCH_STD_HEADERS})
endif()

if(HALVEK_PCH)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _halvek_pch_apply)
endif()
