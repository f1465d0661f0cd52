# Writes the C++ source that puts data/texts/en.po into dvfiles
# (dvfiles::EnglishCatalogue). Run as
#   cmake -DOUTPUT=<file.cpp> -DINPUT=<en.po> -P EmbedEnglishTexts.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Made by tools/dvfiles/EmbedEnglishTexts.cmake from data/texts/en.po; not to be edited.
#include \"tools/dvfiles/Dvfiles.h\"

namespace dvfiles {
namespace {

constexpr unsigned char kFile[${size}] = {
    ${bytes}};

}  // namespace

std::string_view EnglishCatalogue() {
  return {reinterpret_cast<const char*>(kFile), sizeof kFile};
}

}  // namespace dvfiles
")
