// A test program whose first test ends the process with status 0, as code under test that gives up on the
// process would: the suite's ctest entry must fail it (cmake/runSuite.cmake), not count it as passed.
#include <cstdlib>
#include <gtest/gtest.h>

TEST(earlyExit, endsTheProcess) { std::exit(0); }

TEST(earlyExit, neverRuns) { SUCCEED(); }
