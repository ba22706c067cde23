# Makes one manual page: runs scdoc on INPUT and writes OUTPUT, whole or not
# at all. Usage: cmake -DSCDOC=... -DINPUT=... -DOUTPUT=... -P scdoc.cmake
execute_process(
  COMMAND ${SCDOC}
  INPUT_FILE ${INPUT}
  OUTPUT_FILE ${OUTPUT}.new
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "scdoc failed on ${INPUT}: ${errors}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
