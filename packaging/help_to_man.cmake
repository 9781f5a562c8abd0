# Writes a manual page from a program's own --help, so that the page and the program cannot disagree.
#   cmake -DPROGRAM=path -DNAME=name -DSUMMARY=text -DSEE_ALSO=page,page -DVERSION=x.y.z -DOUTPUT=file -P help_to_man.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with ${status}: its manual page cannot be written.")
endif()
# roff reads a backslash as an escape and a line starting with a dot or quote as a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(TOUPPER "${NAME}" title)
set(see_also "")
string(REPLACE "," ";" see_also_pages "${SEE_ALSO}")
foreach(page ${see_also_pages})
  string(APPEND see_also ".BR ${page} (1)\n")
endforeach()
file(WRITE ${OUTPUT}
  ".TH ${title} 1 \"\" \"QuarnyBootCD ${VERSION}\" \"User Commands\"\n"
  ".SH NAME\n${NAME} \\- ${SUMMARY}\n"
  ".SH DESCRIPTION\n.nf\n${help}.fi\n"
  ".SH ENVIRONMENT\n.TP\n.B QBCD_MACHINE\n"
  "The folder of the simulated Windows machine to work on; without it, a default machine in\n"
  "$XDG_DATA_HOME/quarnybootcd/machine (or ~/.local/share/quarnybootcd/machine) is made on first use.\n"
  ".SH SEE ALSO\n${see_also}")
