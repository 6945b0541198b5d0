# Brings one translation file in line with the strings the sources mark for
# translation, or, with CHECK_COPY, says whether it already is: the file is
# copied there, the copy updated and compared with the file.
#
#   cmake -DLUPDATE=<lupdate> -DSOURCE_DIR=<src> -DTS_FILE=<file.ts>
#         [-DKEEP_OBSOLETE=ON] [-DCHECK_COPY=<file.ts>] -P lupdate.cmake
#
# No source locations: a file that only changes when a string does is one
# the check can hold the sources to without noise from moved lines.
foreach(required LUPDATE SOURCE_DIR TS_FILE)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "lupdate.cmake: ${required} is not set")
  endif()
endforeach()

set(options -silent -locations none -source-language en -extensions cpp,h)
# The template holds exactly what the sources hold; a language keeps the
# strings that left the sources as "vanished", so their translator still sees
# what the old wording was.
if(NOT KEEP_OBSOLETE)
  list(APPEND options -no-obsolete)
endif()

set(target ${TS_FILE})
if(DEFINED CHECK_COPY)
  configure_file(${TS_FILE} ${CHECK_COPY} COPYONLY)
  set(target ${CHECK_COPY})
endif()

execute_process(COMMAND ${LUPDATE} ${options} ${SOURCE_DIR} -ts ${target}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed on ${target}")
endif()

if(DEFINED CHECK_COPY)
  file(READ ${TS_FILE} committed)
  file(READ ${CHECK_COPY} current)
  if(NOT committed STREQUAL current)
    execute_process(COMMAND diff -u ${TS_FILE} ${CHECK_COPY})
    message(FATAL_ERROR "${TS_FILE} does not match the strings in the sources; "
                        "update it with `cmake --build <build> --target vandril_update_translations` and commit it")
  endif()
endif()
