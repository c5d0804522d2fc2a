# Link with lld when it is installed: it links the large test programs several times faster than
# the default linker, and links the same objects.
find_program(HALVEK_LLD ld.lld)
if(HALVEK_LLD)
  add_link_options(-fuse-ld=lld)
  # The functions that a block at rest runs are placed side by side, in the order of
  # cmake/rest-symbols.txt (written by bench/idle/rest-symbols.sh): a block woken after a period's
  # sleep then meets a few pages of code instead of dozens spread over the program. A name that a
  # program does not hold (another build's inlining, a program without the audio path) is passed
  # over without a word.
  set(HALVEK_SYMBOL_ORDER ${CMAKE_CURRENT_LIST_DIR}/rest-symbols.txt)
  add_link_options(-Wl,--symbol-ordering-file=${HALVEK_SYMBOL_ORDER} -Wl,--no-warn-symbol-ordering)
endif()
# Each function in a section of its own (JUCE's library and data too, see JuceLibrary.cmake), so
# that the link can order them and leave out what nothing refers to.
add_compile_options(-ffunction-sections)
add_link_options(-Wl,--gc-sections)
