# Link with lld when it is installed: it links the large test programs several times faster than
# the default linker, and links the same objects.
find_program(HALVEK_LLD ld.lld)
if(HALVEK_LLD)
  add_link_options(-fuse-ld=lld)
endif()
# Sections nothing refers to are left out (JUCE is compiled with a section per function).
add_link_options(-Wl,--gc-sections)
