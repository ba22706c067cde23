# Makes the DESTDIR install that the install tests check, anew:
# `cmake --install BUILD_DIR --prefix /usr/local` below DESTDIR.
# Usage: cmake -DBUILD_DIR=... -DDESTDIR=... -P install_tree.cmake
file(REMOVE_RECURSE ${DESTDIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${DESTDIR}
          ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr/local
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the install into ${DESTDIR} failed:\n${output}")
endif()
