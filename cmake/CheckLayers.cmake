# Fails when a source file includes a layer above its own. Run as
#   cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake
#
# The layers, lowest first: platform < engine/foundation < engine/storage
# < engine/sql = engine/components < data (what the program ships, from
# source) < the program. engine/sql and engine/components are one layer in
# two folders and may include each other. The program has floors of its
# own: app/system (the services every form calls) and app/mediatags (the
# media tag and audio readers, without Qt) < app/shell (the main window and
# the dialogs) < the overview and the modules (app/overview, app/modules,
# app/reports, app/internet, app/maintenance) < app/imports (the imports,
# which fill the modules' tables) < app/startup (the start and stop, which
# make every form), with the background program and the utilities beside
# the top floor. The container uses only platform and
# engine/foundation; of the program only app/system (the record pictures),
# app/maintenance (the checks of the backups) and app/startup (the
# container's opening) include it, with tools/ (and
# its speed figures in bench/). Within
# platform, rtl, os, db and contacts (the address-book reader) never
# include the Qt layer vcl; the data controls (dbctrls, over vcl and db)
# are included by none of rtl, os, db, contacts and vcl, and the component
# pack (pack) and the report component (report) may include them but not
# the reverse. tools/ and bench/ sit on top and may include anything. A
# folder's tests rank above every library, since they use real engine
# databases and the engine's test rigs, but include no program of tools/
# and nothing of bench/; only the tests of the container and of those
# program folders may include the container. Folders that do not exist yet
# have their ranks here already.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "layering: SOURCE_DIR is not set")
endif()

# The layer of a path relative to the tree: sets <out> to a name and
# <out>_RANK to its rank (empty for files outside every layer).
function(dovra_layer_of path out)
  set(layer "")
  set(rank "")
  if(path MATCHES "^(platform|engine|container|data|app|background|utilities)(/.*)?/tests/")
    # The folder's own layer name with "/tests": container/tests, app/books/tests.
    string(REGEX REPLACE "/tests/.*$" "/tests" layer "${path}")
    set(rank 11)
  elseif(path MATCHES "^platform/(vcl|dbctrls|pack|report)/")
    set(layer "platform/${CMAKE_MATCH_1}")
    set(rank 0)
  elseif(path MATCHES "^platform/(rtl|os|db|contacts)/")
    set(layer "platform/${CMAKE_MATCH_1}")
    set(rank 0)
  elseif(path MATCHES "^platform/")
    set(layer "platform")
    set(rank 0)
  elseif(path MATCHES "^engine/foundation/")
    set(layer "engine/foundation")
    set(rank 1)
  elseif(path MATCHES "^engine/storage/")
    set(layer "engine/storage")
    set(rank 2)
  elseif(path MATCHES "^engine/(sql|components)/")
    set(layer "engine/${CMAKE_MATCH_1}")
    set(rank 3)
  elseif(path MATCHES "^data/")
    set(layer "data")
    set(rank 4)
  elseif(path MATCHES "^app/(system|mediatags)/")
    set(layer "app/${CMAKE_MATCH_1}")
    set(rank 5)
  elseif(path MATCHES "^app/shell/")
    set(layer "app/shell")
    set(rank 6)
  elseif(path MATCHES "^app/(overview|modules|reports|internet|maintenance)/")
    set(layer "app/${CMAKE_MATCH_1}")
    set(rank 7)
  elseif(path MATCHES "^app/imports/")
    set(layer "app/imports")
    set(rank 8)
  elseif(path MATCHES "^(app/startup|background|utilities)/")
    set(layer "${CMAKE_MATCH_1}")
    set(rank 9)
  elseif(path MATCHES "^app/")
    set(layer "app")
    set(rank 9)
  elseif(path MATCHES "^container/")
    set(layer "container")
    set(rank 1)
  elseif(path MATCHES "^(tools|bench)/")
    set(layer "${CMAKE_MATCH_1}")
    set(rank 11)
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
  set(${out}_RANK "${rank}" PARENT_SCOPE)
endfunction()

set(roots platform engine container data app background utilities tools bench)
set(sources)
foreach(root IN LISTS roots)
  if(IS_DIRECTORY "${SOURCE_DIR}/${root}")
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${root}/*.h" "${SOURCE_DIR}/${root}/*.hpp"
         "${SOURCE_DIR}/${root}/*.c" "${SOURCE_DIR}/${root}/*.cc" "${SOURCE_DIR}/${root}/*.cpp")
    list(APPEND sources ${found})
  endif()
endforeach()

set(faults 0)
foreach(source IN LISTS sources)
  dovra_layer_of("${source}" from)
  if(from STREQUAL "")
    continue()
  endif()
  get_filename_component(source_dir "${source}" DIRECTORY)
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    # A name beside the including file wins, as the compiler sees it.
    if(EXISTS "${SOURCE_DIR}/${source_dir}/${included}")
      file(RELATIVE_PATH target "${SOURCE_DIR}" "${SOURCE_DIR}/${source_dir}/${included}")
    else()
      set(target "${included}")
    endif()
    dovra_layer_of("${target}" to)
    if(to STREQUAL "")
      continue()
    endif()

    set(reason "")
    if(to STREQUAL "container"
       AND NOT from MATCHES "^(container|container/tests|app/system|app/system/tests|app/maintenance|app/maintenance/tests|app/startup|app/startup/tests|tools|bench)$")
      set(reason "only app/system, app/maintenance, app/startup, tools/ and bench/ may include the container")
    elseif(from STREQUAL "container" AND NOT to STREQUAL "container" AND NOT to_RANK EQUAL 0
           AND NOT to STREQUAL "engine/foundation")
      set(reason "the container uses only platform and engine/foundation")
    elseif(from MATCHES "^(platform/(rtl|os|db|contacts)|app/mediatags)$"
           AND to MATCHES "^platform/(vcl|dbctrls|pack|report)$")
      set(reason "${from} must not include the Qt layer")
    elseif(from STREQUAL "platform/vcl" AND to MATCHES "^platform/(dbctrls|pack|report)$")
      set(reason "the desktop layer must not include ${to}")
    elseif(from STREQUAL "platform/dbctrls" AND to MATCHES "^platform/(pack|report)$")
      set(reason "the data controls must not include ${to}")
    elseif(from MATCHES "/tests$" AND to MATCHES "^(tools|bench)$")
      set(reason "a folder's tests must not include ${to}")
    elseif(to MATCHES "/tests$" AND NOT from_RANK EQUAL 11)
      set(reason "only tests, tools/ and bench/ may include a folder's tests")
    elseif(NOT from STREQUAL "container" AND NOT to STREQUAL "container" AND to_RANK GREATER from_RANK)
      set(reason "a layer above its own (${to} over ${from})")
    endif()
    if(reason)
      message(NOTICE "layering: ${source} includes \"${included}\": ${reason}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH sources checked)
if(faults GREATER 0)
  message(FATAL_ERROR "layering: ${faults} upward include(s) in ${checked} files")
endif()
message(STATUS "layering: ${checked} files include only their own layer or below")
