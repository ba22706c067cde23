# Checks that the install rules would install the models of DEF_FILE: its
# ids, as kx_read_model_ids reads them, are EXPECTED (a list).
# Usage: cmake -DDEF_FILE=<list> -DEXPECTED=<id;id;...> -P models_ids_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/models.cmake)
kx_read_model_ids(${DEF_FILE} ids)
if(NOT ids STREQUAL EXPECTED)
  message(FATAL_ERROR "models of ${DEF_FILE}: '${ids}', expected '${EXPECTED}'")
endif()
