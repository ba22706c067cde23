# Reads the model ids out of a list of the models (common/models.def): the
# first word of each KX_MODEL line, in the list's order.
function(kx_read_model_ids def_file out_var)
  file(STRINGS ${def_file} model_lines REGEX "^KX_MODEL\\(")
  set(ids)
  foreach(line IN LISTS model_lines)
    string(REGEX REPLACE "^KX_MODEL\\(([a-z0-9]+),.*" "\\1" id "${line}")
    list(APPEND ids ${id})
  endforeach()
  set(${out_var} ${ids} PARENT_SCOPE)
endfunction()
