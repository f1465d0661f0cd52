# Writes the C++ source that puts the Qt catalogues into the program
# (dovra::texts::BuiltInQtCatalogue). Run as
#   cmake -DOUTPUT=<file.cpp> -DFOLDER=<data/texts/qt> -DLANGUAGES="pt;ro" -P EmbedQtCatalogues.cmake
cmake_minimum_required(VERSION 3.25)

set(arrays "")
set(cases "")
foreach(language IN LISTS LANGUAGES)
  file(READ "${FOLDER}/${language}.po" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "constexpr unsigned char k_${language}[${size}] = {\n    ${bytes}};\n")
  string(APPEND cases "  if (file == \"${language}\") return {reinterpret_cast<const char*>(k_${language}), sizeof k_${language}};\n")
endforeach()

set(text "// Made by data/EmbedQtCatalogues.cmake from data/texts/qt; not to be edited.
#include \"data/QtCatalogues.h\"

namespace dovra::texts {
namespace {

${arrays}
}  // namespace

std::string_view BuiltInQtCatalogue(std::string_view file) {
${cases}  return {};
}

}  // namespace dovra::texts
")
file(WRITE "${OUTPUT}" "${text}")
