# Use ccache for every compile when it is installed.
find_program(HALVEK_CCACHE ccache)
if(HALVEK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${HALVEK_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${HALVEK_CCACHE})
endif()
