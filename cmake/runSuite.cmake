# One ctest entry of a test program (cmake/testSuites.cmake): runs PROGRAM --gtest_filter=SUITE.* and fails
# when the program fails, and also when it ended before its tests did, whatever its exit status (a test that
# leads the code under test to exit the process with 0 would otherwise pass and skip the suite's other tests).
# GoogleTest writes the file named by TEST_PREMATURE_EXIT_FILE when its tests start and removes it when they
# are done. Set with -D: vx_program, vx_suite, vx_marker (the file, one per entry).
file(REMOVE "${vx_marker}")
set(ENV{TEST_PREMATURE_EXIT_FILE} "${vx_marker}")
execute_process(COMMAND "${vx_program}" "--gtest_filter=${vx_suite}.*" RESULT_VARIABLE vx_result)
if(EXISTS "${vx_marker}")
  file(REMOVE "${vx_marker}")
  message(FATAL_ERROR "${vx_suite}: the test program ended before its tests were done (exit status ${vx_result})")
endif()
if(NOT vx_result EQUAL 0)
  message(FATAL_ERROR "${vx_suite}: the test program failed (exit status ${vx_result})")
endif()
