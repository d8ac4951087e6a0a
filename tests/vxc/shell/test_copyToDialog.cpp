// The copy-to dialog, driven inside its modal loop.
#include "common/specLoad.h"
#include "common/textEncoding.h"
#include "common/versionController.h"
#include "platform/win/files.h"
#include "platform/win/iphelper.h"
#include "tests/support/pluginFiles.h"
#include "tests/vxc/shell/dialogsFixture.h"
#include "vxc/shell/copyToDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using htmlayout::test::Driver;
using nettest::macOf;
using vxctest::dialogsTest;
using vxp::ipv4;

// Three terminals cover the cases of a copy: source holds 1024x768, configured holds 800x600, and
// emptyOne gets no option at all. The differing resolutions let a test tell from the target's
// value whether a copy took place.
class copyToTest : public dialogsTest {
 protected:
  ::terminal *source = nullptr, *emptyOne = nullptr, *configured = nullptr;
  void SetUp() override {
    dialogsTest::SetUp();
    source = addTerminal("00:1A:2B:00:00:01", "src", ipv4(192, 0, 2, 1));
    configured = addTerminal("00:1A:2B:00:00:02", "cfg", ipv4(192, 0, 2, 2));
    emptyOne = addTerminal("00:1A:2B:00:00:03", "", ipv4(192, 0, 2, 3));
    source->getConfig().options.set("Resolution", u"1024x768", nullptr);
    configured->getConfig().options.set("Resolution", u"800x600", nullptr);
    showMainPage();
    // The dialog copies from currentTerminal, so a test that needs another source changes it
    // before opening the dialog.
    currentTerminal = source;
  }
};

TEST_F(copyToTest, aSourceWithoutConfigurationOpensNoDialog) {
  currentTerminal = emptyOne;
  // Called directly rather than through inDialog, because no modal loop should start here that
  // would need driving.
  EXPECT_FALSE(copyToDialog());
  EXPECT_EQ(lastBox(),
            u"Конфигурационный файл для выбранного терминала не создан. Невозможно копировать конфигурацию в другой "
            u"терминал.");
}

TEST_F(copyToTest, theTableListsTheOthersAndStartsAtTheFirstWithoutConfiguration) {
  // Queued before the dialog opens, since the question comes up inside the click on OK further
  // down.
  boxes.answer(vxwin::IDCANCEL);
  const bool copied = inDialog<bool>(
      u"VXCOPYTO",
      [&](Driver& ui) {
        EXPECT_EQ(ui.count("table#copyto_list tr"), 2u);
        EXPECT_FALSE(ui.exists("tr[tlgID=\"00:1A:2B:00:00:01\"]"));
        // emptyOne was added last and has the highest address, so a start on its row comes from
        // its missing configuration, not from its place among the terminals.
        EXPECT_EQ(ui.attribute("tr:current", "tlgID"), u"00:1A:2B:00:00:03");
        EXPECT_EQ(ui.attribute("tr[tlgID=\"00:1A:2B:00:00:03\"] td", "titleid"), u"empty");
        EXPECT_FALSE(ui.has_attribute("tr[tlgID=\"00:1A:2B:00:00:02\"] td", "class"));
        // A configured target asks first; Cancel copies nothing and the dialog stays.
        ui.click("tr[tlgID=\"00:1A:2B:00:00:02\"] td");
        ui.click("button#copyto_ok");
        EXPECT_NE(lastBox().find(u"У выбранного терминала есть непустой конфигурационный файл."), std::u16string::npos);
        EXPECT_TRUE(vxwin::isWindow(ui.window()));
        // Cancel in the question left the dialog open, so Escape is what ends it, and copyToDialog
        // then returns false.
        ui.escape();
      },
      [] { return copyToDialog(); });
  EXPECT_FALSE(copied);
  EXPECT_EQ(configured->getConfig().options.get("Resolution", nullptr), std::u16string(u"800x600"));
  EXPECT_EQ(currentTerminal, source);
}

TEST_F(copyToTest, anEmptyTargetIsOverwrittenWithoutAQuestionSavedAndMadeCurrent) {
  // Enter is pressed with no row clicked, so the target is the row the dialog starts on, emptyOne.
  const bool copied = inDialog<bool>(
      u"VXCOPYTO", [&](Driver& ui) { ui.enter(); }, [] { return copyToDialog(); });
  EXPECT_TRUE(copied);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(currentTerminal, emptyOne);
  EXPECT_EQ(std::u16string(emptyOne->getConfig().options.get("Resolution", nullptr)), u"1024x768");
  // Reads the file from disk, as the check above sees only the options in memory. The folder name
  // is the terminal's address with dots for colons.
  EXPECT_NE(install.readFile(terminal("00.1A.2B.00.00.03") + "config.vxc"), "");
}

// A failed save was reported as a copy: the user believed the target configured.
TEST_F(copyToTest, aFailedSaveIsShownTheTargetReloadedAndNothingReportedAsCopied) {
  // Both faults are set on the target's config.vxc before the dialog opens, because the save runs
  // inside the click on OK.
  vxfs::failNext(vxfs::Op::rename, vxtest::TempInstall::console(terminal("00.1A.2B.00.00.03") + "config.vxc"));
  vxfs::failNext(vxfs::Op::open, vxtest::TempInstall::console(terminal("00.1A.2B.00.00.03") + "config.vxc"));
  const bool copied = inDialog<bool>(
      u"VXCOPYTO",
      [&](Driver& ui) {
        ui.click("button#copyto_ok");
        EXPECT_TRUE(vxwin::isWindow(ui.window()));
      },
      [] { return copyToDialog(); });
  // Drops a fault that was not used up, so it cannot hit later file access.
  vxfs::clearFaults();
  EXPECT_FALSE(copied);
  EXPECT_NE(lastBox().find(u"config.vxc"), std::u16string::npos);
  EXPECT_EQ(currentTerminal, source);
  // The target was empty before the copy, so a 1024x768 left in memory after the failed save would
  // show here.
  EXPECT_TRUE(emptyOne->getConfig().isEmpty());
}

}  // namespace
