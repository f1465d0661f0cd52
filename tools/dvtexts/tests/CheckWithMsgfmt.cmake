# gettext's own check accepts every shipped catalogue, without a warning, so
# that translators' tools read them. Run as
#   cmake -DMSGFMT=<msgfmt> -DDIR=<data/texts> -P CheckWithMsgfmt.cmake
cmake_minimum_required(VERSION 3.25)
set(faults 0)
foreach(catalogue IN ITEMS fr en de nl it hu pl cs es pt ro qt/pt qt/ro)
  execute_process(COMMAND ${MSGFMT} --check -o /dev/null ${DIR}/${catalogue}.po RESULT_VARIABLE code
                  ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT err STREQUAL "")
    message(NOTICE "${catalogue}.po: msgfmt --check exit ${code}\n${err}")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "msgfmt refused ${faults} catalogue(s)")
endif()
