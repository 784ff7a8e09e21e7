# Fills a man page template: @HELP@ becomes the program's own --help, as preformatted text, so the
# page lists every command and option the program does. Run at build time:
#   cmake -DPROGRAM=bin/labelctl -DTEMPLATE=labelctl.1 -DOUTPUT=out/labelctl.1 -DPROJECT_VERSION=0.1 -P manpage.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE HELP RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR HELP STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()
# roff: a backslash is written \e; a line may not start with a control character ('.' or ').
string(REPLACE "\\" "\\e" HELP "${HELP}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" HELP "${HELP}")
string(REGEX REPLACE "\n$" "" HELP "${HELP}")
set(HELP ".nf\n${HELP}\n.fi")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
