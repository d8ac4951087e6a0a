# Read by ctest (a test program's include file, written by vx_test): the ctest entries of the program, labelled
# unit. A long suite is an entry of its own, NAME.SUITE running `PROGRAM --gtest_filter=SUITE.*`; the short suites
# that follow one another in the program are entries of several suites, NAME.SUITE1,SUITE2,... with the filter
# SUITE1.*:SUITE2.*:..., up to thirty tests or eight suites an entry. The longest suites start first: those named below by
# their wall time under the sanitizers (seconds, a run of the test script on eight processors), then the others
# by their count of tests. A fresh build folder has no timings of its own for ctest to go by, and a long suite
# started late is the stage's tail. An entry's tests share one process: starting a test program under the
# sanitizers and its leak check at the end cost some half a second of processor time, which one entry per suite
# paid two hundred times and one per test a thousand times.
# Each entry runs through cmake/runSuite.sh, which also fails a program that ends before its tests do.
# Set by the include file: vx_program (the program's path), vx_name, vx_dir (the working folder), vx_runner
# (cmake/runSuite.sh).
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
# An entry of short suites closes once it holds this many tests or suites.
set(vx_batch_tests 30)
set(vx_batch_suites 8)
set(vx_entries 0)
set(vx_suite "")
set(vx_count 0)
set(vx_batch "")
set(vx_batch_count 0)
# vx_add_entry(SUITES COST): one entry running the suites SUITES (a list)
macro(vx_add_entry vx_entry_suites vx_entry_cost)
  string(REPLACE ";" "," vx_entry "${vx_entry_suites}")
  string(REPLACE ";" ".*:" vx_filter "${vx_entry_suites}.*")
  math(EXPR vx_entries "${vx_entries} + 1")
  set(vx_marker "${vx_dir}/${vx_name}.entry${vx_entries}.running")
  add_test("${vx_name}.${vx_entry}" sh "${vx_runner}" "${vx_program}" "${vx_filter}" "${vx_marker}"
           "${vx_name}.${vx_entry}")
  set_tests_properties(
    "${vx_name}.${vx_entry}"
    PROPERTIES LABELS unit WORKING_DIRECTORY "${vx_dir}" COST ${vx_entry_cost} SKIP_REGULAR_EXPRESSION
               "\\[  SKIPPED \\] [0-9]+ test.*\\[  PASSED  \\] 0 tests")
endmacro()
macro(vx_close_batch)
  if(vx_batch)
    vx_add_entry("${vx_batch}" ${vx_batch_count})
    set(vx_batch "")
    set(vx_batch_count 0)
  endif()
endmacro()
macro(vx_add_suite)
  if(vx_suite)
    list(FIND vx_long_suites "${vx_name}.${vx_suite}" vx_at)
    if(vx_at GREATER_EQUAL 0)
      math(EXPR vx_at "${vx_at} + 1")
      list(GET vx_long_suites ${vx_at} vx_seconds)
      math(EXPR vx_cost "100000 + ${vx_seconds}")
      vx_add_entry("${vx_suite}" ${vx_cost})
    else()
      list(APPEND vx_batch "${vx_suite}")
      math(EXPR vx_batch_count "${vx_batch_count} + ${vx_count}")
      list(LENGTH vx_batch vx_batch_length)
      if(vx_batch_count GREATER_EQUAL vx_batch_tests OR vx_batch_length GREATER_EQUAL vx_batch_suites)
        vx_close_batch()
      endif()
    endif()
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
vx_close_batch()
