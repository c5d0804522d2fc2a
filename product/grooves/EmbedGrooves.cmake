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
set(IN ${ARCHIVE})
set(NAME grooveArchiveBytes)
set(SIZE_NAME grooveArchiveSize)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/EmbedBytes.cmake)
