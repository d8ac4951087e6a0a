// The remote-control password window.
#include "tests/vxc/remote/vxrcFixture.h"
#include "vxc/remote/vxrc_password.h"

#include <gtest/gtest.h>

namespace {

using namespace vxrctest;
using namespace std::chrono_literals;

// The password window: centred on the main window, an empty password refused with a box, the show/hide button,
// only the first 16 characters counted, the store check box written back, and the link to the storage page.
TEST_F(vxrcTest, thePasswordWindow) {
  windowSteps steps;
  steps.add(u"VXRCPasswordName", [&](HWND w) {
    vxwin::Rect r;
    vxwin::getWindowRect(w, &r);
    EXPECT_EQ(r, (vxwin::Rect{600 - 225, 450 - 85, 600 + 225, 450 + 85}));
    htmlayout::test::Driver ui(w);
    EXPECT_TRUE(ui.enter("input#VXRCPassword"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].box.text, u"Не указан пароль для удаленного управления.");
    EXPECT_TRUE(vxwin::isWindow(w));
    EXPECT_TRUE(ui.click("button#view"));
    EXPECT_EQ(ui.find("input#VXRCPassword").attribute("type"), u"text");
    EXPECT_TRUE(ui.click("button#view"));
    EXPECT_EQ(ui.find("input#VXRCPassword").attribute("type"), u"password");
    ui.type("input#VXRCPassword", u"abcdefghijklmnopqrst");
    EXPECT_TRUE(ui.check("button#check_tostore", true));
    EXPECT_TRUE(ui.enter("input#VXRCPassword"));
  });
  char password[33];
  EXPECT_TRUE(VXRCPasswordDialog(password));
  EXPECT_EQ(std::string(password), hashOf("abcdefghijklmnop"));
  vxrcStore().VXRC_savePasswords = 0;
  loadVxrcSaveSettings();
  EXPECT_EQ(vxrcStore().VXRC_savePasswords, 1);

  // Unchecked and cancelled: nothing given, the setting as it was.
  steps.add(u"VXRCPasswordName", [](HWND w) {
    htmlayout::test::Driver ui(w);
    ui.type("input#VXRCPassword", u"typed");
    ui.check("button#check_tostore", false);
    ui.click("button#password_cancel");
  });
  EXPECT_FALSE(VXRCPasswordDialog(password));
  EXPECT_EQ(std::string(password, 33), std::string(33, '\0'));
  loadVxrcSaveSettings();
  EXPECT_EQ(vxrcStore().VXRC_savePasswords, 1);

  // The storage link: the utilities on the password-storage page, and no password.
  console().currentUtility = httpsServiceUtility;
  steps.add(u"VXRCPasswordName", [](HWND w) { htmlayout::test::Driver(w).click("button#storage_utility"); });
  EXPECT_FALSE(VXRCPasswordDialog(password));
  EXPECT_EQ(console().currentUtility, 1);
  EXPECT_EQ(console().consoleMode, 1);
  EXPECT_TRUE(vxwin::isWindowEnabled(main));
}

}  // namespace
