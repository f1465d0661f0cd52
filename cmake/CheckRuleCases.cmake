# Runs a source check over its rules as cases: each case's source in a small
# tree of its own (engine/<file>), and whether the check must pass it and
# what its output must name. A case is "text|pass or fail|named", with ";"
# written "@" since a CMake list is cut at ";". The check's command names the
# case's tree as <tree>.
# Counts a case wrong in failures (of the caller) when its check's exit
# status is not the expected pass or fail, or when a failing case's output
# does not name what it must.
function(check_case_outcome label expected named rc output)
  set(got pass)
  if(NOT rc EQUAL 0)
    set(got fail)
  endif()
  if(NOT got STREQUAL expected)
    message(STATUS "${label}: expected ${expected}, got ${got}\n${output}")
    math(EXPR failures "${failures} + 1")
  elseif(named)
    string(FIND "${output}" "${named}" at)
    if(at EQUAL -1)
      message(STATUS "${label}: the output does not name \"${named}\"\n${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

function(check_rule_cases title file)
  file(REMOVE_RECURSE "${WORK_DIR}")
  set(failures 0)
  set(n 0)
  foreach(case IN LISTS ARGN)
    math(EXPR n "${n} + 1")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 text)
    list(GET parts 1 expected)
    list(GET parts 2 named)
    set(tree "${WORK_DIR}/case${n}")
    string(REPLACE "@" ";" text "${text}")
    file(WRITE "${tree}/engine/${file}" "${text}")
    string(REPLACE "<tree>" "${tree}" command "${CHECK_COMMAND}")
    execute_process(COMMAND ${command} WORKING_DIRECTORY ${tree}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    check_case_outcome("case ${n} (${text})" "${expected}" "${named}" "${rc}" "${out}${err}")
  endforeach()
  file(REMOVE_RECURSE "${WORK_DIR}")
  if(failures GREATER 0)
    message(FATAL_ERROR "${title} rules: ${failures} of ${n} cases wrong")
  endif()
endfunction()
