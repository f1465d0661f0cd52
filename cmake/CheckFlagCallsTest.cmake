# The flag-call check's rules as cases: one source per case in a small tree,
# and whether the check must pass it. Run as
#   cmake -DPYTHON=<python3> -DCHECKER=<check-flag-calls> -DWORK_DIR=<scratch folder> -P CheckFlagCallsTest.cmake
cmake_minimum_required(VERSION 3.25)

# source text | what the check must do | what its output must name
# ";" is written "@" here, since a CMake list is cut at ";".
set(cases
    "void F() { Open(name, true, false, true)@ }\n|fail|Case.cpp:1: 3 literals"
    "void F() {\n  Open(name,\n       false, false,\n       false)@\n}\n|fail|Case.cpp:2: 3 literals"
    "void F() { Open(name, true, false, mode)@ }\n|pass|"
    "void F() { Open(Mode(true, false), true)@ }\n|pass|"
    "void F() { Open({.ReadOnly = true, .Exclusive = false, .InMemory = true})@ }\n|pass|"
    "// Open(name, true, false, true)\n/* Open(true, true, true) */\n|pass|"
    "const char* kText = \"Open(true, true, true)\"@\n|pass|"
    "const char* kRaw = R\"x(Open(true, true, true))x\"@\n|pass|")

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
  file(WRITE "${tree}/engine/Case.cpp" "${text}")
  execute_process(COMMAND ${PYTHON} ${CHECKER} engine WORKING_DIRECTORY ${tree}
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
  message(FATAL_ERROR "flag calls rules: ${failures} of ${n} cases wrong")
endif()
