# Fails when a source of our own folders declares a member in the "name_"
# style: our members are FName (owned) and LName (links). Run as
#   cmake -DSOURCE_DIR=<tree> [-DFOLDERS=<folder;...>] -P CheckMemberNames.cmake
# A declaration is a line that, without its comment and its texts, is a type
# and a name ending in one "_", then an initialiser or more names, then ";".
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "member names: SOURCE_DIR is not set")
endif()
if(NOT FOLDERS)
  set(FOLDERS engine container platform app tools background utilities bench)
endif()

set(type "[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&>]")
set(name "[a-z][A-Za-z0-9]*_")
set(init "( *= *[^=][^;]*| *[{][^;]*[}]| *\\[[^;]*\\])?")
set(declaration "^[ \t]*${type}(${name})${init} *(;|,[^;]*;)$")

set(found 0)
set(checked 0)
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h"
       "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "[a-z][A-Za-z0-9]*_")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "//.*$" "" code "${line}")
      string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" code "${code}")
      string(REGEX REPLACE "[ \t]+$" "" code "${code}")
      if(code MATCHES "^[ \t]*(return|delete|throw|case|else|goto|co_return) ")
        continue()
      endif()
      if(code MATCHES "${declaration}")
        string(STRIP "${code}" shown)
        message(STATUS "member names: ${source}: `${CMAKE_MATCH_1}` (${shown})")
        math(EXPR found "${found} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(found GREATER 0)
  message(FATAL_ERROR "member names: ${found} members in the name_ style; name them FName (owned) or LName (links)")
endif()
message(STATUS "member names: ${checked} files checked")
