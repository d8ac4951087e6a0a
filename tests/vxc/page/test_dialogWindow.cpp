// The dialog plumbing: a quit that ends a dialog's loop, and a dialog opened from a dialog.
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/serversLog.h"
#include "common/terminalID.h"
#include "common/vxc_protocol.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/view/mirror.h"
#include "platform/win/mailslot.h"
#include "platform/win/registry.h"
#include "platform/win/utf.h"
#include "tests/support/linksTestSupport.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/shell/consoleEnding.h"
#include "vxc/terminals/logRouting.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vxtest::TempInstall;

// A quit that ends a dialog's loop is posted again, so that the main loop ends too and a console whose log
// pipe server died does not run on behind an open dialog.
TEST(dialogPlumbing, aQuitEndingADialogAlsoEndsTheMainLoop) {
  ASSERT_TRUE(win_registerClass(vxwin::defWindowProc, u"PlumbingTestDialog"));
  ASSERT_TRUE(win_registerClass(vxwin::defWindowProc, u"PlumbingTestDialog"));  // again: still fine
  vxwin::CreateParams p;
  p.className = u"PlumbingTestDialog";
  HWND dialog = vxwin::createWindow(p);
  ASSERT_NE(dialog, nullptr);
  vxwin::postQuitMessage(0);
  win_modalLoop(&dialog);
  int code = -1;
  EXPECT_TRUE(vxwin::quitPending(&code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(vxwin::runMessageLoop(), 0);
  win_closeDialog(dialog);
  EXPECT_FALSE(vxwin::isWindow(dialog));
  vxwin::unregisterClass(u"PlumbingTestDialog");
}

// A dialog opened from a dialog holds the input against both windows behind it, and its close gives it back
// only to the dialog that opened it: the main window stays disabled until that one closes too.
namespace nested {
HWND outer = nullptr, inner = nullptr;
std::vector<std::string> seen;
void note(const char* when) {
  seen.push_back(std::string(when) + ": main " + (vxwin::acceptsInput(vxapp::mainWindow()) ? "on" : "off") +
                 ", outer " + (vxwin::acceptsInput(outer) ? "on" : "off"));
}
vxwin::LRESULT proc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  if (msg == vxwin::WM_APP + 1 && hwnd == outer) {
    inner = vxtest::ownClassWindow(u"NestedTestDialog", {}, proc, vxwin::WS_POPUP);
    vxwin::postMessage(inner, vxwin::WM_APP + 2, 0, 0);
    win_modalLoop(&inner);
    note("inner gone");
    win_closeDialog(outer);
    return 0;
  }
  if (msg == vxwin::WM_APP + 2 && hwnd == inner) {
    note("inner open");
    win_closeDialog(inner);
    return 0;
  }
  return vxwin::defWindowProc(hwnd, msg, wParam, lParam);
}
}  // namespace nested

TEST(dialogPlumbing, aDialogOpenedFromADialogHoldsTheInputAgainstBoth) {
  HWND main = vxtest::ownClassWindow(u"NestedTestMain", {0, 0, 800, 600});
  ASSERT_NE(main, nullptr);
  vxwin::showWindow(main, vxwin::SW_SHOW);
  vxapp::setMainWindow(main);
  nested::seen.clear();
  nested::outer = vxtest::ownClassWindow(u"NestedTestDialog", {}, nested::proc, vxwin::WS_POPUP);
  HWND outer = nested::outer;
  vxwin::postMessage(outer, vxwin::WM_APP + 1, 0, 0);
  win_modalLoop(&nested::outer);
  EXPECT_EQ(nested::seen,
            (std::vector<std::string>{"inner open: main off, outer off", "inner gone: main off, outer on"}));
  EXPECT_FALSE(vxwin::isWindow(outer));
  EXPECT_TRUE(vxwin::acceptsInput(main));
  vxapp::setMainWindow(nullptr);
  vxwin::destroyWindow(main);
  vxwin::unregisterClass(u"NestedTestDialog");
  vxwin::unregisterClass(u"NestedTestMain");
}

// A dialog closed a second time (its button, then a late Esc that runs the same close) while another dialog's loop
// holds the main window: the main window stays disabled, so no close of it can be taken in the middle of that dialog.
namespace twice {
HWND wizard = nullptr, other = nullptr;
bool mainOnAfter = true;
vxwin::LRESULT proc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  if (msg == vxwin::WM_APP + 1 && hwnd == wizard) {
    win_closeDialog(other);  // closed already: the window is gone
    win_closeDialog(nullptr);
    mainOnAfter = vxwin::acceptsInput(vxapp::mainWindow());
    win_closeDialog(wizard);
    return 0;
  }
  return vxwin::defWindowProc(hwnd, msg, wParam, lParam);
}
}  // namespace twice

TEST(dialogPlumbing, ADialogClosedTwiceLeavesTheMainWindowHeldByTheDialogInFront) {
  HWND main = vxtest::ownClassWindow(u"TwiceTestMain", {0, 0, 800, 600});
  ASSERT_NE(main, nullptr);
  vxwin::showWindow(main, vxwin::SW_SHOW);
  vxapp::setMainWindow(main);
  twice::other = vxtest::ownClassWindow(u"TwiceTestDialog", {}, twice::proc, vxwin::WS_POPUP);
  vxwin::destroyWindow(twice::other);
  twice::wizard = vxtest::ownClassWindow(u"TwiceTestDialog", {}, twice::proc, vxwin::WS_POPUP);
  vxwin::postMessage(twice::wizard, vxwin::WM_APP + 1, 0, 0);
  win_modalLoop(&twice::wizard);
  EXPECT_FALSE(twice::mainOnAfter);
  EXPECT_TRUE(vxwin::acceptsInput(main));
  vxapp::setMainWindow(nullptr);
  vxwin::destroyWindow(main);
  vxwin::unregisterClass(u"TwiceTestDialog");
  vxwin::unregisterClass(u"TwiceTestMain");
}

}  // namespace
