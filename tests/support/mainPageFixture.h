// The main window's page on the headless engine, for the tests of what it shows: a page window that is the
// console's main window for the test, the console state reset around it, a UI driver, and terminals the
// test adds to the tables (owned here).
#pragma once

#include "common/consoleMessages.h"
#include "common/versionController.h"
#include "platform/htmlayout/htmlayout.h"
#include "tests/support/terminalFixture.h"
#include "tests/support/testDriver.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/shell/mainEvents.h"
#include "vxc/shell/mainPage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vxctest {

class mainPageFixture : public terminalFixture {
 protected:
  explicit mainPageFixture(std::uintptr_t handle) : page(reinterpret_cast<HWND>(handle)), ui(page) {}

  HWND page;
  HWND savedMain = nullptr;
  consoleState savedState;
  htmlayout::test::Driver ui;
  std::vector<std::unique_ptr<::terminal>> owned;

  void SetUp() override {
    terminalFixture::SetUp();
    savedMain = vxapp::mainWindow();
    vxapp::setMainWindow(page);
    savedState = console();
    console() = consoleState{};
    installedVersions.reset();
    currentTerminal = nullptr;
  }
  void TearDown() override {
    bool handled = false;
    HTMLayoutProcND(page, 0x0082, 0, 0, &handled);  // WM_NCDESTROY: the page goes
    vxapp::setMainWindow(savedMain);
    console() = savedState;
    currentTerminal = nullptr;
    installedVersions.reset();
    uiTerminals::reset();
    owned.clear();
    terminalFixture::TearDown();
  }
  // The main page as the main window has it: its document with the window's handler of mouse, key, scroll,
  // timer and behavior events, built and laid out.
  void openMainPage() {
    loadMainDocument();
    HTMLayoutWindowAttachEventHandler(page, mainEventProc, nullptr,
                                      HANDLE_MOUSE | HANDLE_KEY | HANDLE_SCROLL | HANDLE_TIMER | HANDLE_BEHAVIOR_EVENT);
    buildMainPage();
    ui.pump();
  }
  ::terminal* addTerminal(const char* mac, const char* host, std::uint32_t ip = 0) {
    owned.push_back(std::make_unique<::terminal>(nettest::macOf(mac), ip, host, u""));
    EXPECT_TRUE(uiTerminals::add(owned.back().get()));
    return owned.back().get();
  }
};

}  // namespace vxctest
