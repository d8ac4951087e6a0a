// Shared pieces of the terminal-store and network-settings tests: a fresh installation with the
// folder table filled, recorded reports, and small helpers for facts files and MACs.
#pragma once

#include "common/MAC.h"
#include "common/fileio.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nettest {

inline MAC macOf(const char* text) {
  MAC mac;
  EXPECT_TRUE(mac.parse(text, 0)) << text;
  return mac;
}

class InstallTest : public ::testing::Test {
 protected:
  vxtest::TempInstall install;
  ReportRecorder recorder;

  void SetUp() override {
    fileio::resetForTests();
    ASSERT_TRUE(fileio::init());
  }
  void TearDown() override { fileio::resetForTests(); }

  std::string dhcp() const { return install.folder(13); }
  std::string terminal(const char* dotted) const { return install.folder(12) + dotted + "/"; }
  std::string terminalLogText() const { return install.readFile(install.folder(10) + "vxc_terminal.log"); }

  // Report places ("source:line") and log lines that contain a text.
  bool reported(const std::string& place) const {
    for (const auto& p : recorder.places())
      if (p == place) return true;
    return false;
  }
  int linesWith(const std::string& text) const {
    int n = 0;
    for (const auto& line : recorder.lines()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
};

}  // namespace nettest
