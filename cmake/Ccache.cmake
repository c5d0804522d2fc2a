# Use ccache for every compile when it is installed. The launcher makes paths under the source
# tree relative and leaves the build folder out of the hash, so that another clone or work tree of
# the same sources (CI's fresh clone among them) reuses what an earlier build compiled.
find_program(HALVEK_CCACHE ccache)
if(HALVEK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(launcher ${CMAKE_BINARY_DIR}/ccache-launcher)
  # A precompiled header records the absolute paths of the headers it holds, so one made in another
  # tree would let those headers be read a second time here ("redefinition of ..."): headers are
  # precompiled without the cache, and only the objects compiled with them are shared.
  file(CONFIGURE OUTPUT ${launcher} CONTENT
"#!/bin/sh
prev=
for arg; do
  if [ \"$prev\" = -o ]; then
    case $arg in *.gch|*.pch) exec \"$@\" ;; esac
  fi
  prev=$arg
done
CCACHE_BASEDIR='${PROJECT_SOURCE_DIR}' CCACHE_NOHASHDIR=1 \\
CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime \\
  exec '${HALVEK_CCACHE}' \"$@\"
")
  file(CHMOD ${launcher} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
