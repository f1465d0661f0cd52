# Writes the C++ source that puts the start's messages of the catalogues
# into the program (dovra::texts::BuiltInStartMessages): from each
# data/texts/<file>.po the msgstr of msgctxt "1000|lb_msg1|<tag>" for each
# tag given, a text on one line. Run as
#   cmake -DOUTPUT=<file.cpp> -DFOLDER=<data/texts> "-DFILES=fr;en;..." "-DTAGS=100083;..." -P EmbedStartMessages.cmake
cmake_minimum_required(VERSION 3.25)

set(arrays "")
set(entries "")
set(n 0)
foreach(file IN LISTS FILES)
  file(READ "${FOLDER}/${file}.po" text)
  foreach(tag IN LISTS TAGS)
    string(FIND "${text}" "\nmsgctxt \"1000|lb_msg1|${tag}\"\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${FOLDER}/${file}.po: no entry 1000|lb_msg1|${tag}")
    endif()
    string(SUBSTRING "${text}" ${at} -1 block)
    string(FIND "${block}" "\nmsgstr \"" from)
    math(EXPR from "${from} + 9")
    string(SUBSTRING "${block}" ${from} -1 block)
    string(FIND "${block}" "\"\n" end)
    string(SUBSTRING "${block}" 0 ${end} message)
    string(HEX "${message}" hex)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
    string(APPEND arrays "constexpr unsigned char k${n}[${size}] = {\n    ${bytes}};\n")
    string(APPEND entries
           "      {\"${file}\", \"${tag}\", {reinterpret_cast<const char*>(k${n}), sizeof k${n}}},\n")
    math(EXPR n "${n} + 1")
  endforeach()
endforeach()

file(WRITE "${OUTPUT}" "// Made by data/EmbedStartMessages.cmake from data/texts/*.po; not to be edited.
#include \"data/StartTexts.h\"

namespace dovra::texts {
namespace {

${arrays}
}  // namespace

const std::vector<TBuiltInMessage>& BuiltInStartMessages() {
  static const std::vector<TBuiltInMessage> messages = {
${entries}  };
  return messages;
}

}  // namespace dovra::texts
")
