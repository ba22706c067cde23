# Makes one manual page: puts VERSION, the project's version, in place of
# @VERSION@ in INPUT (the page's footer), runs scdoc on it and writes OUTPUT,
# whole or not at all.
# Usage: cmake -DSCDOC=... -DVERSION=... -DINPUT=... -DOUTPUT=... -P scdoc.cmake
file(READ ${INPUT} text)
string(CONFIGURE "${text}" text @ONLY)
file(WRITE ${OUTPUT}.scd "${text}")
execute_process(
  COMMAND ${SCDOC}
  INPUT_FILE ${OUTPUT}.scd
  OUTPUT_FILE ${OUTPUT}.new
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.new ${OUTPUT}.scd)
  message(FATAL_ERROR "scdoc failed on ${INPUT}: ${errors}")
endif()
file(REMOVE ${OUTPUT}.scd)
file(RENAME ${OUTPUT}.new ${OUTPUT})
