# The picture store's build step (cmake/DovraPictures.cmake) as a table of
# lists: each is read over a small icon theme and an SVG of our own, and
# either stops the configuration with its message or gives the entries'
# table. Run as
#   cmake -DPICTURES=<DovraPictures.cmake> -DWORK_DIR=<scratch folder> -P PictureListTest.cmake
cmake_minimum_required(VERSION 3.25)

set(tree "${WORK_DIR}/picture-lists")
file(REMOVE_RECURSE "${tree}")
file(WRITE "${tree}/theme/scalable/actions/edit-find-symbolic.svg" "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n")
file(WRITE "${tree}/data/mark.svg" "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n")
file(WRITE "${tree}/read.cmake"
     "cmake_minimum_required(VERSION 3.25)\n"
     "include(\"${PICTURES}\")\n"
     "dovra_read_pictures(MANIFEST \"${tree}/data/pictures.txt\" THEME \"${tree}/theme\" OUT_DIR \"${tree}/out\"\n"
     "  SOURCE_VAR table FILES_VAR files)\n"
     "message(STATUS \"files: \${files}\")\n")

# list (lines split by "/") | what the configuration says: "ok" or a piece
# of its error
set(cases
    "# a comment/im_find 16 adwaita:edit-find-symbolic/im_mark 64x32 own:mark.svg #2222B2 disabled|ok"
    "im_gone 16 adwaita:no-such-icon-symbolic|no icon no-such-icon-symbolic"
    "im_gone 16 own:gone.svg|no file"
    "im_find 16 edit-find-symbolic|is neither adwaita:ICON nor own:FILE.svg"
    "im_find 0 adwaita:edit-find-symbolic|is outside 1 to 1024"
    "im_find 16x adwaita:edit-find-symbolic|is neither N nor WxH"
    "Im_Find 16 adwaita:edit-find-symbolic|is not a picture name"
    "im_find 16 adwaita:edit-find-symbolic #12345|is neither a colour"
    "im_find 16|name, size and source"
    "im_find 16 adwaita:edit-find-symbolic/im_find 24 own:mark.svg|im_find is listed twice"
    "im_find 16 adwaita:edit-find-symbolic disabled/im_find_disabled 16 own:mark.svg|im_find_disabled is listed twice"
    "im_find_disabled 16 own:mark.svg/im_find 16 adwaita:edit-find-symbolic disabled|im_find_disabled is listed twice"
    "# nothing|lists no picture")

set(failures 0)
set(n 0)
foreach(case IN LISTS cases)
  math(EXPR n "${n} + 1")
  string(FIND "${case}" "|" bar REVERSE)
  string(SUBSTRING "${case}" 0 ${bar} list)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${case}" ${bar} -1 expected)
  string(REPLACE "/" "\n" list "${list}")
  file(WRITE "${tree}/data/pictures.txt" "${list}\n")
  file(REMOVE_RECURSE "${tree}/out")
  execute_process(COMMAND "${CMAKE_COMMAND}" -P "${tree}/read.cmake" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  # CMake wraps its messages: one blank between words.
  string(REGEX REPLACE "[ \t\r\n]+" " " err "${err}")
  set(wrong "")
  if(expected STREQUAL "ok")
    if(NOT rc EQUAL 0)
      set(wrong "refused: ${err}")
    else()
      file(READ "${tree}/out/PictureManifest.cpp" table)
      foreach(row "{u\"im_find\", 16, 16, \":/dovra/pictures/adwaita/edit-find-symbolic.svg\", 0xFFFFFFu}"
                  "{u\"im_mark\", 64, 32, \":/dovra/pictures/own/mark.svg\", 0x2222B2u}"
                  "{u\"im_mark_disabled\", 64, 32, \":/dovra/pictures/own/mark.svg\", 0x868686u}")
        string(FIND "${table}" "${row}" at)
        if(at EQUAL -1)
          string(APPEND wrong "no row ${row}; ")
        endif()
      endforeach()
      foreach(file "adwaita/edit-find-symbolic.svg" "own/mark.svg")
        if(NOT EXISTS "${tree}/out/${file}")
          string(APPEND wrong "no copy of ${file}; ")
        endif()
      endforeach()
    endif()
  elseif(rc EQUAL 0)
    set(wrong "taken")
  else()
    string(FIND "${err}" "${expected}" at)
    if(at EQUAL -1)
      set(wrong "refused without \"${expected}\": ${err}")
    endif()
  endif()
  if(NOT wrong STREQUAL "")
    message(NOTICE "picture list ${n}: ${wrong}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
file(REMOVE_RECURSE "${tree}")
if(failures GREATER 0)
  message(FATAL_ERROR "picture lists: ${failures} of ${n} cases wrong")
endif()
