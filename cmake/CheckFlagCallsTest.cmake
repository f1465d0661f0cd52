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

include(${CMAKE_CURRENT_LIST_DIR}/CheckRuleCases.cmake)
set(CHECK_COMMAND ${PYTHON} ${CHECKER} engine)
check_rule_cases("flag calls" Case.cpp ${cases})
