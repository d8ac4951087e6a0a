# Read by ctest (a test program's include file, written by vx_test): one ctest entry per test suite of the
# program, NAME.SUITE running `PROGRAM --gtest_filter=SUITE.*`, labelled unit, the suites with more tests
# started first. A suite's tests share one process: starting a test program under the sanitizers costs
# some hundreds of milliseconds of processor time, which one entry per test paid a thousand times.
# Each entry runs through cmake/runSuite.cmake, which also fails a program that ends before its tests do.
# Set by the include file: vx_program (the program's path), vx_name, vx_dir (the working folder), vx_runner
# (cmake/runSuite.cmake), vx_cmake (the cmake program).
if(NOT EXISTS "${vx_program}")
  # Not built: one entry that fails and says so.
  add_test("${vx_name}" "${vx_program}")
  set_tests_properties("${vx_name}" PROPERTIES LABELS unit)
  return()
endif()
execute_process(
  COMMAND "${vx_program}" --gtest_list_tests
  WORKING_DIRECTORY "${vx_dir}"
  OUTPUT_VARIABLE vx_listing
  ERROR_VARIABLE vx_listing_error
  RESULT_VARIABLE vx_listed
  TIMEOUT 120)
if(NOT vx_listed EQUAL 0)
  # A program that cannot list its tests fails as one entry, with the reason in its output.
  add_test("${vx_name}" "${vx_program}" --gtest_list_tests)
  set_tests_properties("${vx_name}" PROPERTIES LABELS unit WORKING_DIRECTORY "${vx_dir}")
  return()
endif()
string(REPLACE ";" "," vx_listing "${vx_listing}")
string(REPLACE "\n" ";" vx_lines "${vx_listing}")
set(vx_suite "")
set(vx_count 0)
macro(vx_add_suite)
  if(vx_suite)
    string(REPLACE "/" "_" vx_marker "${vx_dir}/${vx_name}.${vx_suite}.running")
    add_test("${vx_name}.${vx_suite}" "${vx_cmake}" "-Dvx_program=${vx_program}" "-Dvx_suite=${vx_suite}"
             "-Dvx_marker=${vx_marker}" -P "${vx_runner}")
    set_tests_properties(
      "${vx_name}.${vx_suite}"
      PROPERTIES LABELS unit WORKING_DIRECTORY "${vx_dir}" COST ${vx_count} SKIP_REGULAR_EXPRESSION
                 "\\[  SKIPPED \\] [0-9]+ test.*\\[  PASSED  \\] 0 tests")
  endif()
endmacro()
foreach(vx_line IN LISTS vx_lines)
  if(vx_line MATCHES "^([A-Za-z_0-9/]+)\\.( |$)")
    vx_add_suite()
    set(vx_suite "${CMAKE_MATCH_1}")
    set(vx_count 0)
  elseif(vx_line MATCHES "^  [A-Za-z_0-9/]")
    math(EXPR vx_count "${vx_count} + 1")
  endif()
endforeach()
vx_add_suite()
