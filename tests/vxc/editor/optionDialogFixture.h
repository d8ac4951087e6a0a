// The console's modal dialogs on the headless engine: a real main window the dialogs are owned by, the
// project's skin in the installation (the option grid's behavior comes from it), both version plug-ins in the
// global list, and a way to act inside a dialog's modal loop: each step runs as a task of the main window,
// finds the dialog by its class and drives it.
#pragma once

#include "common/CLSI.h"
#include "common/consoleMessages.h"
#include "common/specLoad.h"
#include "common/versionController.h"
#include "platform/win/files.h"
#include "platform/win/msgwin.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/pluginFiles.h"
#include "tests/support/terminalFixture.h"
#include "tests/support/testDriver.h"
#include "vxc/demo/demoInstall.h"
#include "vxc/model/specHost.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/dialogWindow.h"

#include <functional>
#include <string>
#include <vector>

namespace vxctest {

class optionDialogFixture : public terminalFixture {
 protected:
  HWND mainWindow = nullptr;
  HWND savedMain = nullptr;
  const specPlugin* v6 = nullptr;
  const specPlugin* v7 = nullptr;

  void SetUp() override {
    terminalFixture::SetUp();
    mainWindow = vxtest::ownClassWindow(u"VxTestMainWindow", {100, 100, 1600, 900}, vxwin::defWindowProc,
                                        vxwin::WS_OVERLAPPEDWINDOW, u"main");
    ASSERT_NE(mainWindow, nullptr);
    savedMain = vxapp::mainWindow();
    vxapp::setMainWindow(mainWindow);
    installBuiltSkin();
    VX_REQUIRE_PLUGIN("6.2.79");
    VX_REQUIRE_PLUGIN("7.1.15");
    const std::string versions = install.folder(6) + "versions/";
    for (const char* name : {"6.2.79", "7.1.15"}) {
      install.writeFile(versions + name + "/version", std::string(name) + "\n");
      install.writeFile(versions + name + "/varnex.pxe", "pxe");
      install.writeFile(versions + name + "/packages", "list");
    }
    installedVersions.reset();
    installedVersions.scan(vxtest::TempInstall::console(versions).c_str());
    specLibraries.setHost(specPageHost());
    specLibraries.loadLibrary(vxtest::TempInstall::console(vxtest::pluginFolder("6.2.79")).c_str());
    specLibraries.loadLibrary(vxtest::TempInstall::console(vxtest::pluginFolder("7.1.15")).c_str());
    v6 = findSpecPlugin("6.2.79");
    v7 = findSpecPlugin("7.1.15");
    ASSERT_NE(v6, nullptr);
    ASSERT_NE(v7, nullptr);
    currentTerminal = nullptr;
  }
  void TearDown() override {
    vxwin::pumpMessages();
    vxapp::setMainWindow(savedMain);
    vxwin::destroyWindow(mainWindow);
    currentTerminal = nullptr;
    uiTerminals::reset();
    templateRegistry.clear();
    connectionRegistry.clear();
    allTemplate.clear();
    terminalFixture::TearDown();
  }

  // Queues steps that run, in order, inside the next modal loop: each gets a driver on the newest window of
  // the class (none: the driver's window is null). A step that opens a nested dialog queues what acts there.
  using step = std::function<void(htmlayout::test::Driver&)>;
  // A step that leaves the dialog open (a failed assertion, most often) has it closed, so the test goes on;
  // `mayStayOpen` is for steps that queue what acts next in the same dialog.
  void inDialog(const char16_t* windowClass, step s, bool mayStayOpen = false) {
    const std::u16string cls = windowClass;
    vxwin::postTask(mainWindow, [cls, s, mayStayOpen] {
      const std::vector<HWND> windows = vxwin::findWindows(cls);
      htmlayout::test::Driver ui(windows.empty() ? nullptr : windows.back());
      s(ui);
      if (!mayStayOpen && ui.window() && vxwin::isWindow(ui.window())) {
        ADD_FAILURE() << "the step left the dialog open";
        win_closeDialog(ui.window());
      }
    });
  }
  static bool isOpen(const char16_t* windowClass) { return !vxwin::findWindows(windowClass).empty(); }
  static std::string utf8(const std::u16string& s) { return vxfs::toUtf8(s); }
};

}  // namespace vxctest
