# The engine map check's rules as cases: a small tree with one header and a
# map per case, and whether the check must pass it. Run as
#   cmake -DCHECKER=<CheckEngineMap.cmake> -DWORK_DIR=<scratch folder> -P CheckEngineMapTest.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/CheckRuleCases.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(WRITE "${WORK_DIR}/engine/storage/DVEThing.h"
     "class TDVEThing : public TDVEBase {\n void Read();\n};\nclass TDVEOnlyDeclared;\n")
file(WRITE "${WORK_DIR}/engine/storage/DVEThing.cpp" "void TDVEThing::Read() { DVEHelper(); }\n")

# map text | what the check must do | what its output must name
set(cases
    "`engine/storage/DVEThing.h`, `TDVEThing`, `TDVEThing::Read`, `dve::TDVEThing`, `DVEHelper`|pass|"
    "`SELECT a FROM b`, `dvetool sql`, `10026`|pass|"
    "`engine/storage/DVEGone.h`|fail|DVEGone.h`: no such file"
    "`TDVEOnlyDeclared`|fail|no class TDVEOnlyDeclared"
    "`TDVEThing::Write`|fail|no definition of TDVEThing::Write"
    "`DVEVanished`|fail|`DVEVanished`: not in the code")

set(failures 0)
set(n 0)
foreach(case IN LISTS cases)
  math(EXPR n "${n} + 1")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 text)
  list(GET parts 1 expected)
  list(LENGTH parts count)
  set(named "")
  if(count GREATER 2)
    list(GET parts 2 named)
  endif()
  file(WRITE "${WORK_DIR}/map${n}.md" "# map\n\n${text}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -DMAP=${WORK_DIR}/map${n}.md -P ${CHECKER}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  check_case_outcome("case ${n} (${text})" "${expected}" "${named}" "${rc}" "${out}${err}")
endforeach()

# Two units that include each other's header pass only when the map lists
# the pair.
set(knot "${WORK_DIR}/knot")
file(WRITE "${knot}/engine/storage/DVEOwner.h" "class TDVEOwner {};\n")
file(WRITE "${knot}/engine/storage/DVEOwner.cpp" "#include \"engine/storage/DVEOwner.h\"\n#include \"engine/storage/DVEPart.h\"\n")
file(WRITE "${knot}/engine/storage/DVEPart.h" "class TDVEPart {};\n")
file(WRITE "${knot}/engine/storage/DVEPart.cpp" "#include \"engine/storage/DVEOwner.h\"\n")
foreach(listed IN ITEMS pass fail)
  if(listed STREQUAL pass)
    file(WRITE "${knot}/map.md" "- `engine/storage/DVEOwner.h` and\n  `engine/storage/DVEPart.h`: why.\n")
  else()
    file(WRITE "${knot}/map.md" "- `engine/storage/DVEOwner.h`\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${knot} -DMAP=${knot}/map.md -P ${CHECKER}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  math(EXPR n "${n} + 1")
  if((listed STREQUAL pass AND NOT rc EQUAL 0) OR (listed STREQUAL fail AND rc EQUAL 0))
    message(STATUS "knot case (${listed}): wrong outcome\n${out}${err}")
    math(EXPR failures "${failures} + 1")
  elseif(listed STREQUAL fail)
    string(FIND "${out}${err}" "DVEOwner and DVEPart include each other" at)
    if(at EQUAL -1)
      message(STATUS "knot case: the output does not name the pair\n${out}${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures GREATER 0)
  message(FATAL_ERROR "engine map rules: ${failures} of ${n} cases wrong")
endif()
