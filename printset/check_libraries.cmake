# Fails when the program PROGRAM names a C++ runtime library among the
# shared libraries it needs (read with READELF).
# Usage: cmake -DPROGRAM=<file> -DREADELF=<readelf> -P check_libraries.cmake
execute_process(COMMAND "${READELF}" --dynamic "${PROGRAM}" OUTPUT_VARIABLE dynamic
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
message(STATUS "${PROGRAM} needs: ${needed}")
foreach(library IN ITEMS libstdc++ libc++ libgcc_s libm.so)
  string(FIND "${needed}" "[${library}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} needs ${library}; it should need only the C library")
  endif()
endforeach()
