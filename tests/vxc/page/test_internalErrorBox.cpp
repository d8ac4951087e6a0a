// The INTERNAL ERROR box: the place and the support address it names.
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
#include "tests/support/varnexKeyValues.h"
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

using vxtest::setHklm;

// Drives win_internalErrorBox with scripted answers and a recorded exit, after
// win_loadSupportAddress has read the support address from the registry. The box text has to carry
// the caller's place, line and function together with the loaded address. Retry returns to the
// caller, while Cancel ends in an exit with code 0. A last load with a malformed address shows
// that such a value is reported and not taken over.
TEST(dialogPlumbing, theInternalErrorBoxNamesThePlaceAndTheSupportAddress) {
  TempInstall install;
  const std::u16string address = u"help@example.invalid";
  // The size is in bytes and counts the terminating null: 20 characters give (20 + 1) * 2 = 42.
  setHklm("SupportEmail", reg::sz, address.c_str(), std::uint32_t((address.size() + 1) * 2));
  win_loadSupportAddress();
  vxwin::ScriptedMessageBoxes boxes;
  // The answer is queued before the call, because the box is shown and answered inside it.
  boxes.answer(vxwin::IDRETRY);
  vxwin::ExitRecorder exits;
  win_internalErrorBox("optionsDialog", 120, "optionsDialog_open");
  ASSERT_EQ(boxes.shown().size(), 1u);
  const std::u16string text = boxes.shown()[0].box.text;
  EXPECT_EQ(boxes.shown()[0].box.caption, u"INTERNAL ERROR");
  EXPECT_EQ(boxes.shown()[0].box.flags, vxwin::MB_RETRYCANCEL | vxwin::MB_ICONERROR);
  EXPECT_NE(text.find(u"File: optionsDialog\nLine: 120\nFunction: optionsDialog_open\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"tech support: help@example.invalid.\n"), std::u16string::npos);
  EXPECT_TRUE(exits.codes().empty());
  boxes.answer(vxwin::IDCANCEL);
  win_internalErrorBox("optionsDialog", 121, "optionsDialog_open");
  // The recorder notes the code in place of a real exit, so the test runs on after Cancel.
  EXPECT_EQ(exits.codes(), std::vector<int>{0});
  // A malformed setting is reported and the default address kept.
  const std::u16string bad = u"no address here";
  setHklm("SupportEmail", reg::sz, bad.c_str(), std::uint32_t((bad.size() + 1) * 2));
  // Made after the first load, so the one place it lists can only come from the load below.
  ReportRecorder rec;
  win_loadSupportAddress();
  EXPECT_EQ(win_supportAddress(), "help@example.invalid");
  EXPECT_EQ(rec.places(), std::vector<std::string>{"win32:320"});
}

}  // namespace
