# Read by ctest (a test program's include file, written by vx_test): one ctest entry per test suite of the
# program, NAME.SUITE running `PROGRAM --gtest_filter=SUITE.*`, labelled unit, the longest suites started first:
# those named below by their wall time under the sanitizers (seconds, a run of the test script on eight
# processors), then the others by their count of tests. A fresh build folder has no timings of its own for ctest
# to go by, and a long suite started late is the stage's tail. A suite's tests share one process: starting a test program under the sanitizers costs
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
set(vx_long_suites
  test_console.writerTest 100 test_console.wizardConfigTest 34 test_view.MirrorServerTest 32 test_console.vxrcTest 30
  test_console.wizardTest 24 test_common.vChannelTest 20 test_console.terminalCommands 20 test_console.editorTest 19
  test_console.dhcpPaneTest 17 test_common.dhcpProbeTest 17 test_console.consoleEnding 17
  test_console.dhcpEditorTest 16 test_common.GermanLocale 16 test_common.serversLogTest 16)
set(vx_suite "")
set(vx_count 0)
macro(vx_add_suite)
  if(vx_suite)
    set(vx_cost ${vx_count})
    list(FIND vx_long_suites "${vx_name}.${vx_suite}" vx_at)
    if(vx_at GREATER_EQUAL 0)
      math(EXPR vx_at "${vx_at} + 1")
      list(GET vx_long_suites ${vx_at} vx_seconds)
      math(EXPR vx_cost "100000 + ${vx_seconds}")
    endif()
    string(REPLACE "/" "_" vx_marker "${vx_dir}/${vx_name}.${vx_suite}.running")
    add_test("${vx_name}.${vx_suite}" "${vx_cmake}" "-Dvx_program=${vx_program}" "-Dvx_suite=${vx_suite}"
             "-Dvx_marker=${vx_marker}" -P "${vx_runner}")
    set_tests_properties(
      "${vx_name}.${vx_suite}"
      PROPERTIES LABELS unit WORKING_DIRECTORY "${vx_dir}" COST ${vx_cost} SKIP_REGULAR_EXPRESSION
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
