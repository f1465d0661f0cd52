# Writes the C++ source that puts the release notes of the help catalogues
# into the program (dovra::texts::BuiltInReleaseNotes): from each
# data/help/<file>.po the entry msgctxt "notes" up to the next empty line.
# Run as
#   cmake -DOUTPUT=<file.cpp> -DFOLDER=<data/help> "-DFILES=fr;en;..." -P EmbedReleaseNotes.cmake
cmake_minimum_required(VERSION 3.25)

set(arrays "")
set(entries "")
foreach(file IN LISTS FILES)
  file(READ "${FOLDER}/${file}.po" text)
  string(FIND "${text}" "\nmsgctxt \"notes\"\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${FOLDER}/${file}.po: no entry msgctxt \"notes\" (the release notes)")
  endif()
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${text}" ${at} -1 block)
  string(FIND "${block}" "\n\n" end)
  if(NOT end EQUAL -1)
    string(SUBSTRING "${block}" 0 ${end} block)
  endif()
  string(HEX "${block}" hex)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "constexpr unsigned char k_${file}[${size}] = {\n    ${bytes}};\n")
  string(APPEND entries "      {\"${file}\", {reinterpret_cast<const char*>(k_${file}), sizeof k_${file}}},\n")
endforeach()

file(WRITE "${OUTPUT}" "// Made by data/EmbedReleaseNotes.cmake from data/help/*.po; not to be edited.
#include \"data/ReleaseNotes.h\"

namespace dovra::texts {
namespace {

${arrays}
}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>>& BuiltInReleaseNotes() {
  static const std::vector<std::pair<std::string_view, std::string_view>> notes = {
${entries}  };
  return notes;
}

}  // namespace dovra::texts
")
