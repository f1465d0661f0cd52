# Writes the C++ source that builds one file's bytes into a program, behind
# a function that returns them. Run as
#   cmake -DOUTPUT=<file.cpp> -DINPUT=<file> -DHEADER=<include path>
#         -DNAMESPACE=<namespace> -DFUNCTION=<name> -DMADE_FROM=<what it says it was made from>
#         -P EmbedFile.cmake
cmake_minimum_required(VERSION 3.25)

foreach(required OUTPUT INPUT HEADER NAMESPACE FUNCTION MADE_FROM)
  if(NOT ${required})
    message(FATAL_ERROR "EmbedFile.cmake: ${required} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Made by cmake/EmbedFile.cmake from ${MADE_FROM}; not to be edited.
#include \"${HEADER}\"

namespace ${NAMESPACE} {
namespace {

constexpr unsigned char kFile[${size}] = {
    ${bytes}};

}  // namespace

std::string_view ${FUNCTION}() {
  return {reinterpret_cast<const char*>(kFile), sizeof kFile};
}

}  // namespace ${NAMESPACE}
")
