# Runs js-parse and checks its exit status and output:
#   cmake -DJS_PARSE=... -DARGS="..." -DEXPECT_STATUS=0|1 -DEXPECT_OUTPUT=regex -P js_parse_check.cmake
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${JS_PARSE} ${args} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL EXPECT_STATUS)
  message(FATAL_ERROR "js-parse exited with ${status}, expected ${EXPECT_STATUS}\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECT_OUTPUT}")
  message(FATAL_ERROR "js-parse output does not match '${EXPECT_OUTPUT}':\n${out}${err}")
endif()
