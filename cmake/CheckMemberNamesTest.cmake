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

include(${CMAKE_CURRENT_LIST_DIR}/CheckRuleCases.cmake)
set(CHECK_COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=<tree> -DFOLDERS=engine -P ${CHECKER})
check_rule_cases("member names" Case.h ${cases})
