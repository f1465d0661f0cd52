# Fails when the engine's map (engine/README.md) names a file, class or
# routine the code no longer has. Run as
#   cmake -DSOURCE_DIR=<tree> [-DMAP=<map, default engine/README.md>] -P CheckEngineMap.cmake
#
# Each name in backticks is checked by its form:
#   a path (has a "/" or a source suffix)   the file or folder exists;
#   `Class::Routine`                        "Class::Routine(" is in a source;
#   `TName` or `EName` (a class)            "class TName" or "struct TName" is declared;
#   any other identifier                    it occurs in a source or CMake file.
# A leading lower-case namespace (`platform::TFile`) is dropped first. Text
# with spaces or other signs (SQL, commands, numbers) is not a name.
# Units of engine/storage that include each other's header must be listed
# as a pair (see below).
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "engine map: SOURCE_DIR is not set")
endif()
if(NOT MAP)
  set(MAP "${SOURCE_DIR}/engine/README.md")
endif()

file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
     "${SOURCE_DIR}/engine/*.h" "${SOURCE_DIR}/engine/*.cpp" "${SOURCE_DIR}/platform/*.h"
     "${SOURCE_DIR}/platform/*.cpp" "${SOURCE_DIR}/tools/*.h" "${SOURCE_DIR}/tools/*.cpp"
     "${SOURCE_DIR}/container/*.h" "${SOURCE_DIR}/container/*.cpp" "${SOURCE_DIR}/*CMakeLists.txt"
     "${SOURCE_DIR}/cmake/*.cmake")
set(corpus "")
foreach(source IN LISTS sources)
  # The checker and its own test hold names on purpose.
  if(source MATCHES "^cmake/CheckEngineMap" OR source MATCHES "^build")
    continue()
  endif()
  file(READ "${SOURCE_DIR}/${source}" text)
  string(APPEND corpus "${text}\n")
endforeach()

file(READ "${MAP}" map)
# One list element a line: signs that CMake lists treat specially go first.
string(REPLACE ";" "," map "${map}")
string(REPLACE "[" "(" map "${map}")
string(REPLACE "]" ")" map "${map}")
string(REPLACE "\n" ";" lines "${map}")

set(missing 0)
set(checked 0)
set(lineNo 0)
foreach(line IN LISTS lines)
  math(EXPR lineNo "${lineNo} + 1")
  string(REGEX MATCHALL "`[^`]+`" quoted "${line}")
  foreach(token IN LISTS quoted)
    string(REGEX REPLACE "^`(.*)`$" "\\1" name "${token}")
    set(why "")
    if(name MATCHES "^[A-Za-z0-9_./-]+$" AND (name MATCHES "/" OR name MATCHES "\\.(h|cpp|cmake|md|test|def|txt)$"))
      if(NOT EXISTS "${SOURCE_DIR}/${name}")
        set(why "no such file or folder")
      endif()
    elseif(name MATCHES "^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")
      string(REGEX REPLACE "^([a-z][a-z0-9_]*::)+" "" bare "${name}")
      if(bare MATCHES "::")
        string(FIND "${corpus}" "${bare}(" at)
        if(at EQUAL -1)
          set(why "no definition of ${bare}")
        endif()
      elseif(bare MATCHES "^[TE][A-Z][A-Za-z0-9_]*$")
        string(REGEX MATCH "(class|struct) ${bare}( [:{f]|\n| *{)" found "${corpus}")
        if(NOT found)
          set(why "no class ${bare}")
        endif()
      else()
        string(FIND "${corpus}" "${bare}" at)
        if(at EQUAL -1)
          set(why "not in the code")
        endif()
      endif()
    else()
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    if(why)
      message(STATUS "engine map: ${MAP}:${lineNo}: `${name}`: ${why}")
      math(EXPR missing "${missing} + 1")
    endif()
  endforeach()
endforeach()

# Units of engine/storage (a header and the source of the same name) that
# include each other's header: the map lists each pair, in name order, as
# "`engine/storage/A.h` and `engine/storage/B.h`".
string(REGEX REPLACE "[ \t\n;]+" " " flatMap "${map}")
file(GLOB storageFiles LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}/engine/storage"
     "${SOURCE_DIR}/engine/storage/*.h" "${SOURCE_DIR}/engine/storage/*.cpp")
set(units "")
foreach(f IN LISTS storageFiles)
  get_filename_component(unit "${f}" NAME_WE)
  file(STRINGS "${SOURCE_DIR}/engine/storage/${f}" includes REGEX "^#include \"engine/storage/[A-Za-z0-9_]+\\.h\"")
  foreach(inc IN LISTS includes)
    string(REGEX REPLACE "^#include \"engine/storage/([A-Za-z0-9_]+)\\.h\".*$" "\\1" target "${inc}")
    if(NOT target STREQUAL unit)
      list(APPEND "uses_${unit}" "${target}")
    endif()
  endforeach()
  list(APPEND units "${unit}")
endforeach()
list(REMOVE_DUPLICATES units)
foreach(a IN LISTS units)
  foreach(b IN LISTS uses_${a})
    if(a STRLESS b AND a IN_LIST uses_${b})
      string(FIND "${flatMap}" "${a}.h` and `engine/storage/${b}.h`" at)
      math(EXPR checked "${checked} + 1")
      if(at EQUAL -1)
        message(STATUS "engine map: ${a} and ${b} include each other's header, and the map does not list the pair")
        math(EXPR missing "${missing} + 1")
      endif()
    endif()
  endforeach()
endforeach()

if(missing GREATER 0)
  message(FATAL_ERROR "engine map: ${missing} of ${checked} names and pairs are not in the code or the map")
endif()
message(STATUS "engine map: all ${checked} names found")
