# HALVEK_SANITIZE=address (ASan + UBSan) or thread (TSan). Applies to every target, JUCE included,
# so that the whole process is instrumented. TSan wants clang:
#   cmake -B build-tsan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DHALVEK_SANITIZE=thread
set(HALVEK_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
set_property(CACHE HALVEK_SANITIZE PROPERTY STRINGS "" address thread)

if(HALVEK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(HALVEK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT HALVEK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "HALVEK_SANITIZE must be empty, address or thread")
endif()

# Fuzz builds instrument the whole project for coverage; each fuzzer adds libFuzzer's main.
if(HALVEK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  if(HALVEK_SANITIZE STREQUAL "")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# Sanitized builds only find faults: -O1 and line tables (enough for every report's stack) build in
# about half the time of the release flags with full debug information.
if(NOT HALVEK_SANITIZE STREQUAL "" OR HALVEK_FUZZ)
  add_compile_options(-O1 $<IF:$<CXX_COMPILER_ID:Clang>,-gline-tables-only,-g1>)
endif()
# UBSan's bounds and pointer-overflow checks put a branch and a handler call into every small
# accessor (std::array's operator[] among them), and clang's -O1 threshold then keeps them out of
# line: each element read in the DSP loops becomes a call. A higher threshold inlines them again,
# checks and all: the suite runs about a fifth faster for a few percent more compile time.
if(HALVEK_SANITIZE STREQUAL "address" OR HALVEK_FUZZ)
  add_compile_options("$<$<CXX_COMPILER_ID:Clang>:SHELL:-mllvm -inline-threshold=300>")
endif()

# halvek_sanitized_at_o2(target ...): libraries whose loops the sanitized suite spends much of its
# time in, compiled at -O2 in the sanitized builds and instrumented like every other source. At
# -O1 their small helpers (std::clamp, the element accessors and their checks) stay out of line in
# every pixel. Measured before a library joins: the engine's and the effects' DSP gained nothing
# (their time goes to libm), nor did JUCE's software renderer, which only compiled slower.
function(halvek_sanitized_at_o2)
  if(NOT HALVEK_SANITIZE STREQUAL "" OR HALVEK_FUZZ)
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE -O2)
    endforeach()
  endif()
endfunction()
