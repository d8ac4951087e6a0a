// The programs of the build's tools/ folder (simulated terminal, simulated service) and the tests' own helper
// programs, as the tests run them.
//
//   std::string tool = vxtest::toolPath("vxsim_service");
//   if (tool.empty()) GTEST_SKIP() << "tools/vxsim_service is not built in this build folder";
//   vxtest::ToolProcess service({tool, "lease", "--mode", "answer"});
//   ASSERT_EQ(service.line(), "ready");
//
// The program runs with argv (no shell); its standard output comes back line by line.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vxtest {

// The build folder the running test program belongs to, "<build>/" (the programs stand in <build>/tests/),
// or "" when the program's own path cannot be read.
std::string buildFolder();

// A program of <build>/tools/, or "" when it was not built beside the tests.
std::string toolPath(const std::string& name);

// A helper program of the tests (tests/support/helpers/NAME.cpp, built as <build>/tests/helpers/NAME), or ""
// when it is missing. Every test program depends on them, so a missing one is a broken build.
std::string helperPath(const std::string& name);

// One line from a descriptor, without its '\n' ("" at the end).
std::string readLine(int fd);

// A running program; ended with SIGTERM when destroyed, unless it has been waited for.
class ToolProcess {
 public:
  explicit ToolProcess(std::vector<std::string> argv);
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  // The next line of its output ("" at the end).
  std::string line() { return fd_ >= 0 ? readLine(fd_) : std::string(); }

  // Waits up to ms for the exit, calling meanwhile (when given) between the looks; the exit code, or -1
  // when it did not end in time or ended through a signal.
  int wait(int ms = 10000, const std::function<void()>& meanwhile = {});

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool reaped_ = false;
};

}  // namespace vxtest
