# Writes the C++ source that puts data/texts/builtin-start.txt into the
# program (dovra::texts::BuiltInStartTextFile). Run as
#   cmake -DOUTPUT=<file.cpp> -DINPUT=<builtin-start.txt> -P EmbedStartTexts.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Made by data/EmbedStartTexts.cmake from data/texts/builtin-start.txt; not to be edited.
#include \"data/StartTexts.h\"

namespace dovra::texts {
namespace {

constexpr unsigned char kFile[${size}] = {
    ${bytes}};

}  // namespace

std::string_view BuiltInStartTextFile() {
  return {reinterpret_cast<const char*>(kFile), sizeof kFile};
}

}  // namespace dovra::texts
")
