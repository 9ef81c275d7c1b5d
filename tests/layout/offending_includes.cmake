# The lines of the files that match the include pattern, each as
# "  <file>: <line>\n", in `result`.
function(kalvent_offending_includes result pattern)
  set(offenders "")
  foreach(source ${ARGN})
    file(STRINGS ${source} lines REGEX "${pattern}")
    foreach(line ${lines})
      file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
      string(APPEND offenders "  ${name}: ${line}\n")
    endforeach()
  endforeach()
  set(${result} "${offenders}" PARENT_SCOPE)
endfunction()
