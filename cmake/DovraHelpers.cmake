# Small helpers so that every subsystem folder builds the same way:
# one static library per folder, its tests in tests/ beside it.

# dovra_add_library(NAME SOURCES ... [DEPS ...])
function(dovra_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# The tests' user database, made once per build by dvfixture
# (tools/dvfixture): the tests of the program's services and forms copy it.
set(DOVRA_TEST_FIXTURE_FILE ${PROJECT_BINARY_DIR}/tools/dvfixture/TestFixture.adb)

# dovra_add_test(NAME [OPTIMIZED] [TIMEOUT SECONDS] [LABELS ...] SOURCES ...
#                [OPTIMIZED_SOURCES ...] [DEPS ...] [TIMEOUTS FILTER=SECONDS ...]
#                [SHARED FILTER=SECONDS ... SHARED_SETUP_TIMEOUT SECONDS])
# One test program per folder where the folder's tests share a fixture (each
# program links the engine: a program per topic took gigabytes); ctest still
# names every test, discovered when the tests run, so that discovery cannot
# time out at build time. TIMEOUT ends a test that hangs; TIMEOUTS gives the
# tests a gtest filter matches a time of their own. A time-out is at least
# three times what the test takes on 2 cores under the sanitizers on a busy
# machine (scripts/test gives the others 300 s, three times the slowest). SHARED does the same for
# suites that start from files made once per build and test run
# (platform/tests/support/SharedFiles.h): a set-up test, NAME.shared_files,
# runs the program over those suites to make the files beside it before any
# of their tests starts, and fails with the cause when one cannot
# be made (SHARED_SETUP_TIMEOUT is its time). LABELS go on every test
# of the program ("screens": it saves screenshots). Every test runs with the
# HTTP client in its loopback-only mode, so that no test can reach beyond
# 127.0.0.1.
function(dovra_add_test name)
  if(NOT DOVRA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "OPTIMIZED" "TIMEOUT;SHARED_SETUP_TIMEOUT"
                        "SOURCES;OPTIMIZED_SOURCES;DEPS;LABELS;TIMEOUTS;SHARED;DEFINITIONS" ${ARGN})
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
  # Each filter of TIMEOUTS and SHARED is discovered on its own, the rest
  # without them.
  set(others "")
  set(shared_filter "")
  foreach(entry IN LISTS ARG_TIMEOUTS ARG_SHARED)
    string(REGEX MATCH "^(.+)=([0-9]+)$" matched "${entry}")
    if(NOT matched)
      message(FATAL_ERROR "dovra_add_test(${name}): TIMEOUTS or SHARED entry '${entry}' is not FILTER=SECONDS")
    endif()
    set(filter "${CMAKE_MATCH_1}")
    set(seconds "${CMAKE_MATCH_2}")
    set(extra "")
    if(entry IN_LIST ARG_SHARED)
      set(extra FIXTURES_REQUIRED ${name}_shared)
      string(APPEND shared_filter ":${filter}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}"
                         PROPERTIES ${properties} TIMEOUT ${seconds} ${extra})
    string(APPEND others ":${filter}")
  endforeach()
  if(shared_filter)
    if(NOT ARG_SHARED_SETUP_TIMEOUT)
      message(FATAL_ERROR "dovra_add_test(${name}): SHARED needs SHARED_SETUP_TIMEOUT")
    endif()
    string(SUBSTRING "${shared_filter}" 1 -1 shared_filter)
    add_test(NAME ${name}.shared_files COMMAND ${name} "--gtest_filter=${shared_filter}")
    set_tests_properties(${name}.shared_files PROPERTIES ${properties} TIMEOUT ${ARG_SHARED_SETUP_TIMEOUT}
                         FIXTURES_SETUP ${name}_shared)
    set_property(TEST ${name}.shared_files APPEND PROPERTY ENVIRONMENT "DOVRA_TEST_MAKE_SHARED=1")
  endif()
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
