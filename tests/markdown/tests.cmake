# The conformance tool itself: it must read every fixture file (both modes)
# and print one line per case.
if(TAVELLE_HAVE_FIXTURES)
  foreach(fixture commonmark gfm-spec gfm-ext gfm-regression site pages-mdxdocs pages-vue)
    add_test(NAME mdast_dump_${fixture}
      COMMAND mdast-dump --fixtures ${TAVELLE_FIXTURES_DIR}/mdast/${fixture}.jsonl)
    set_tests_properties(mdast_dump_${fixture} PROPERTIES PASS_REGULAR_EXPRESSION "\"name\":")
  endforeach()
endif()
