# Makes what the install tests check, quietly unless something fails:
#   OUT_DIR/destdir  `cmake --install BUILD_DIR --prefix /usr/local` with DESTDIR
#   OUT_DIR/deb      the Debian package, by `cpack -G DEB`
# Usage: cmake -DBUILD_DIR=... -DOUT_DIR=... -P make_packages.cmake

# Runs a command; stops with its output when it fails.
function(run)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE output
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed:\n${output}")
  endif()
endfunction()

get_filename_component(bin_dir ${CMAKE_COMMAND} DIRECTORY)
find_program(CPACK cpack HINTS ${bin_dir} REQUIRED)

file(REMOVE_RECURSE ${OUT_DIR}/destdir ${OUT_DIR}/deb)
run(${CMAKE_COMMAND} -E env DESTDIR=${OUT_DIR}/destdir
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr/local)
run(${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT_DIR}/deb)
# Only the package stays; CPack's work folder goes.
file(REMOVE_RECURSE ${OUT_DIR}/deb/_CPack_Packages)
