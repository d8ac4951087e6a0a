// A temporary installation with the folder table filled, reports recorded, scripted message boxes, and the
// terminal tables, registries and loaded versions emptied after each test.
#pragma once

#include "common/listViewSettings.h"
#include "platform/win/files.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/netTestSupport.h"
#include "vxc/demo/demoInstall.h"
#include "vxc/model/loadEverything.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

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

  // The project's skin as the build lays it out, in the installation's skin folder: the pages and dialogs load
  // every file they name from it, and the option grid's behavior comes from its style sheets.
  void installBuiltSkin() const {
    const std::string from = builtSkinFolder();
    ASSERT_FALSE(from.empty()) << "the build has no skin folder";
    std::vector<vxfs::DirEntry> entries;
    ASSERT_TRUE(vxfs::list(vxfs::consolePath(from), u"*", entries));
    for (const auto& e : entries) {
      std::string bytes;
      ASSERT_TRUE(vxfs::readFile(vxfs::consolePath(from + vxfs::toUtf8(e.name)), bytes));
      install.writeFile(install.folder(3) + vxfs::toUtf8(e.name), bytes);
    }
  }

  int reportsAt(const std::string& place) const {
    int n = 0;
    for (const auto& p : recorder.places()) n += p == place;
    return n;
  }
};

}  // namespace vxctest
