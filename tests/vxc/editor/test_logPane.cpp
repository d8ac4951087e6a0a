// The log pane: its page, the start button and port field, and the Wake-on-LAN port rules.
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/netInterfaces.h"
#include "common/textEncoding.h"
#include "platform/win/arp.h"
#include "platform/win/files.h"
#include "tests/support/linksTestSupport.h"
#include "tests/support/mainPageFixture.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/netns.h"
#include "tests/support/tempInstall.h"
#include "tests/support/toolProcess.h"
#include "vxc/editor/logPane.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/terminals/logRouting.h"
#include "vxc/terminals/terminalCommands.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using nettest::macOf;

// Loads the markup from buildLogsPanel into a bare page and drives the pane through its two entry
// points. refreshLogPane copies the state of currentTerminal into the start button and the port
// field, and sendWakeOnLan reads the field back, checks it and stores it in the terminal. The
// tests therefore set currentTerminal before calling either one, and TearDown clears it before the
// base fixture is taken down.
class logPaneTest : public vxctest::mainPageFixture {
 protected:
  logPaneTest() : mainPageFixture(0x7D10) {}
  void SetUp() override {
    mainPageFixture::SetUp();
    netInterfaces::reset();  // no interface: nothing a test does here leaves the process
    std::u16string html = u"<html><body>";
    buildLogsPanel(html);
    html += u"</body></html>";
    const std::string bytes = wideToUtf8(html);
    HTMLayoutLoadHtml(page, reinterpret_cast<const std::uint8_t*>(bytes.data()), unsigned(bytes.size()));
  }
  void TearDown() override {
    currentTerminal = nullptr;
    mainPageFixture::TearDown();
  }
};

TEST_F(logPaneTest, thePaneHoldsItsControlsAndFollowsTheCurrentTerminal) {
  for (const char* sel : {"button#terminals_logStart.playbutton", "button#terminals_logSave[title]",
                          "button#terminals_logClear[title]", "button#serverTime[type=checkbox]",
                          "widget[type=logview]", "widget#log_scrollbar[type=vscrollbar]", "button#terminals_logEnd",
                          "button#reboot_terminal.rborder", "button#shutdown_terminal", "button#WOL", "input#WOL_port"})
    EXPECT_TRUE(ui.exists(sel)) << sel;
  EXPECT_TRUE(ui.has_attribute("button#serverTime", "checked"));
  EXPECT_EQ(ui.attribute("input#WOL_port", "value"), u"7");

  // Without a current terminal there is nothing to log, so the start button must be disabled.
  refreshLogPane();
  EXPECT_TRUE(ui.has_state("button#terminals_logStart", STATE_DISABLED));
  ::terminal* t = addTerminal("00:11:22:33:44:55", "pane");
  t->setWOLport(9);
  currentTerminal = t;
  refreshLogPane();
  EXPECT_FALSE(ui.has_state("button#terminals_logStart", STATE_DISABLED));
  EXPECT_EQ(ui.text("input#WOL_port"), u"9");
  // Zero stands for "no port stored", and the field then shows the default 7 instead of 0.
  t->setWOLport(0);
  refreshLogPane();
  EXPECT_EQ(ui.text("input#WOL_port"), u"7");
  t->log.feedMark = 3;  // a log session runs
  refreshLogPane();
  EXPECT_TRUE(ui.has_state("button#terminals_logStart", STATE_DISABLED));
}

TEST_F(logPaneTest, theWakeOnLanPortIsStoredOnlyWhenItIsAValidPortOtherThanSeven) {
  ::terminal* t = addTerminal("00:11:22:33:44:66", "wol");
  currentTerminal = t;
  // The terminal's folder is named by its MAC address with dots in place of colons.
  const std::string file = terminal("00.11.22.33.44.66") + "WOLport";
  ui.set_value("input#WOL_port", u"9");
  sendWakeOnLan();
  EXPECT_EQ(t->getWOLport(), 9);
  EXPECT_TRUE(vxfs::stat(vxfs::consolePath(file)) == vxfs::Kind::file);
  ui.set_value("input#WOL_port", u"7");
  sendWakeOnLan();
  EXPECT_EQ(t->getWOLport(), 9);  // 7 is the default: nothing stored, the 9 stays
  EXPECT_TRUE(boxes.shown().empty());

  // Two values above the range, one below it, an empty field, and a number with a letter behind
  // it, which must not be read as 7.
  for (const char16_t* bad : {u"99999", u"0", u"", u"7a", u"65536"}) {
    ui.set_value("input#WOL_port", bad);
    // Boxes pile up over the loop, so the test compares with the count before the call: one new
    // box for each bad value.
    const std::size_t before = boxes.shown().size();
    sendWakeOnLan();
    ASSERT_EQ(boxes.shown().size(), before + 1) << wideToUtf8(bad);
    EXPECT_NE(boxes.shown().back().box.text.find(u"от 1 до 65535"), std::u16string::npos);
    EXPECT_EQ(t->getWOLport(), 9) << wideToUtf8(bad);
  }
  // The highest port is still accepted, just below the refused 65536.
  ui.set_value("input#WOL_port", u"65535");
  sendWakeOnLan();
  EXPECT_EQ(t->getWOLport(), 65535);
}

}  // namespace
