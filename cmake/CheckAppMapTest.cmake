# The program map check's rules as cases: a small tree of units and a map
# per case, and whether the check must pass it. Run as
#   cmake -DCHECKER=<CheckAppMap.cmake> -DWORK_DIR=<scratch folder> -P CheckAppMapTest.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/CheckRuleCases.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(WRITE "${WORK_DIR}/app/system/hv9000.h" "class Tdm9000;\n")
file(WRITE "${WORK_DIR}/app/system/hv9000.cpp" "\n")
file(WRITE "${WORK_DIR}/app/modules/calendar/hv1680.cpp" "\n")
file(WRITE "${WORK_DIR}/app/modules/calendar/tests/SeriesTest.cpp" "\n")

set(folders "`app/system`, `app/modules/calendar`")
# map text (rows joined by "/") | what the check must do | what its output must name
set(cases
    "${folders}/| `hv9000` | the system data module |/| `hv1680` | the series form ||pass|"
    "${folders}/| `hv9000` | the system data module ||fail|`hv1680` has no line"
    "${folders}/the series form `hv1680`/| `hv9000` | the system data module ||fail|`hv1680` has no line"
    "${folders}/| `hv9000` | x |/| `hv1680` | y |/| `hv1681` | gone ||fail|`hv1681` is no unit"
    "${folders}/| `hv9000` | x |/| `hv1680` | y |/| `SeriesTest` | a test ||fail|`SeriesTest` is no unit"
    "`app/system`/| `hv9000` | x |/| `hv1680` | y ||fail|`app/modules/calendar` is not named")

set(failures 0)
set(n 0)
foreach(case IN LISTS cases)
  math(EXPR n "${n} + 1")
  string(REPLACE "||" ";" parts "${case}")
  list(GET parts 0 text)
  list(GET parts 1 rest)
  string(REPLACE "|" ";" restParts "${rest}")
  list(GET restParts 0 expected)
  list(LENGTH restParts count)
  set(named "")
  if(count GREATER 1)
    list(GET restParts 1 named)
  endif()
  string(REPLACE "/|" "\n|" text "${text}")
  string(REPLACE "`/" "`\n" text "${text}")
  file(WRITE "${WORK_DIR}/map${n}.md" "# map\n\n${text}|\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -DMAP=${WORK_DIR}/map${n}.md -P ${CHECKER}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  check_case_outcome("case ${n}" "${expected}" "${named}" "${rc}" "${out}${err}")
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures GREATER 0)
  message(FATAL_ERROR "app map rules: ${failures} of ${n} cases wrong")
endif()
