#!/bin/sh
# One ctest entry of a test program (cmake/testSuites.cmake): runs PROGRAM --gtest_filter=FILTER and fails when the
# program fails, and also when it ended before its tests did, whatever its exit status (a test that leads the code
# under test to exit the process with 0 would otherwise pass and skip the entry's other tests). GoogleTest writes
# the file named by TEST_PREMATURE_EXIT_FILE when its tests start and removes it when they are done.
# runSuite.sh PROGRAM FILTER MARKER NAME: MARKER is the entry's own file, NAME what the messages call the entry.
# A shell rather than cmake -P: the entry's runner starts some two hundred times a run.
program=$1 filter=$2 marker=$3 name=$4
rm -f "$marker"
TEST_PREMATURE_EXIT_FILE=$marker "$program" "--gtest_filter=$filter"
result=$?
if [ -e "$marker" ]; then
  rm -f "$marker"
  echo "$name: the test program ended before its tests were done (exit status $result)" >&2
  exit 1
fi
if [ "$result" -ne 0 ]; then
  echo "$name: the test program failed (exit status $result)" >&2
  exit 1
fi
