// A temporary installation with a report recorder and paths into it, for the tests of the small file helpers
// (folder deletion, neighbour-table look-ups, number and line files, enumerators, the mapped file, the byte
// writer). One class per suite, shared by the test files of that suite.
#pragma once

#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"

#include <string>

namespace vxtest {

class misc3Test : public TempInstallTest {
 protected:
  std::string native(const std::string& name) const { return install.root() + name; }
  std::u16string path(const std::string& name) const { return TempInstall::console(native(name)); }
  ReportRecorder rec;
};

class foundationFilesTest : public TempInstallTest {
 protected:
  std::string native(const char* name) const { return install.root() + name; }
  std::u16string path(const char* name) const { return TempInstall::console(native(name)); }
  ReportRecorder rec;
};

}  // namespace vxtest
