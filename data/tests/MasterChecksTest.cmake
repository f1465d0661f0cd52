# The configure-time checks of the master's settings and sources as a table
# of cases, each run in a cmake process of its own (a refused case stops
# its process). Run as
#   cmake -DCHECKS=<DovraMaster.cmake> -DWORK_DIR=<scratch folder> -P MasterChecksTest.cmake
cmake_minimum_required(VERSION 3.25)

set(failures 0)
set(n 0)
# dovra_case(<ok|refused> <label> <script lines...>)
function(dovra_case expected label)
  math(EXPR n "${n} + 1")
  set(n ${n} PARENT_SCOPE)
  set(script "${WORK_DIR}/case${n}.cmake")
  list(JOIN ARGN "\n" body)
  file(WRITE "${script}" "cmake_minimum_required(VERSION 3.25)\ninclude(\"${CHECKS}\")\n${body}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -P "${script}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc EQUAL 0)
    set(got ok)
  else()
    set(got refused)
  endif()
  if(NOT got STREQUAL expected)
    message(NOTICE "master checks: ${label}: expected ${expected}, got ${got}\n${err}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

foreach(site IN ITEMS "https://dovra.example/" "https://www.dovra.example:8443/en/home/")
  dovra_case(ok "website ${site}" "dovra_check_website(\"${site}\")")
endforeach()
foreach(site IN ITEMS "http://dovra.example/" "https://dovra.example" "https://dovra.example/en" "https:///"
                      "https://-dovra.example/" "https://dovra example/" "ftp://dovra.example/")
  dovra_case(refused "website ${site}" "dovra_check_website(\"${site}\")")
endforeach()
dovra_case(refused "website with a quote" "dovra_check_website([[https://dovra.example/a\"b/]])")

foreach(mail IN ITEMS "support@dovra.example" "first.last+dovra@mail.dovra.example")
  dovra_case(ok "e-mail ${mail}" "dovra_check_email(\"${mail}\")")
endforeach()
foreach(mail IN ITEMS "support" "support@dovra" "@dovra.example" ".support@dovra.example" "sup..port@dovra.example"
                      "support.@dovra.example" "support@-dovra.example" "support@dovra.example." "a b@dovra.example")
  dovra_case(refused "e-mail ${mail}" "dovra_check_email(\"${mail}\")")
endforeach()
dovra_case(refused "e-mail with a name" "dovra_check_email([[Dovra <support@dovra.example>]])")

# A tree of sources: the listed files are there, and nothing else.
set(tree "${WORK_DIR}/tree")
file(WRITE "${tree}/schema/a.sql" "")
file(WRITE "${tree}/rows/t.sql" "")
file(WRITE "${tree}/Key.cpp" "")
set(check "dovra_check_master_sources(\"${tree}\" FOLDERS schema rows FILES")
dovra_case(ok "sources as listed" "${check} schema/a.sql rows/t.sql)")
dovra_case(refused "a source the list lacks" "${check} schema/a.sql)")
dovra_case(refused "a listed source that is missing" "${check} schema/a.sql rows/t.sql rows/u.sql)")
file(WRITE "${tree}/tests/Old.adb" "")
dovra_case(refused "a database file in the tree" "${check} schema/a.sql rows/t.sql)")

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures GREATER 0)
  message(FATAL_ERROR "master checks: ${failures} of ${n} cases wrong")
endif()
message(STATUS "master checks: ${n} cases as expected")
