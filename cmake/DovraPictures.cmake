# The picture store's build step: reads data/pictures/pictures.txt (its
# opening comment gives the format), finds every source (a symbolic icon of
# the Adwaita theme, or an SVG of data/pictures/), copies them under the
# build folder and writes the C++ table of the entries. Any fault in a line,
# or a source that is missing, stops the configuration.
#
# dovra_read_pictures(MANIFEST file THEME dir OUT_DIR dir SOURCE_VAR var FILES_VAR var)
#   SOURCE_VAR: the generated C++ file; FILES_VAR: the copied SVGs, for the
#   Qt resource (prefix /dovra/pictures, base OUT_DIR).

function(dovra_read_pictures)
  cmake_parse_arguments(ARG "" "MANIFEST;THEME;OUT_DIR;SOURCE_VAR;FILES_VAR" "" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_MANIFEST})
  get_filename_component(own_dir ${ARG_MANIFEST} DIRECTORY)
  file(STRINGS ${ARG_MANIFEST} lines)
  set(files)
  set(rows "")
  set(names)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    set(where "${ARG_MANIFEST}:${number}")
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(LENGTH fields count)
    if(count LESS 3 OR count GREATER 5)
      message(FATAL_ERROR "pictures: ${where}: name, size and source, then colour and \"disabled\" if any")
    endif()
    list(GET fields 0 name)
    list(GET fields 1 size)
    list(GET fields 2 source)
    if(NOT name MATCHES "^[a-z][a-z0-9_]*$")
      message(FATAL_ERROR "pictures: ${where}: \"${name}\" is not a picture name (a-z, 0-9, _)")
    endif()
    if(name IN_LIST names)
      message(FATAL_ERROR "pictures: ${where}: ${name} is listed twice")
    endif()
    if(size MATCHES "^([0-9]+)x([0-9]+)$")
      set(width ${CMAKE_MATCH_1})
      set(height ${CMAKE_MATCH_2})
    elseif(size MATCHES "^[0-9]+$")
      set(width ${size})
      set(height ${size})
    else()
      message(FATAL_ERROR "pictures: ${where}: size \"${size}\" is neither N nor WxH")
    endif()
    if(width EQUAL 0 OR height EQUAL 0 OR width GREATER 1024 OR height GREATER 1024)
      message(FATAL_ERROR "pictures: ${where}: size ${size} is outside 1 to 1024")
    endif()
    set(colour "FFFFFF")
    set(twin FALSE)
    foreach(index RANGE 3 4)
      if(index LESS count)
        list(GET fields ${index} extra)
        if(extra MATCHES "^#([0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f])$")
          set(colour ${CMAKE_MATCH_1})
        elseif(extra STREQUAL "disabled")
          set(twin TRUE)
        else()
          message(FATAL_ERROR "pictures: ${where}: \"${extra}\" is neither a colour #RRGGBB nor \"disabled\"")
        endif()
      endif()
    endforeach()

    if(source MATCHES "^adwaita:([A-Za-z0-9_.-]+)$")
      set(icon ${CMAKE_MATCH_1})
      file(GLOB found "${ARG_THEME}/scalable/*/${icon}.svg")
      list(LENGTH found found_count)
      if(found_count EQUAL 0)
        message(FATAL_ERROR "pictures: ${where}: ${name}: no icon ${icon} in ${ARG_THEME}/scalable "
                            "(the package adwaita-icon-theme)")
      endif()
      list(GET found 0 file)
      set(resource "adwaita/${icon}.svg")
    elseif(source MATCHES "^own:([A-Za-z0-9_.-]+\\.svg)$")
      set(file "${own_dir}/${CMAKE_MATCH_1}")
      if(NOT EXISTS "${file}")
        message(FATAL_ERROR "pictures: ${where}: ${name}: no file ${file}")
      endif()
      set(resource "own/${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "pictures: ${where}: source \"${source}\" is neither adwaita:ICON nor own:FILE.svg")
    endif()
    configure_file("${file}" "${ARG_OUT_DIR}/${resource}" COPYONLY)
    list(APPEND files "${ARG_OUT_DIR}/${resource}")
    list(APPEND names ${name})
    string(APPEND rows "    {u\"${name}\", ${width}, ${height}, \":/dovra/pictures/${resource}\", 0x${colour}u},\n")
    if(twin)
      if(${name}_disabled IN_LIST names)
        message(FATAL_ERROR "pictures: ${where}: ${name}_disabled is listed twice")
      endif()
      list(APPEND names ${name}_disabled)
      string(APPEND rows "    {u\"${name}_disabled\", ${width}, ${height}, \":/dovra/pictures/${resource}\", 0x868686u},\n")
    endif()
  endforeach()
  if(rows STREQUAL "")
    message(FATAL_ERROR "pictures: ${ARG_MANIFEST} lists no picture")
  endif()
  list(REMOVE_DUPLICATES files)

  set(generated "${ARG_OUT_DIR}/PictureManifest.cpp")
  file(CONFIGURE OUTPUT "${generated}" @ONLY CONTENT
"// Made by the build from data/pictures/pictures.txt (cmake/DovraPictures.cmake).
#include \"platform/pack/PictureManifest.h\"

namespace platform::pack {

const StoreEntrySpec kPictureManifest[] = {
@rows@};
const size_t kPictureManifestSize = sizeof(kPictureManifest) / sizeof(kPictureManifest[0]);

}  // namespace platform::pack
")
  set(${ARG_SOURCE_VAR} "${generated}" PARENT_SCOPE)
  set(${ARG_FILES_VAR} "${files}" PARENT_SCOPE)
endfunction()
