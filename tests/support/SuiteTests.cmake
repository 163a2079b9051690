# Included by CTest when the tests are registered per suite (QUELLIX_TEST_PER_SUITE): one test per GoogleTest
# suite of an executable, named "<suite>.*" and run with that filter. A sanitizer build then starts one process
# per suite instead of one per test; each start costs such a build most of a CPU second.
function(quellix_add_suite_tests exe label dir env)
  if(NOT EXISTS "${exe}")
    add_test("${label}_NOT_BUILT" "${exe}")
    return()
  endif()
  execute_process(COMMAND "${exe}" --gtest_list_tests WORKING_DIRECTORY "${dir}" OUTPUT_VARIABLE listing
                  RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    # Listed again as a test, so that the failure shows in the results.
    add_test("${label}_LISTING_FAILED" "${exe}" --gtest_list_tests)
    return()
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Suite lines start in the first column and end with "." (typed and parameterised ones carry a comment).
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
      set(suite "${CMAKE_MATCH_1}")
      add_test("${suite}.*" "${exe}" "--gtest_filter=${suite}.*")
      set_tests_properties("${suite}.*" PROPERTIES LABELS "${label}" WORKING_DIRECTORY "${dir}" ENVIRONMENT "${env}")
    endif()
  endforeach()
endfunction()
