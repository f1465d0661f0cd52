# Small helpers so that every subsystem folder builds the same way:
# one static library per folder, its tests in tests/ beside it.

# dovra_add_library(NAME SOURCES ... [DEPS ...])
function(dovra_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# dovra_add_test(NAME [OPTIMIZED] [TIMEOUT SECONDS] [LABELS ...] SOURCES ...
#                [OPTIMIZED_SOURCES ...] [DEPS ...] [TIMEOUTS FILTER=SECONDS ...])
# One test program per folder where the folder's tests share a fixture (each
# program links the engine: a program per topic took gigabytes); ctest still
# names every test, discovered when the tests run, so that discovery cannot
# time out at build time. TIMEOUT ends a test that hangs; TIMEOUTS gives the
# tests a gtest filter matches a time of their own. LABELS go on every test
# of the program ("screens": it saves screenshots). Every test runs with the
# HTTP client in its loopback-only mode, so that no test can reach beyond
# 127.0.0.1.
function(dovra_add_test name)
  if(NOT DOVRA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "OPTIMIZED" "TIMEOUT" "SOURCES;OPTIMIZED_SOURCES;DEPS;LABELS;TIMEOUTS;DEFINITIONS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  # Test bodies are mostly assertion macros: optimising them costs half of
  # the sanitizer build's compile time and buys nothing. The code under test
  # keeps its own optimisation; OPTIMIZED (the whole program) and
  # OPTIMIZED_SOURCES (compiled apart) keep it for tests whose own bodies
  # compute much (reference models, generated data).
  if(NOT ARG_OPTIMIZED)
    target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
  endif()
  if(ARG_OPTIMIZED_SOURCES)
    add_library(${name}_optimized OBJECT ${ARG_OPTIMIZED_SOURCES})
    target_link_libraries(${name}_optimized PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
    target_link_libraries(${name} PRIVATE ${name}_optimized)
  endif()
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "DOVRA_NET_LOOPBACK_ONLY=set:1")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  # Each filter of TIMEOUTS is discovered on its own, the rest without them.
  set(others "")
  foreach(entry IN LISTS ARG_TIMEOUTS)
    string(REGEX MATCH "^(.+)=([0-9]+)$" matched "${entry}")
    if(NOT matched)
      message(FATAL_ERROR "dovra_add_test(${name}): TIMEOUTS entry '${entry}' is not FILTER=SECONDS")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${CMAKE_MATCH_1}"
                         PROPERTIES ${properties} TIMEOUT ${CMAKE_MATCH_2})
    string(APPEND others ":${CMAKE_MATCH_1}")
  endforeach()
  if(ARG_TIMEOUT)
    list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(others)
    string(SUBSTRING "${others}" 1 -1 others)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "-${others}"
                         PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()

# The program's forms. A library of forms joins with dovra_add_forms(LIB ...);
# whatever links dovra_all_forms (formview, the screenshot tests, the texts
# check) links each of them whole.
add_library(dovra_all_forms INTERFACE)
function(dovra_add_forms)
  foreach(lib IN LISTS ARGN)
    target_link_libraries(dovra_all_forms INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
endfunction()

# dovra_link_forms(TARGET LIB ...)
# Links libraries of forms whole: each form registers itself when the
# program starts (platform/vcl/FormRegistry.h), so no file of a form may be
# dropped for being called by nobody.
function(dovra_link_forms target)
  foreach(lib IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
endfunction()
