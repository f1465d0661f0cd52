# The member-name check's rules as cases: one source per case in a small
# tree, and whether the check must pass it. Run as
#   cmake -DCHECKER=<CheckMemberNames.cmake> -DWORK_DIR=<scratch folder> -P CheckMemberNamesTest.cmake
cmake_minimum_required(VERSION 3.25)

# source text | what the check must do | what its output must name
# ";" is written "@" here, since a CMake list is cut at ";".
set(cases
    "class A {\n  int FCount = 0@\n  TOwner* LOwner = nullptr@\n}@\n|pass|"
    "int Get() { return count_@ }\nvoid Drop() { delete owner_@ }\n|pass|"
    "// the old count_@ is gone\nconst char* kText = \"count_@\"@\n|pass|"
    "void F() { total = count_@ x.count_ = 1@ }\n|pass|"
    "class A {\n  int count_ = 0@\n}@\n|fail|`count_`"
    "class A {\n  TOwner* owner_@  // not owned\n}@\n|fail|`owner_`"
    "class A {\n  std::vector<std::unique_ptr<T>> items_{}@\n}@\n|fail|`items_`"
    "class A {\n  pid_t leaves_, ignores_@\n}@\n|fail|leaves_, ignores_")

file(REMOVE_RECURSE "${WORK_DIR}")
set(failures 0)
set(n 0)
foreach(case IN LISTS cases)
  math(EXPR n "${n} + 1")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 text)
  list(GET parts 1 expected)
  list(GET parts 2 named)
  set(tree "${WORK_DIR}/case${n}")
  string(REPLACE "@" ";" text "${text}")
  file(WRITE "${tree}/engine/Case.h" "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DFOLDERS=engine -P ${CHECKER}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(got pass)
  if(NOT rc EQUAL 0)
    set(got fail)
  endif()
  if(NOT got STREQUAL expected)
    message(STATUS "case ${n}: expected ${expected}, got ${got}\n${text}\n${out}${err}")
    math(EXPR failures "${failures} + 1")
  elseif(named)
    string(FIND "${out}${err}" "${named}" at)
    if(at EQUAL -1)
      message(STATUS "case ${n}: the output does not name ${named}\n${out}${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures GREATER 0)
  message(FATAL_ERROR "member names rules: ${failures} of ${n} cases wrong")
endif()
