// The boot-media wizard on the headless engine: opening in both modes, the page sequences, tab and button
// states, page checks and moves, keys, the drive list over disk manifests, the pages and the remembered
// choices, the setup-password digest, the size texts, and the writers' confirmation of the chosen disk.
#include "tests/vxc/media/wizardFixture.h"
#include "vxc/media/USBwizard.h"

#include <gtest/gtest.h>

namespace {

using htmlayout::dom::element;
using vxctest::wizardTest;

// Each case opens the wizard anew and checks the state, the window and the page together, since
// all three are derived from the mode and the administrator rights. Without rights the USB wizard
// starts with the image type, which needs no disk page.
TEST_F(wizardTest, openingInEachModeSetsStateSequenceTabsAndButtons) {
  const struct {
    const char* name;
    bool sd;
    int rights;
    int usbType;
    std::vector<int> sequence;
    // The position in the string is the page kind, not the place in the sequence. In "dEEEd-E"
    // kind 1 is disabled because an image needs no disk, kind 5 because no local files were
    // chosen, and kind 6 has no tab in USB mode.
    const char* tabs;  // kinds 1..7: E enabled, d disabled, - absent
    bool nextDisabled;
    const char16_t* title;
  } cases[] = {
      {"USB with rights", false, 1, 0, {2, 1, 3, 4, 7}, "EEddd-d", false, u"Загрузочный USB диск для x86 и x64 (UEFI)"},
      {"USB without rights", false, 0, 1, {2, 3, 4, 7}, "dEEEd-E", false, u"Загрузочный USB диск для x86 и x64 (UEFI)"},
      {"SD card", true, 1, 2, {1, 3, 4, 6, 7}, "EEddddd", true, u"Загрузочная SD карта для Raspberry Pi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = open(c.sd, c.rights);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(wizard().wizardWindow, w);
    EXPECT_EQ(wizard().wizardMode, c.sd ? 0 : 1);
    EXPECT_EQ(wizard().usbType, c.usbType);
    // The order matters as well as the set: with rights, kind 2 comes before kind 1, so the
    // numbers of the kinds say nothing about their order.
    EXPECT_EQ(kinds(), c.sequence);
    EXPECT_EQ(wizard().currentPage, 0);
    EXPECT_EQ(vxwin::getWindowText(w), c.title);
    EXPECT_EQ(vxwin::getClassName(w), u"VXUSBwizard");
    EXPECT_EQ(tabStates(), c.tabs);
    EXPECT_EQ(ui.has_state("#wizard_next", STATE_DISABLED), c.nextDisabled);
    EXPECT_TRUE(ui.has_state("#wizard_back", STATE_DISABLED));
    // The selected panel has to be the first kind of the sequence: 1 for the SD card, 2 for USB.
    EXPECT_EQ(ui.has_attribute(c.sd ? "div[name='panel-wizard1']" : "div[name='panel-wizard2']", "selected"), true);
    // The USB type page is empty text in SD mode; the additional parameters exist only there.
    EXPECT_EQ(ui.exists("#usbboot"), !c.sd);
    EXPECT_EQ(ui.exists("select#config_resolution"), c.sd);
    EXPECT_EQ(ui.has_state("#usbboot", STATE_CHECKED), !c.sd && c.rights == 1);
    EXPECT_EQ(ui.has_state("#usbiso", STATE_CHECKED), !c.sd && c.rights == 0);
    EXPECT_EQ(ui.text("div#gen_caption"), c.sd             ? u"   Записать на SD карту!"
                                          : c.usbType == 0 ? u"   Создать загрузочный USB диск"
                                                           : u"   Подготовить ISO образ для записи на USB диск");
    vxwin::Rect r;
    vxwin::getWindowRect(w, &r);
    EXPECT_EQ(r, (vxwin::Rect{250, 150, 1150, 950}));  // 900 x 800 centred on the main window
    // Closing inside the loop resets wizardWindow, so the next case cannot pass on the window of
    // the one before.
    ASSERT_TRUE(ui.escape());
    EXPECT_FALSE(vxwin::isWindow(w));
    EXPECT_EQ(wizard().wizardWindow, nullptr);
  }
}

TEST_F(wizardTest, theRectangleIsSavedPerModeAndNeverRestoredSmaller) {
  HWND w = open(true);
  vxwin::moveWindow(w, 300, 200, 1000, 850);
  // Closing by the window message has to save the rectangle and enable the main window just as the
  // Cancel button does.
  vxwin::sendMessage(w, vxwin::WM_CLOSE, 0, 0);
  EXPECT_FALSE(vxwin::isWindow(w));
  EXPECT_TRUE(vxwin::isWindowEnabled(mainWindow));
  w = open(true);
  vxwin::Rect r;
  vxwin::getWindowRect(w, &r);
  // moveWindow takes a width and a height, the rectangle holds edges: 300 + 1000 = 1300 and 200 +
  // 850 = 1050.
  EXPECT_EQ(r, (vxwin::Rect{300, 200, 1300, 1050}));
  vxwin::moveWindow(w, 310, 210, 400, 300);
  click("#wizard_cancel");
  EXPECT_FALSE(vxwin::isWindow(w));
  w = open(true);
  vxwin::getWindowRect(w, &r);
  // The place is kept but the size grows back to 900 x 800: from 400 x 300 at 310, 210 the right
  // edge becomes 1210 and the bottom 1010.
  EXPECT_EQ(r, (vxwin::Rect{310, 210, 1210, 1010}));
  click("#wizard_cancel");
  // The USB mode has its own place.
  w = open(false);
  vxwin::getWindowRect(w, &r);
  EXPECT_EQ(r, (vxwin::Rect{250, 150, 1150, 950}));
}

// The sequence is built from mode, USB type and source, and then the kind that was current is
// looked up in it. A kind still present keeps the user on its page at its new index; one that
// dropped out sends them to the first page.
TEST_F(wizardTest, pageSequencesFollowModeTypeAndSourceAndKeepTheCurrentKind) {
  open(false);
  // In the second row kind 4 is found at index 3 of 2, 1, 3, 4, 5, 7. In the fifth, kind 5 is
  // current but the source is no longer local, so the page is gone and the index is 0.
  const struct {
    int mode, usbType, configSource, currentKind;
    std::vector<int> sequence;
    int index;
  } cases[] = {
      {1, 0, 0, 2, {2, 1, 3, 4, 7}, 0},    {1, 0, 2, 4, {2, 1, 3, 4, 5, 7}, 3}, {1, 1, 0, 4, {2, 3, 4, 7}, 2},
      {1, 1, 2, 7, {2, 3, 4, 5, 7}, 4},    {1, 0, 0, 5, {2, 1, 3, 4, 7}, 0},    {0, 2, 0, 3, {1, 3, 4, 6, 7}, 1},
      {0, 2, 2, 6, {1, 3, 4, 5, 6, 7}, 4}, {0, 2, 0, 0, {1, 3, 4, 6, 7}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.usbType) + "/" + std::to_string(c.configSource));
    wizardState& s = wizard();
    s.wizardMode = static_cast<wizardModeNumber>(c.mode);
    s.usbType = static_cast<usbTypeNumber>(c.usbType);
    s.configSource = static_cast<configSourceNumber>(c.configSource);
    // The old kinds are wiped and replaced by a sequence of one page, so the lookup depends on
    // this row's current kind and not on what the previous row built.
    std::memset(s.pageKinds, 0, sizeof s.pageKinds);
    s.pageKinds[0] = std::uint8_t(c.currentKind);
    s.currentPage = 0;
    s.pageCount = 1;
    buildPageSequence();
    EXPECT_EQ(kinds(), c.sequence);
    EXPECT_EQ(s.currentPage, c.index);
  }
  // A current page outside the sequence is reported and nothing changes.
  wizard().currentPage = 7;
  // The last row left five pages, so index 7 points past their end and there is no current kind to
  // keep.
  const std::vector<int> before = kinds();
  buildPageSequence();
  EXPECT_EQ(kinds(), before);
  EXPECT_EQ(reportsAt("USBwizard:" + std::to_string(0)), 0);  // (the line is the function's own)
  EXPECT_FALSE(recorder.places().empty());
}

TEST_F(wizardTest, localConfigurationFilesAddTheirPageAfterTheSourcePage) {
  open(false, 0);  // the image: 2, 3, 4, 7, every tab at hand
  click("#wizard_next");
  click("#wizard_next");
  ASSERT_EQ(kind(), 4);
  // The choice takes effect at once, without Next: page 5 is inserted behind page 4, its tab
  // opens, and the current page stays 4.
  click("#config_local");
  EXPECT_EQ(kinds(), (std::vector<int>{2, 3, 4, 5, 7}));
  EXPECT_EQ(kind(), 4);
  EXPECT_EQ(wizard().configSource, 2);
  EXPECT_TRUE(tabEnabled(5));
  // The parameters of a source that is not chosen are disabled, so a TFTP address cannot be edited
  // while local files are selected.
  EXPECT_TRUE(ui.has_state("div#div_tftpconfig_params", STATE_DISABLED));
  click("#wizard_next");
  EXPECT_EQ(kind(), 5);
  click("#wizard_back");
  // Leaving the local source takes page 5 out again and closes its tab, though it has already been
  // visited.
  click("#config_http");
  EXPECT_EQ(kinds(), (std::vector<int>{2, 3, 4, 7}));
  EXPECT_EQ(wizard().configSource, 1);
  EXPECT_FALSE(tabEnabled(5));
  EXPECT_FALSE(ui.has_state("div#div_httpconfig_params", STATE_DISABLED));
  click("#config_tftp");
  EXPECT_EQ(wizard().configSource, 0);
  // The last page shows the generate button instead of Next.
  click("#wizard_next");
  EXPECT_EQ(kind(), 7);
  // Both buttons stay in the page and are switched by their display style, so the test reads the
  // style and not whether the elements exist.
  std::u16string display;
  ui.find("#wizard_next").get_style_attribute("display", display);
  EXPECT_EQ(display, u"none");
  ui.find("#wizard_done").get_style_attribute("display", display);
  EXPECT_EQ(display, u"inline-block");
  EXPECT_EQ(ui.text("#wizard_done"), u"Подготовить образ");
}

TEST_F(wizardTest, theDriveListFollowsPlugAndUnplug) {
  open(true);
  // This recorder is created after the wizard is open, so its line count covers just the drive
  // scans that follow.
  ReportRecorder lines;
  tick();
  // Nothing plugged: the page keeps its text, Next stays disabled, nothing is rebuilt.
  EXPECT_EQ(ui.text("b#disktext"), u"Вставьте диск!");
  EXPECT_TRUE(ui.has_state("#wizard_next", STATE_DISABLED));
  // The mask remembers which drives were seen last; zero shows that the scan found nothing new to
  // draw.
  EXPECT_EQ(wizard().lastDriveMask, 0u);
  usualDisks();
  tick();
  // Removable disks with a readable volume; the fixed disk, the disk in use and the empty reader are not
  // offered, and the reader writes no line.
  EXPECT_EQ(diskOptions(), (std::vector<std::u16string>{u"C", u"D"}));
  EXPECT_EQ(ui.text("b#disktext"), u"Выберите диск:");
  // The first disk is selected without a click, and this is what enables Next and opens the later
  // tabs.
  EXPECT_TRUE(ui.has_state("widget#disk option#C", STATE_CHECKED | STATE_CURRENT));
  // The option's text is the root, the label and the size taken from separate elements, so they
  // run together here without spaces.
  EXPECT_EQ(ui.text("widget#disk option#C"), u"C:\\STICK1.95 GB");
  EXPECT_FALSE(ui.has_state("#wizard_next", STATE_DISABLED));
  // Every tab is open but the fifth, which waits for the local configuration source.
  EXPECT_EQ(tabStates(), "EEEEdEE");
  EXPECT_EQ(lines.lines().size(), 0u);
  // Unplugged: the list says so and the later pages close again.
  manifest("");
  tick();
  EXPECT_TRUE(diskOptions().empty());
  EXPECT_EQ(ui.text("b#disktext"), u"Вставьте диск!");
  EXPECT_TRUE(ui.has_state("#wizard_next", STATE_DISABLED));
  // Without a disk the strip returns to its opening state, so no later page can be reached with a
  // disk that is gone.
  EXPECT_EQ(tabStates(), "EEddddd");
}

TEST_F(wizardTest, aVolumeLabelIsTextNotMarkup) {
  // The label holds characters that mean something in markup. The list is built as markup, so an
  // unescaped label would turn into a bold element and vanish from the text.
  image("odd.img", diskImageFs::fat32, 300ull << 20, "<b>X&Y");
  manifest("removable odd.img\n");
  open(true);
  tick();
  ASSERT_EQ(diskOptions(), std::vector<std::u16string>{u"C"});
  EXPECT_EQ(ui.text("widget#disk option#C"), u"C:\\<b>X&Y300 MB");
  // Reading the text alone might not show a created element, so the absence of a b element is
  // checked too.
  EXPECT_EQ(ui.count("widget#disk b"), 0u);
}

TEST_F(wizardTest, showAllDisksAsksFirstAndNeverOffersADiskInUse) {
  usualDisks();
  open(false);
  click("#wizard_next");  // the disk page
  tick();
  ASSERT_EQ(diskOptions(), (std::vector<std::u16string>{u"C", u"D"}));
  // The answer is queued before the click because the question opens while the click is handled.
  boxes.answer(vxwin::IDNO);
  click("#show_alldisks");
  EXPECT_FALSE(wizard().showAllDisks);
  // A declined question has to clear the check mark as well as the flag, or the page would show a
  // choice that is not in force.
  EXPECT_FALSE(ui.has_state("#show_alldisks", STATE_CHECKED));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Внимание");
  tick();
  EXPECT_EQ(diskOptions().size(), 2u);
  boxes.answer(vxwin::IDYES);
  click("#show_alldisks");
  EXPECT_TRUE(wizard().showAllDisks);
  tick();
  // The fixed disk joins; the server's FAT32 system disk never does.
  EXPECT_EQ(diskOptions(), (std::vector<std::u16string>{u"C", u"D", u"E"}));
  EXPECT_EQ(ui.text("widget#disk option#E"), u"E:\\FIXED3.91 GB");
  // Turning the choice off again takes the fixed disk out of the list at the next tick.
  click("#show_alldisks");
  EXPECT_FALSE(wizard().showAllDisks);
  tick();
  EXPECT_EQ(diskOptions().size(), 2u);
}

TEST_F(wizardTest, theListIsBuiltOnlyWhileTheDiskPageShows) {
  usualDisks();
  open(false);
  tick();  // the USB type page is current: nothing
  EXPECT_TRUE(diskOptions().empty());
  // The mask is still zero, so the drives were not recorded as seen. Otherwise the first tick on
  // the disk page could find no change and leave the list empty.
  EXPECT_EQ(wizard().lastDriveMask, 0u);
  click("#wizard_next");
  tick();
  EXPECT_EQ(diskOptions().size(), 2u);
}

// Up to exactly 1 GB the size is whole megabytes, rounded down, so one byte less than 1 MB gives
// "0 MB". Above that it is gigabytes with two decimals: 8000 MB / 1024 = 7.8125, shown as 7.81.
TEST(wizardSizes, sizeTextOfTheDriveList) {
  const struct {
    std::uint64_t bytes;
    const char16_t* text;
  } cases[] = {
      {1ull << 30, u"1024 MB"},    {(1ull << 30) + 1, u"1.00 GB"}, {0, u"0 MB"},
      {(1ull << 20) - 1, u"0 MB"}, {3ull << 29, u"1.50 GB"},       {8000ull << 20, u"7.81 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(diskSizeText(c.bytes), c.text) << c.bytes;
}

TEST_F(wizardTest, theDiskPageWantsAFatVolume) {
  usualDisks();
  open(false);
  click("#wizard_next");
  tick();
  ASSERT_EQ(kind(), 1);
  ASSERT_TRUE(ui.choose("widget#disk", "option#D"));  // NTFS
  click("#wizard_next");
  // The refusal leaves the wizard on the disk page, and the box belongs to the wizard window
  // rather than the main one.
  EXPECT_EQ(kind(), 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"You should format disk to FAT or FAT32 at first.");
  EXPECT_EQ(boxes.shown()[0].box.caption, u"FAT or FAT32 filesystem required.");
  EXPECT_EQ(boxes.shown()[0].box.owner, wizard().wizardWindow);
  ASSERT_TRUE(ui.choose("widget#disk", "option#C"));
  click("#wizard_next");
  EXPECT_EQ(kind(), 3);
  // The accepted disk is stored as the page is left: its root, and the image that stands behind
  // the letter.
  EXPECT_EQ(wizard().targetRoot, u"C:\\");
  EXPECT_EQ(wizard().targetVolume.disk, disks + "stick.img");
  // The count is still the one from the refusal, so accepting C brought up no box.
  EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(wizardTest, backIsCheckedExceptFromTheSecondPageToTheFirst) {
  usualDisks();
  for (bool sd : {false, true}) {
    SCOPED_TRACE(sd ? "SD" : "USB");
    boxes.clear();
    open(sd);
    // USB needs one more step because its sequence starts with the type page: 2, 1, 3 against 1, 3
    // for the SD card.
    if (!sd) click("#wizard_next");
    tick();
    click("#wizard_next");
    ASSERT_EQ(kind(), 3);
    click("#network_local");
    // 300 does not fit into one part of an IPv4 address, so the page is invalid from here on.
    // Whether Back still works then depends on the page's place in the sequence.
    ASSERT_TRUE(ui.set_value("input#clientIP", u"300.1.1.1"));
    click("#wizard_back");
    if (sd) {
      // Network is the second page of the SD sequence: back to the disk page without a check.
      EXPECT_EQ(kind(), 1);
      EXPECT_TRUE(boxes.shown().empty());
    } else {
      EXPECT_EQ(kind(), 3);
      EXPECT_EQ(boxTexts(), std::vector<std::u16string>{u"IP терминала: incorrect."});
      EXPECT_EQ(boxes.shown()[0].box.caption, u"Error");
      // Backspace outside a text input goes back the same way, and is refused the same way.
      ASSERT_TRUE(ui.key(8, 0, "#wizard_back"));
      ui.pump();
      EXPECT_EQ(kind(), 3);
      // A click on another tab: refused, the strip returns to the page.
      click(tab(7));
      // The strip may already have moved to the clicked tab when the check fails, so the tab and
      // the panel are both checked to be those of page 3.
      EXPECT_EQ(kind(), 3);
      EXPECT_TRUE(ui.has_attribute(tab(3), "selected"));
      EXPECT_TRUE(ui.has_attribute("div[name='panel-wizard3']", "selected"));
    }
    click("#wizard_cancel");
  }
}

TEST_F(wizardTest, networkAndSourceChecks) {
  open(false, 0);
  click("#wizard_next");
  ASSERT_EQ(kind(), 3);
  // Four DNS addresses pass and five do not; a separator at the end leaves an empty address behind
  // it and is refused. An empty mask or router is accepted, an empty terminal address is not.
  const struct {
    const char* client;
    const char* mask;
    const char* router;
    const char* dns;
    const char16_t* message;  // null: accepted
  } cases[] = {
      {"192.0.2.10", "255.255.255.0", "192.0.2.1", "192.0.2.1", nullptr},
      {"192.0.2.10", "", "", "", nullptr},  // empty fields count as 0.0.0.0
      // A fixed setting needs the terminal's own address.
      {"", "", "", "", kClientIPRequired},
      {"0.0.0.0", "255.255.255.0", "192.0.2.1", "", kClientIPRequired},
      {"192.0.2.10", "255.255.255.0", "192.0.2.1", "192.0.2.1,192.0.2.2,192.0.2.3,192.0.2.4", nullptr},
      {"192.0.2.10", "255.255.255.0", "192.0.2.1", "192.0.2.1;192.0.2.2", nullptr},  // ";" separates as ","
      {"192.0.2.10.5", "255.255.255.0", "0.0.0.0", "", u"IP терминала: incorrect."},
      {"192.0.2.10", "255.255.256.0", "0.0.0.0", "", u"Маска подсети: incorrect."},
      {"192.0.2.10", "255.255.255.0", "192.0.2", "", u"Основной шлюз: incorrect."},
      {"192.0.2.10", "255.255.255.0", "192.0.2.1", "192.0.2.1,192.0.2.2,", u"Сервер DNS: incorrect."},
      {"192.0.2.10", "255.255.255.0", "192.0.2.1", "1.1.1.1,2.2.2.2,3.3.3.3,4.4.4.4,5.5.5.5",
       u"Сервер DNS: incorrect."},
      {"192.0.2.10", "255.255.255.0", "192.0.2.1", "1.1.1.1..", u"Сервер DNS: incorrect."},
  };
  click("#network_local");
  for (const auto& c : cases) {
    ui.pump();
    SCOPED_TRACE(std::string(c.client) + " " + c.mask + " " + c.router + " " + c.dns);
    boxes.clear();
    field("input#clientIP", u16(c.client));
    field("input#netmask", u16(c.mask));
    field("input#routerIP", u16(c.router));
    field("input#nameserverIP", u16(c.dns));
    // The check is called directly instead of through Next, so accepted rows do not leave the page
    // and each row meets the same one.
    EXPECT_EQ(validateWizardPage(), c.message == nullptr);
    const std::vector<std::u16string> expected = c.message ? std::vector<std::u16string>{c.message}
                                                           : std::vector<std::u16string>{};
    EXPECT_EQ(boxTexts(), expected);
    // Each refusal is an error box: caption "Error", the error icon, OK.
    for (const auto& b : boxes.shown()) {
      EXPECT_EQ(b.box.caption, u"Error");
      EXPECT_EQ(b.box.flags, vxwin::MB_OK | vxwin::MB_ICONERROR);
    }
  }
  // The other choices check nothing.
  click("#network_net");
  boxes.clear();
  // The last row left a malformed DNS address in its field. It passes now because the fields count
  // for the fixed setting alone.
  EXPECT_TRUE(validateWizardPage());
  click("#wizard_next");
  ASSERT_EQ(kind(), 4);
  // TFTP server: empty while asked from DHCP; a typed address must be one.
  click("#config_askTFTP");
  EXPECT_FALSE(ui.has_state("div#divTftp", STATE_DISABLED));
  ASSERT_TRUE(ui.set_value("input#tftpIP", u"10.0.0.999"));
  EXPECT_FALSE(validateWizardPage());
  EXPECT_EQ(boxTexts(), std::vector<std::u16string>{u"Сервер TFTP: incorrect."});
  EXPECT_EQ(boxes.shown().back().box.flags, vxwin::MB_OK | vxwin::MB_ICONERROR);
  click("#config_http");  // checked for HTTP as well
  boxes.clear();
  EXPECT_FALSE(validateWizardPage());
  click("#config_local");
  // The wrong TFTP address is still in its field, yet local files need no server, so the page is
  // accepted.
  EXPECT_TRUE(validateWizardPage());
}

TEST_F(wizardTest, keys) {
  open(false, 0);
  // Enter moves on while Next is enabled; on the last page it does nothing.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(ui.enter("#wizard_next"));
    ui.pump();
  }
  EXPECT_EQ(kind(), 7);
  // The image sequence is 2, 3, 4, 7, so three Enters reach index 3 and the other two must change
  // nothing.
  EXPECT_EQ(wizard().currentPage, 3);
  // Backspace in a text input never moves back (the password input shows text after "view").
  click("#use_password");
  // The view button switches the input between type "password" and "text", and the second click
  // below switches it back.
  click("button#view");
  ASSERT_EQ(ui.attribute("input#pass_editValue", "type"), u"text");
  ASSERT_TRUE(ui.type("input#pass_editValue", u"x"));
  // One letter is typed but Backspace is pressed three times: the presses that find the field
  // already empty must not turn into a move back either.
  ASSERT_TRUE(ui.backspace("input#pass_editValue", 3));
  ui.pump();
  EXPECT_EQ(kind(), 7);
  click("button#view");
  EXPECT_EQ(ui.attribute("input#pass_editValue", "type"), u"password");
  // Key 8 is Backspace. Sent to a button and not to a text input, it goes from page 7 to the one
  // before, 4.
  ASSERT_TRUE(ui.key(8, 0, "#wizard_cancel"));
  ui.pump();
  EXPECT_EQ(kind(), 4);
  // Escape closes from any page and enables the main window first.
  vxwin::enableWindow(mainWindow, false);
  // The handle is kept because closing the wizard sets wizardWindow to null, and the test still
  // has to ask whether this window exists.
  HWND w = wizard().wizardWindow;
  ASSERT_TRUE(ui.escape());
  EXPECT_FALSE(vxwin::isWindow(w));
  EXPECT_TRUE(vxwin::isWindowEnabled(mainWindow));
}

TEST_F(wizardTest, networkChoicesSetTheServerFields) {
  // This option supplies the address that the wizard offers once a server is no longer asked from
  // the network.
  allTemplate.set("server", u"192.0.2.77", nullptr);
  open(false, 0);
  click("#wizard_next");
  click("#network_local");
  EXPECT_FALSE(ui.has_state("div#div_network_params", STATE_DISABLED));
  // A fixed address means no DHCP answer to take the TFTP server from, so asking is switched off,
  // the field opens and the known server is filled in.
  EXPECT_FALSE(ui.has_state("div#divTftp", STATE_DISABLED));
  EXPECT_FALSE(ui.has_state("#config_askTFTP", STATE_CHECKED));
  EXPECT_EQ(ui.text("input#tftpIP"), u"192.0.2.77");
  EXPECT_FALSE(ui.has_state("div#div_wifi", STATE_DISABLED));
  click("#network_net");
  EXPECT_TRUE(ui.has_state("div#div_network_params", STATE_DISABLED));
  EXPECT_TRUE(ui.has_state("#config_askTFTP", STATE_CHECKED));
  EXPECT_TRUE(ui.has_state("div#divTftp", STATE_DISABLED));
  // Going back to the network setting empties the field as well as disabling it, so the offered
  // address is not left behind as if it had been typed.
  EXPECT_EQ(ui.text("input#tftpIP"), u"");
  EXPECT_FALSE(ui.has_state("div#div_wifi", STATE_DISABLED));
  click("#use_netwizard");
  EXPECT_TRUE(ui.has_state("div#div_wifi", STATE_DISABLED));
  click("#wizard_next");
  click("#config_http");
  // The HTTP field follows its own check box in the same way: the first click stops asking and
  // fills in the server, the second asks again and clears it.
  click("#config_askHTTP");
  EXPECT_EQ(ui.text("input#httpIP"), u"192.0.2.77");
  EXPECT_FALSE(ui.has_state("div#divhttpIP", STATE_DISABLED));
  click("#config_askHTTP");
  EXPECT_EQ(ui.text("input#httpIP"), u"");
  // allTemplate outlives the test, so the server is taken out again before another test can pick
  // it up.
  allTemplate.clear();
}

// The accepted disk and the selected one are made to differ: C passed the check, D was merely
// clicked. The confirmation must name the disk the user sees, or the other one would be erased.
TEST_F(wizardTest, theWriterConfirmsTheDiskTheListShowsNow) {
  usualDisks();
  image("second.img", diskImageFs::fat32, 3000ull << 20, "SECOND");
  // The order of the manifest gives the letters: the first disk becomes C, the second D.
  manifest("removable stick.img Acme Stick\nremovable second.img Beta Stick\n");
  bootVersion();
  open(false);
  click("#wizard_next");
  tick();
  ASSERT_TRUE(ui.choose("widget#disk", "option#C"));
  click("#wizard_next");  // C accepted
  ASSERT_EQ(wizard().targetRoot, u"C:\\");
  click("#wizard_back");
  ASSERT_TRUE(ui.choose("widget#disk", "option#D"));
  // Going from the second page to the first is not checked, which is how the choice of D slips
  // past without being accepted.
  click("#wizard_back");  // never checked: the accepted disk is still C
  ASSERT_EQ(wizard().currentPage, 0);
  ASSERT_EQ(wizard().targetRoot, u"C:\\");
  click(tab(7));
  ASSERT_EQ(kind(), 7);
  // With No as the answer the disks stay as they are, and the test can look at the question alone.
  boxes.answer(vxwin::IDNO);
  click("#wizard_done");
  // The confirmation names D, the disk shown selected, with its device, model and size.
  ASSERT_EQ(boxes.shown().size(), 1u);
  // The size is that of the second image: 3000 MB / 1024 = 2.9297, shown as 2.93 GB.
  EXPECT_EQ(boxes.shown()[0].box.text, u"При установке Varnex ВСЕ данные на диске D:\\ (" + u16(disks) +
                                           u"second.img, Beta Stick, 2.93 GB) будут удалены. Продолжить?");
  EXPECT_EQ(boxes.shown()[0].box.caption, u"WARNING!");
  // The target has moved from C to D by the time the question is asked, so a Yes would act on the
  // disk it names.
  EXPECT_EQ(wizard().targetRoot, u"D:\\");
  EXPECT_TRUE(vxwin::isWindow(wizard().wizardWindow));  // declined: the wizard stays
}

TEST_F(wizardTest, aDiskSwappedBehindItsLetterIsRefused) {
  // Both images have the same size and file system and differ in file, label and model, so a
  // comparison of size or letter could not tell them apart.
  image("stick.img", diskImageFs::fat32, 2000ull << 20, "STICK");
  image("other.img", diskImageFs::fat32, 2000ull << 20, "OTHER");
  manifest("removable stick.img Acme Stick\n");
  bootVersion();
  open(true);
  tick();
  click("#wizard_next");
  ASSERT_EQ(kind(), 3);
  // The stick goes and another takes its letter while the disk page is not shown.
  manifest("removable other.img Other Stick\n");
  // The drives are read again here so that the letter already stands for the other disk, while the
  // wizard still holds what it accepted on the disk page.
  vxdrives::logicalDrives();
  click(tab(7));
  ASSERT_EQ(kind(), 7);
  click("#generatesd");
  // The single box is the refusal itself; no confirmation comes before it, so the user is not
  // asked about a disk that cannot be written.
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_NE(boxes.shown()[0].box.text.find(u"изменился"), std::u16string::npos);
}

// The expected digest is computed here apart from the wizard's code: MD5 of the password, then MD5
// of that result, the digest byte and the password again, as lowercase hex. The password is cut to
// its first 16 bytes beforehand, for both rounds.
std::u16string independentDigest(const std::string& password, std::uint8_t digestByte) {
  const std::string p = password.substr(0, 16);
  unsigned char inner[16], outer[16];
  unsigned n = 0;
  EVP_Digest(p.data(), p.size(), inner, &n, EVP_md5(), nullptr);
  // The length is given because an MD5 result may hold zero bytes, at which a plain C string would
  // end.
  std::string message(reinterpret_cast<const char*>(inner), 16);
  message += char(digestByte);
  message += p;
  EVP_Digest(message.data(), message.size(), outer, &n, EVP_md5(), nullptr);
  std::u16string hex;
  for (unsigned char c : outer) {
    const char* digits = "0123456789abcdef";
    // The high half of each byte comes first, so 0x3C becomes "3c".
    hex += char16_t(digits[c >> 4]);
    hex += char16_t(digits[c & 15]);
  }
  return hex;
}

TEST_F(wizardTest, theSetupPasswordDigestIsShownAsItIsTyped) {
  // The digest byte comes from the registry, so it is written first and then loaded; the hash
  // shown on the page must use this value.
  ASSERT_TRUE(vxtest::writeDword(reg::hklm, "Software\\Varnex", "PasswordDigestByte", 0x3C));
  ASSERT_TRUE(aesLoadSettings());
  open(false, 0);
  for (int i = 0; i < 3; ++i) click("#wizard_next");
  click("#use_password");
  EXPECT_FALSE(ui.has_state("div#div_password", STATE_DISABLED));
  for (const char* typed : {"secret", "abcdefghijklmnopqrst" /* 20 letters: the first 16 count */, "a b~"}) {
    field("input#pass_editValue", u16(typed));
    EXPECT_EQ(ui.text("input#str_editValue"), independentDigest(typed, 0x3C)) << typed;
  }
  // The field takes printable ASCII only; the digest itself takes any text as UTF-8 bytes, the first 16.
  EXPECT_EQ(setupPasswordHash(u"приветмир"), independentDigest("приветмир", 0x3C));  // 18 bytes
  // Six Cyrillic letters are 12 bytes in UTF-8 and count in full. The nine above are 18, so their
  // last letter falls outside the first 16 bytes.
  EXPECT_EQ(setupPasswordHash(u"пароль"), independentDigest("пароль", 0x3C));
  // An empty password still has a digest, made of the MD5 of nothing and the digest byte.
  EXPECT_EQ(setupPasswordHash(u""), independentDigest("", 0x3C));
  // The loaded byte is dropped so that later tests do not compute their digests with it.
  aesResetSettings();
}

// The stored number selects the radio button, 2 for the fixed address and 1 for the network, and
// the button decides which blocks are disabled. With nothing stored the page falls back to the
// network wizard and RU.
TEST_F(wizardTest, networkPageShowsTheStoredChoiceAndCountry) {
  const struct {
    bool stored;
    std::uint32_t network;
    const char* country;
    const char* checked;
    bool paramsDisabled, wifiDisabled;
    const char16_t* selected;
  } cases[] = {
      {false, 0, "", "#use_netwizard", true, true, u"RU"},
      {true, 2, "gb", "#network_local", false, false, u"GB"},
      {true, 1, "JP", "#network_net", true, false, u"JP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.checked);
    if (c.stored) {
      ASSERT_TRUE(saveNetworkChoice(c.network, c.country));
    }
    open(false);
    EXPECT_TRUE(ui.has_state(c.checked, STATE_CHECKED));
    EXPECT_EQ(ui.has_attribute("div#div_network_params", "disabled"), c.paramsDisabled);
    EXPECT_EQ(ui.has_attribute("div#div_wifi", "disabled"), c.wifiDisabled);
    std::vector<std::u16string> selected;
    // The stored "gb" is expected as GB, so the case of the stored country must not matter.
    for (const element& o : ui.find_all("select#wifi_country option[selected]")) selected.push_back(o.text());
    // A country of the first group is marked in both places.
    EXPECT_EQ(selected, (std::vector<std::u16string>{c.selected, c.selected}));
    // Marking the country changes no entries: the list has 171 options whichever one is selected.
    EXPECT_EQ(ui.count("select#wifi_country option"), 4u + 1u + 166u);
    EXPECT_EQ(ui.text("input#netmask"), u"255.255.255.0");
    click("#wizard_cancel");
  }
}

TEST_F(wizardTest, storedHashAndItsHive) {
  open(false);
  EXPECT_FALSE(ui.has_state("#use_password", STATE_CHECKED));
  EXPECT_TRUE(ui.has_attribute("div#div_password", "disabled"));
  EXPECT_EQ(ui.text("input#str_editValue"), u"");
  click("#wizard_cancel");
  ASSERT_TRUE(saveSetupHash("0123456789abcdef0123456789abcdef"));
  std::u16string hash;
  EXPECT_TRUE(loadSetupHash(hash));
  EXPECT_EQ(hash, u"0123456789abcdef0123456789abcdef");
  // The hash of the setup password is readable only by its owner.
  struct stat st {};
  ASSERT_EQ(::stat(reg::hivePath(reg::hkcu).c_str(), &st), 0);
  // The mask drops the file type from the mode and leaves the permission bits: read and write for
  // the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  open(false);
  EXPECT_TRUE(ui.has_state("#use_password", STATE_CHECKED));
  EXPECT_FALSE(ui.has_attribute("div#div_password", "disabled"));
  EXPECT_EQ(ui.text("input#str_editValue"), u"0123456789abcdef0123456789abcdef");
  click("#wizard_cancel");
  // Values of 50 bytes; a longer stored hash is cut to 34 characters.
  ASSERT_TRUE(saveSetupHash("0123456789012345678901234567890123456789"));
  EXPECT_TRUE(loadSetupHash(hash));
  // Forty characters were stored and the first 34 come back.
  EXPECT_EQ(hash, u"0123456789012345678901234567890123");
  ASSERT_TRUE(saveSetupHash(""));
  // An empty hash loads successfully as empty text, and the text of the earlier hash must not
  // remain in the variable.
  EXPECT_TRUE(loadSetupHash(hash));
  EXPECT_EQ(hash, u"");
}

TEST_F(wizardTest, terminalListsPutPseudoTerminalsLastAndEscapeNames) {
  std::vector<std::unique_ptr<::terminal>> owned;
  auto add = [&](const char* mac) {
    MAC m;
    m.parse(mac, ':');
    // The list receives a raw pointer, so this vector keeps the terminals alive for as long as the
    // list may use them.
    owned.push_back(std::make_unique<::terminal>(m, 0, "host", u""));
    ASSERT_TRUE(uiTerminals::add(owned.back().get()));
  };
  // The terminals are added out of order on purpose, so the order found below must come from the
  // list builder.
  add("BB:BB:BB:BB:BB:BB");
  add("00:1A:2B:00:00:01");
  add("5D:5D:5D:5D:5D:5D");
  add("00:1A:2B:00:00:02");
  // The configuration to select is given with dots and small letters, while the option carries
  // colons and capitals; both spellings have to match.
  const std::u16string options = configSelectOptionsHtml(u"bb.bb.bb.bb.bb.bb");
  const std::size_t first = options.find(u"00:1A:2B:00:00:01"), second = options.find(u"00:1A:2B:00:00:02"),
                    usb = options.find(u"mac=\"BB:BB:BB:BB:BB:BB\" selected"), sd = options.find(u"5D:5D:5D:5D:5D:5D");
  ASSERT_NE(usb, std::u16string::npos);
  // The positions in the text prove the order: the ordinary terminals by address, then the USB
  // entry, then the SD card entry.
  EXPECT_LT(first, second);
  EXPECT_LT(second, usb);
  EXPECT_LT(usb, sd);
  EXPECT_NE(options.find(u">Загрузочный USB</option>"), std::u16string::npos);
  // A group's name comes from a file anyone with the console may edit: it is text, never markup.
  groupRecord group;
  // The number ties the group to the terminal FF:FF:FF:FF:FF:07 added below, whose last byte is
  // 07, and so the option shows this group's name.
  group.number = 7;
  group.name = u"<img src=x onerror=alert(1)>&co";
  groups::table().push_back(group);
  add("FF:FF:FF:FF:FF:07");
  const std::u16string withGroup = configSelectOptionsHtml(u"");
  EXPECT_NE(withGroup.find(u">&lt;img src=x onerror=alert(1)&gt;&amp;co</option>"), std::u16string::npos);
  EXPECT_EQ(withGroup.find(u"<img"), std::u16string::npos);
  groups::table().clear();
  const std::u16string rows = individualConfigRowsHtml();
  EXPECT_NE(rows.find(u"00:1A:2B:00:00:01"), std::u16string::npos);
  // Rows for individual configurations leave the USB and SD entries out, though the select list
  // above offers them.
  EXPECT_EQ(rows.find(u"BB:BB"), std::u16string::npos);
  EXPECT_EQ(rows.find(u"5D:5D"), std::u16string::npos);
  // The list is emptied before the vector goes out of scope and deletes the terminals it points
  // to.
  uiTerminals::reset();
}

TEST_F(wizardTest, versionListsOfferVersionsWithTheFilesOfTheMode) {
  const std::string tftp = install.folder(6);
  // Both versions get packages, a version file and a boot file, but 7.1.15 alone gets the pi2
  // folder. That one difference decides what the SD mode offers.
  install.makeFolder(tftp + "6.2.79/packages/");
  install.makeFolder(tftp + "7.1.15/packages/");
  install.makeFolder(tftp + "7.1.15/pi2/localboot/");
  install.writeFile(tftp + "6.2.79/version", "6.2.79\n");
  install.writeFile(tftp + "7.1.15/version", "7.1.15\n");
  install.writeFile(tftp + "6.2.79/varnex.pxe", "x");
  install.writeFile(tftp + "7.1.15/varnex.pxe", "x");
  // The scan reads the folders from disk, so it has to come after the files are written, and the
  // reset drops whatever was found before.
  installedVersions.reset();
  installedVersions.scan();
  ASSERT_EQ(installedVersions.count(), 2);
  open(false);
  std::vector<std::u16string> values;
  for (const element& o : ui.find_all("widget#version_select option")) values.push_back(o.attribute("value"));
  // The newest version is listed first and is also the current one.
  EXPECT_EQ(values, (std::vector<std::u16string>{u"7.1.15", u"6.2.79"}));
  EXPECT_TRUE(ui.has_state("widget#version_select option[value='7.1.15']", STATE_CURRENT));
  std::u16string path;
  EXPECT_TRUE(selectedVersionName(getWizardRoot(), path));
  // The result is the version's whole folder path with a closing backslash, not just its number.
  EXPECT_EQ(path, fileio::folder(fileio::tftpdroot) + u"7.1.15\\");
  click("#wizard_cancel");
  // SD mode fills the list when the version page is reached, with the Raspberry Pi versions only.
  usualDisks();
  open(true);
  EXPECT_EQ(ui.count("widget#version_select option"), 0u);
  // The tick selects a disk, without which the tab of page 7 would stay closed and the click on it
  // could not fill the list.
  tick();
  click(tab(7));
  values.clear();
  for (const element& o : ui.find_all("widget#version_select option")) values.push_back(o.attribute("value"));
  EXPECT_EQ(values, (std::vector<std::u16string>{u"7.1.15"}));
}

}  // namespace
