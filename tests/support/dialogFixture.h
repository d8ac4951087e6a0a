// The console's dialogs on the headless engine: a real main window with the main page (terminals mode), the
// terminals the test adds (owned by the tables), and a way to act inside a dialog's modal loop.
#pragma once

#include "common/consoleMessages.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/win/msgwin.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/terminalFixture.h"
#include "tests/support/testDriver.h"
#include "vxc/demo/demoInstall.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/shell/mainPage.h"

#include <functional>
#include <string>

namespace vxctest {

class dialogFixture : public terminalFixture {
 protected:
  HWND mainHwnd = nullptr;
  HWND savedMain = nullptr;
  consoleState savedState;
  int scriptsRun = 0;

  static vxwin::LRESULT mainProc(HWND h, vxwin::UINT m, vxwin::WPARAM w, vxwin::LPARAM l) {
    bool handled = false;
    const intptr_t r = HTMLayoutProcND(h, m, w, l, &handled);
    return handled ? r : vxwin::defWindowProc(h, m, w, l);
  }

  void SetUp() override {
    terminalFixture::SetUp();
    savedState = console();
    console() = consoleState{};
    mainHwnd = vxtest::ownClassWindow(u"DialogTestMain", {0, 0, 1200, 950}, mainProc, vxwin::WS_OVERLAPPEDWINDOW);
    ASSERT_NE(mainHwnd, nullptr);
    savedMain = vxapp::mainWindow();
    vxapp::setMainWindow(mainHwnd);
    // The grids of the dialogs get their behaviors from the skin's style sheets.
    installBuiltSkin();
  }
  void TearDown() override {
    vxwin::destroyWindow(mainHwnd);
    vxapp::setMainWindow(savedMain);
    console() = savedState;
    terminalFixture::TearDown();
  }

  // A terminal in the tables (they own it), with its folder written.
  ::terminal* addTerminal(const char* mac, const char* host = "", std::uint32_t ip = 0, const char16_t* comment = u"") {
    auto* t = new ::terminal(nettest::macOf(mac), ip, host, comment);
    EXPECT_TRUE(uiTerminals::add(t));
    return t;
  }
  // The main page in terminals mode; its first listed terminal becomes current.
  void showMainPage() {
    loadMainDocument();
    buildMainPage();
  }

  // Runs `open` (which opens a modal dialog of the class); `script` runs inside the dialog's loop with a driver
  // on the dialog. A dialog the script leaves open is destroyed, so that the loop always ends.
  template <typename R>
  R inDialog(const char16_t* className, const std::function<void(htmlayout::test::Driver&)>& script,
             const std::function<R()>& open) {
    const std::u16string cls(className);
    vxwin::postTask(mainHwnd, [this, cls, script] {
      HWND dialog = vxwin::findWindow(cls);
      if (!dialog) {
        ADD_FAILURE() << "no dialog of the class is open";
        return;
      }
      ++scriptsRun;
      htmlayout::test::Driver ui(dialog);
      script(ui);
      if (vxwin::isWindow(dialog)) {
        vxwin::enableWindow(mainHwnd, true);
        vxwin::destroyWindow(dialog);
      }
    });
    return open();
  }
};

}  // namespace vxctest
