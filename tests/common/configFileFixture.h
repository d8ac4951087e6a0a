// A temporary installation with short open retries and the file faults cleared after each test, for the
// tests of the ".broken" rule of the configuration reader and of the configuration writer.
#pragma once

#include "common/textConfigFile.h"
#include "platform/win/files.h"
#include "tests/support/tempInstall.h"

#include <string>

namespace vxtest {

class brokenConfigRule : public TempInstallTest {
 protected:
  void SetUp() override { textConfigFile::setOpenRetry(3, 1); }
  void TearDown() override {
    textConfigFile::setOpenRetry(20, 50);
    vxfs::clearFaults();
  }
  std::string file(const char* name) const { return install.root() + name; }
  std::u16string path(const char* name) const { return TempInstall::console(file(name)); }
};

}  // namespace vxtest
