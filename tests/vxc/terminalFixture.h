// A temporary installation with the folder table filled, reports recorded, scripted message boxes, and the
// terminal tables, registries and loaded versions emptied after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/ui_list_settings.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/netTestSupport.h"
#include "vxc/loadEverything.h"

namespace vxctest {

class terminalFixture : public nettest::InstallTest {
 protected:
  vxwin::ScriptedMessageBoxes boxes;
  ui_list_settings savedSettings;

  void SetUp() override {
    nettest::InstallTest::SetUp();
    unloadEverything();
    savedSettings = uiListSettings;
    uiListSettings = ui_list_settings(1, 1);
  }
  void TearDown() override {
    unloadEverything();
    uiListSettings = savedSettings;
    nettest::InstallTest::TearDown();
  }

  int reportsAt(const std::string& place) const {
    int n = 0;
    for (const auto& p : recorder.places()) n += p == place;
    return n;
  }
};

}  // namespace vxctest
