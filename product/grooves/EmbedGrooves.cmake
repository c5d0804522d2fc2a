# cmake -DPACK=dir -DARCHIVE=file.zip -DOUT=file.cpp -P EmbedGrooves.cmake: packs PACK/grooves/**.mid
# into a ZIP archive (sorted names, fixed time stamps, so the same grooves give the same bytes)
# and writes it as the constant array kiru::grooveArchiveBytes.
file(GLOB_RECURSE grooves RELATIVE ${PACK} ${PACK}/grooves/*.mid)
list(SORT grooves)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ARCHIVE} --format=zip "--mtime=2024-01-01 00:00:00 UTC" -- ${grooves}
                WORKING_DIRECTORY ${PACK} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "EmbedGrooves: could not pack ${PACK}")
endif()
file(READ ${ARCHIVE} hex HEX)
file(SIZE ${ARCHIVE} size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.new "// Generated from the factory grooves by EmbedGrooves.cmake.\n#include <cstddef>\n\nnamespace kiru\n{\nextern const unsigned char grooveArchiveBytes[];\nextern const std::size_t grooveArchiveSize;\nconst unsigned char grooveArchiveBytes[] = {\n${bytes}};\nconst std::size_t grooveArchiveSize = ${size};\n} // namespace kiru\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.new ${OUT})
