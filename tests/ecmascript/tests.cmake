# The js-parse command-line tool: printing, syntax errors and goals.
set(_js_parse_fixtures ${CMAKE_CURRENT_LIST_DIR}/fixtures)
add_test(NAME js_parse.prints_module
  COMMAND ${CMAKE_COMMAND} -DJS_PARSE=$<TARGET_FILE:js-parse>
    "-DARGS=--goal module --print ${_js_parse_fixtures}/ok.mjs" -DEXPECT_STATUS=0
    "-DEXPECT_OUTPUT=^export const a = <b c=\"d\">{e}</b>;\n$"
    -P ${CMAKE_CURRENT_LIST_DIR}/js_parse_check.cmake)
add_test(NAME js_parse.reports_line_and_column
  COMMAND ${CMAKE_COMMAND} -DJS_PARSE=$<TARGET_FILE:js-parse>
    "-DARGS=--goal script ${_js_parse_fixtures}/bad.js" -DEXPECT_STATUS=1
    "-DEXPECT_OUTPUT=bad.js:2:11: Expected ',' or '\\)', found ';'"
    -P ${CMAKE_CURRENT_LIST_DIR}/js_parse_check.cmake)
add_test(NAME js_parse.expression_goal
  COMMAND ${CMAKE_COMMAND} -DJS_PARSE=$<TARGET_FILE:js-parse>
    "-DARGS=--goal expression --print ${_js_parse_fixtures}/expression.txt" -DEXPECT_STATUS=0
    "-DEXPECT_OUTPUT=^{\n    x\n}\n$"
    -P ${CMAKE_CURRENT_LIST_DIR}/js_parse_check.cmake)
