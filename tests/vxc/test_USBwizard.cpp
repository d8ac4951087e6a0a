// The boot-media wizard on the headless engine: opening in both modes, the page sequences, tab and button
// states, page checks and moves, keys, the drive list over disk manifests, the pages and the remembered
// choices, the setup-password digest, and the writers' confirmation of the chosen disk.
#include "vxc/media/USBwizard.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/consoleMessages.h"
#include "common/CLSI.h"
#include "common/aes_encrypt.h"
#include "common/groups.h"
#include "common/fileio.h"
#include "common/versionController.h"
#include "platform/win/registry.h"
#include "platform/win/utf.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/scopedEnv.h"
#include "tests/support/testDriver.h"
#include "tests/vxc/terminalFixture.h"
#include "vxc/demo/demoDisks.h"
#include "vxc/demo/demoInstall.h"
#include "platform/win/files.h"
#include "vxc/model/terminal.h"
#include "vxc/model/ui_terminals.h"
#include "vxc/media/wizardReaders.h"
#include "vxc/media/isoImage.h"
#include "platform/win/process.h"
#include <unistd.h>

namespace {

using htmlayout::dom::element;

std::u16string u16(const std::string& s) { return vxutf::fromUtf8(s); }

class wizardTest : public vxctest::terminalFixture {
 protected:
  std::string disks = install.root() + "disks/";
  HWND mainWindow = nullptr;
  HWND savedMain = nullptr;
  std::optional<vxtest::ScopedEnv> disksEnv;
  htmlayout::test::Driver ui;

  void SetUp() override {
    terminalFixture::SetUp();
    disksEnv.emplace("VARNEX_DISKS", disks.c_str());
    install.makeFolder(disks);
    vxdrives::resetForTests();
    ui.clock();  // timers of the wizard run on the manual clock
    mainWindow = vxtest::ownClassWindow(u"WizardTestMain", {100, 100, 1200, 900});
    savedMain = vxapp::mainWindow();
    vxapp::setMainWindow(mainWindow);
    wizard() = wizardState{};
    ASSERT_NO_FATAL_FAILURE(installBuiltSkin());
    install.writeFile(install.folder(5) + "fonts/fontello.ttf", "font");
  }
  void TearDown() override {
    if (wizard().wizardWindow) vxwin::destroyWindow(wizard().wizardWindow);
    vxapp::setMainWindow(savedMain);
    vxwin::destroyWindow(mainWindow);
    vxwin::unregisterClass(u"WizardTestMain");
    setServiceManagerRightsForTests(-1);
    vxdrives::resetForTests();
    disksEnv.reset();
    installedVersions.reset();
    terminalFixture::TearDown();
  }

  void image(const char* name, diskImageFs fs, std::uint64_t bytes, const char* label) {
    ASSERT_TRUE(writeDiskImage(disks + name, fs, bytes, label));
  }
  void manifest(const std::string& text) { install.writeFile(disks + "manifest", text); }
  // A FAT32 stick on C, an NTFS stick on D, a fixed FAT32 disk, a disk in use and an empty card reader.
  void usualDisks() {
    image("stick.img", diskImageFs::fat32, 2000ull << 20, "STICK");
    image("ntfs.img", diskImageFs::ntfs, 1000ull << 20, "");
    image("fixed.img", diskImageFs::fat32, 4000ull << 20, "FIXED");
    image("efi.img", diskImageFs::fat32, 512ull << 20, "EFI");
    manifest("removable stick.img Acme Stick\nremovable ntfs.img Other Stick\nfixed fixed.img Big Disk\n"
             "inuse efi.img Server\nempty - Reader\n");
  }

  HWND open(bool sd, int rights = 1) {
    setServiceManagerRightsForTests(rights);
    HWND w = USBwizard_open(sd);
    ui.set_window(w);
    ui.pump();
    return w;
  }
  void tick() {
    ui.advance(1000);
    ui.pump();
  }
  std::vector<int> kinds() const {
    std::vector<int> out;
    for (int i = 0; i < wizard().pageCount; ++i) out.push_back(wizard().pageKinds[i]);
    return out;
  }
  int kind() const { return wizard().pageKinds[wizard().currentPage]; }
  std::string tab(int k) const { return "div[panel='panel-wizard" + std::to_string(k) + "']"; }
  bool tabEnabled(int k) const { return !ui.has_state(tab(k), STATE_DISABLED); }
  std::string tabStates() const {
    std::string out;
    for (int k = 1; k <= 7; ++k) out += !ui.exists(tab(k)) ? '-' : tabEnabled(k) ? 'E' : 'd';
    return out;
  }
  // The browser's way of changing a field: the whole value at once (nothing to do when it is that already).
  void field(const std::string& selector, const std::u16string& value) {
    if (ui.text(selector) == value) return;
    ASSERT_TRUE(ui.set_value(selector, value)) << selector;
    ui.pump();
  }
  void click(const std::string& selector) {
    ASSERT_TRUE(ui.click(selector)) << selector;
    ui.pump();
  }
  std::vector<std::u16string> boxTexts() const {
    std::vector<std::u16string> out;
    for (const auto& b : boxes.shown()) out.push_back(b.box.text);
    return out;
  }
  // An installed version with what the writers copy, and the bin folder's boot media tools.
  void bootVersion(const std::string& name = "7.1.15") {
    const std::string tftp = install.folder(6) + name + "/";
    install.makeFolder(tftp + "packages/");
    install.makeFolder(tftp + "pi2/localboot/overlays/");
    install.writeFile(tftp + "version", name + "\n");
    install.writeFile(tftp + "varnex.pxe", "x");
    install.writeFile(tftp + "packages/kernel", "kernel of " + name + "\n");
    install.writeFile(tftp + "packages/memtest", "memtest\n");
    install.writeFile(tftp + "packages/base.pkg", std::string(100000, 'p'));
    install.writeFile(tftp + "bootx64.efi", "uefi loader\n");
    install.writeFile(tftp + "pi2/localboot/config.txt", "arm_64bit=1\nkernel=kernel8.img");
    install.writeFile(tftp + "pi2/localboot/cmdline.txt", piCmdline + "\n");
    install.writeFile(tftp + "pi2/localboot/kernel8.img", "pi kernel\n");
    install.writeFile(tftp + "pi2/localboot/overlays/a.dtbo", "overlay\n");
    installedVersions.reset();
    installedVersions.scan();
    const std::string bin = binFolder();
    for (const auto& l : bootToolLinks) {
      ::unlink((bin + l.name).c_str());
      ASSERT_EQ(::symlink(l.target, (bin + l.name).c_str()), 0) << l.name;
    }
  }
  std::string binFolder() const { return vxfs::nativePath(fileio::folder(fileio::bin).str()); }
  // A bin tool replaced by a script with this body.
  void stubTool(const char* name, const std::string& body) {
    const std::string path = binFolder() + name;
    ::unlink(path.c_str());
    install.writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
  }
  const std::string piCmdline =
      "console=serial0,115200 console=tty1 root=/dev/mmcblk0p2 rootfstype=ext4 fsck.repair=yes rootwait quiet";
  std::u16string doneText() const { return ui.text("div#wizardwait div#text"); }
  bool pagesShown() const {
    return style("div#tabs", "display") != u"none" && style("div#wizard_buttons", "display") != u"none";
  }
  std::u16string style(const std::string& selector, const char* name) const {
    std::u16string out;
    ui.find(selector).get_style_attribute(name, out);
    return out;
  }
  std::vector<std::u16string> diskOptions() const {
    std::vector<std::u16string> out;
    for (const element& o : ui.find_all("widget#disk option")) out.push_back(o.attribute("id"));
    return out;
  }
};

// ---------------------------------------------------------------- opening

TEST_F(wizardTest, openingInEachModeSetsStateSequenceTabsAndButtons) {
  const struct {
    const char* name;
    bool sd;
    int rights;
    int usbType;
    std::vector<int> sequence;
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
    EXPECT_EQ(kinds(), c.sequence);
    EXPECT_EQ(wizard().currentPage, 0);
    EXPECT_EQ(vxwin::getWindowText(w), c.title);
    EXPECT_EQ(vxwin::getClassName(w), u"VXUSBwizard");
    EXPECT_EQ(tabStates(), c.tabs);
    EXPECT_EQ(ui.has_state("#wizard_next", STATE_DISABLED), c.nextDisabled);
    EXPECT_TRUE(ui.has_state("#wizard_back", STATE_DISABLED));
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
    ASSERT_TRUE(ui.escape());
    EXPECT_FALSE(vxwin::isWindow(w));
    EXPECT_EQ(wizard().wizardWindow, nullptr);
  }
}

TEST_F(wizardTest, theRectangleIsSavedPerModeAndNeverRestoredSmaller) {
  HWND w = open(true);
  vxwin::moveWindow(w, 300, 200, 1000, 850);
  vxwin::sendMessage(w, vxwin::WM_CLOSE, 0, 0);
  EXPECT_FALSE(vxwin::isWindow(w));
  EXPECT_TRUE(vxwin::isWindowEnabled(mainWindow));
  w = open(true);
  vxwin::Rect r;
  vxwin::getWindowRect(w, &r);
  EXPECT_EQ(r, (vxwin::Rect{300, 200, 1300, 1050}));
  vxwin::moveWindow(w, 310, 210, 400, 300);
  click("#wizard_cancel");
  EXPECT_FALSE(vxwin::isWindow(w));
  w = open(true);
  vxwin::getWindowRect(w, &r);
  EXPECT_EQ(r, (vxwin::Rect{310, 210, 1210, 1010}));
  click("#wizard_cancel");
  // The USB mode has its own place.
  w = open(false);
  vxwin::getWindowRect(w, &r);
  EXPECT_EQ(r, (vxwin::Rect{250, 150, 1150, 950}));
}

// ---------------------------------------------------------------- sequences

TEST_F(wizardTest, pageSequencesFollowModeTypeAndSourceAndKeepTheCurrentKind) {
  open(false);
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
  click("#config_local");
  EXPECT_EQ(kinds(), (std::vector<int>{2, 3, 4, 5, 7}));
  EXPECT_EQ(kind(), 4);
  EXPECT_EQ(wizard().configSource, 2);
  EXPECT_TRUE(tabEnabled(5));
  EXPECT_TRUE(ui.has_state("div#div_tftpconfig_params", STATE_DISABLED));
  click("#wizard_next");
  EXPECT_EQ(kind(), 5);
  click("#wizard_back");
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
  std::u16string display;
  ui.find("#wizard_next").get_style_attribute("display", display);
  EXPECT_EQ(display, u"none");
  ui.find("#wizard_done").get_style_attribute("display", display);
  EXPECT_EQ(display, u"inline-block");
  EXPECT_EQ(ui.text("#wizard_done"), u"Подготовить образ");
}

// ---------------------------------------------------------------- the drive list

TEST_F(wizardTest, theDriveListFollowsPlugAndUnplug) {
  open(true);
  ReportRecorder lines;
  tick();
  // Nothing plugged: the page keeps its text, Next stays disabled, nothing is rebuilt.
  EXPECT_EQ(ui.text("b#disktext"), u"Вставьте диск!");
  EXPECT_TRUE(ui.has_state("#wizard_next", STATE_DISABLED));
  EXPECT_EQ(wizard().lastDriveMask, 0u);
  usualDisks();
  tick();
  // Removable disks with a readable volume; the fixed disk, the disk in use and the empty reader are not
  // offered, and the reader writes no line.
  EXPECT_EQ(diskOptions(), (std::vector<std::u16string>{u"C", u"D"}));
  EXPECT_EQ(ui.text("b#disktext"), u"Выберите диск:");
  EXPECT_TRUE(ui.has_state("widget#disk option#C", STATE_CHECKED | STATE_CURRENT));
  EXPECT_EQ(ui.text("widget#disk option#C"), u"C:\\STICK1.95 GB");
  EXPECT_FALSE(ui.has_state("#wizard_next", STATE_DISABLED));
  EXPECT_EQ(tabStates(), "EEEEdEE");
  EXPECT_EQ(lines.lines().size(), 0u);
  // Unplugged: the list says so and the later pages close again.
  manifest("");
  tick();
  EXPECT_TRUE(diskOptions().empty());
  EXPECT_EQ(ui.text("b#disktext"), u"Вставьте диск!");
  EXPECT_TRUE(ui.has_state("#wizard_next", STATE_DISABLED));
  EXPECT_EQ(tabStates(), "EEddddd");
}

TEST_F(wizardTest, aVolumeLabelIsTextNotMarkup) {
  image("odd.img", diskImageFs::fat32, 300ull << 20, "<b>X&Y");
  manifest("removable odd.img\n");
  open(true);
  tick();
  ASSERT_EQ(diskOptions(), std::vector<std::u16string>{u"C"});
  EXPECT_EQ(ui.text("widget#disk option#C"), u"C:\\<b>X&Y300 MB");
  EXPECT_EQ(ui.count("widget#disk b"), 0u);
}

TEST_F(wizardTest, showAllDisksAsksFirstAndNeverOffersADiskInUse) {
  usualDisks();
  open(false);
  click("#wizard_next");  // the disk page
  tick();
  ASSERT_EQ(diskOptions(), (std::vector<std::u16string>{u"C", u"D"}));
  boxes.answer(vxwin::IDNO);
  click("#show_alldisks");
  EXPECT_FALSE(wizard().showAllDisks);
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
  EXPECT_EQ(wizard().lastDriveMask, 0u);
  click("#wizard_next");
  tick();
  EXPECT_EQ(diskOptions().size(), 2u);
}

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

// ---------------------------------------------------------------- page checks and moves

TEST_F(wizardTest, theDiskPageWantsAFatVolume) {
  usualDisks();
  open(false);
  click("#wizard_next");
  tick();
  ASSERT_EQ(kind(), 1);
  ASSERT_TRUE(ui.choose("widget#disk", "option#D"));  // NTFS
  click("#wizard_next");
  EXPECT_EQ(kind(), 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"You should format disk to FAT or FAT32 at first.");
  EXPECT_EQ(boxes.shown()[0].box.caption, u"FAT or FAT32 filesystem required.");
  EXPECT_EQ(boxes.shown()[0].box.owner, wizard().wizardWindow);
  ASSERT_TRUE(ui.choose("widget#disk", "option#C"));
  click("#wizard_next");
  EXPECT_EQ(kind(), 3);
  EXPECT_EQ(wizard().targetRoot, u"C:\\");
  EXPECT_EQ(wizard().targetVolume.disk, disks + "stick.img");
  EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(wizardTest, backIsCheckedExceptFromTheSecondPageToTheFirst) {
  usualDisks();
  for (bool sd : {false, true}) {
    SCOPED_TRACE(sd ? "SD" : "USB");
    boxes.clear();
    open(sd);
    if (!sd) click("#wizard_next");
    tick();
    click("#wizard_next");
    ASSERT_EQ(kind(), 3);
    click("#network_local");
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
  const struct {
    const char* client;
    const char* mask;
    const char* router;
    const char* dns;
    const char16_t* message;  // null: accepted
  } cases[] = {
      {"192.0.2.10", "255.255.255.0", "192.0.2.1", "192.0.2.1", nullptr},
      {"", "", "", "", nullptr},  // empty fields count as 0.0.0.0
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
  EXPECT_EQ(wizard().currentPage, 3);
  // Backspace in a text input never moves back (the password input shows text after "view").
  click("#use_password");
  click("button#view");
  ASSERT_EQ(ui.attribute("input#pass_editValue", "type"), u"text");
  ASSERT_TRUE(ui.type("input#pass_editValue", u"x"));
  ASSERT_TRUE(ui.backspace("input#pass_editValue", 3));
  ui.pump();
  EXPECT_EQ(kind(), 7);
  click("button#view");
  EXPECT_EQ(ui.attribute("input#pass_editValue", "type"), u"password");
  ASSERT_TRUE(ui.key(8, 0, "#wizard_cancel"));
  ui.pump();
  EXPECT_EQ(kind(), 4);
  // Escape closes from any page and enables the main window first.
  vxwin::enableWindow(mainWindow, false);
  HWND w = wizard().wizardWindow;
  ASSERT_TRUE(ui.escape());
  EXPECT_FALSE(vxwin::isWindow(w));
  EXPECT_TRUE(vxwin::isWindowEnabled(mainWindow));
}

TEST_F(wizardTest, networkChoicesSetTheServerFields) {
  allTemplate.set("server", u"192.0.2.77", nullptr);
  open(false, 0);
  click("#wizard_next");
  click("#network_local");
  EXPECT_FALSE(ui.has_state("div#div_network_params", STATE_DISABLED));
  EXPECT_FALSE(ui.has_state("div#divTftp", STATE_DISABLED));
  EXPECT_FALSE(ui.has_state("#config_askTFTP", STATE_CHECKED));
  EXPECT_EQ(ui.text("input#tftpIP"), u"192.0.2.77");
  EXPECT_FALSE(ui.has_state("div#div_wifi", STATE_DISABLED));
  click("#network_net");
  EXPECT_TRUE(ui.has_state("div#div_network_params", STATE_DISABLED));
  EXPECT_TRUE(ui.has_state("#config_askTFTP", STATE_CHECKED));
  EXPECT_TRUE(ui.has_state("div#divTftp", STATE_DISABLED));
  EXPECT_EQ(ui.text("input#tftpIP"), u"");
  EXPECT_FALSE(ui.has_state("div#div_wifi", STATE_DISABLED));
  click("#use_netwizard");
  EXPECT_TRUE(ui.has_state("div#div_wifi", STATE_DISABLED));
  click("#wizard_next");
  click("#config_http");
  click("#config_askHTTP");
  EXPECT_EQ(ui.text("input#httpIP"), u"192.0.2.77");
  EXPECT_FALSE(ui.has_state("div#divhttpIP", STATE_DISABLED));
  click("#config_askHTTP");
  EXPECT_EQ(ui.text("input#httpIP"), u"");
  allTemplate.clear();
}

// ---------------------------------------------------------------- the writers' confirmation

TEST_F(wizardTest, theWriterConfirmsTheDiskTheListShowsNow) {
  usualDisks();
  image("second.img", diskImageFs::fat32, 3000ull << 20, "SECOND");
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
  click("#wizard_back");  // never checked: the accepted disk is still C
  ASSERT_EQ(wizard().currentPage, 0);
  ASSERT_EQ(wizard().targetRoot, u"C:\\");
  click(tab(7));
  ASSERT_EQ(kind(), 7);
  boxes.answer(vxwin::IDNO);
  click("#wizard_done");
  // The confirmation names D, the disk shown selected, with its device, model and size.
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"При установке Varnex ВСЕ данные на диске D:\\ (" + u16(disks) +
                                           u"second.img, Beta Stick, 2.93 GB) будут удалены. Продолжить?");
  EXPECT_EQ(boxes.shown()[0].box.caption, u"WARNING!");
  EXPECT_EQ(wizard().targetRoot, u"D:\\");
  EXPECT_TRUE(vxwin::isWindow(wizard().wizardWindow));  // declined: the wizard stays
}

TEST_F(wizardTest, aDiskSwappedBehindItsLetterIsRefused) {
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
  vxdrives::logicalDrives();
  click(tab(7));
  ASSERT_EQ(kind(), 7);
  click("#generatesd");
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_NE(boxes.shown()[0].box.text.find(u"изменился"), std::u16string::npos);
}

// ---------------------------------------------------------------- the writers

// A tool of the system, for the checks of what the writers made.
std::string run(const std::string& program, std::vector<std::string> args, bool* ok = nullptr) {
  vxproc::Request how;
  how.program = program;
  how.args = std::move(args);
  how.captureOutput = true;
  how.extraEnv = {"MTOOLS_SKIP_CHECK=1"};
  const vxproc::Result r = vxproc::run(how, 120000);
  if (ok) *ok = r.succeeded();
  return r.output;
}

std::string fileBytes(const std::string& path) {
  std::string bytes;
  vxfs::readFile(vxfs::consolePath(path), bytes);
  return bytes;
}

std::string md5Of(const std::string& path) { return run("/usr/bin/md5sum", {path}).substr(0, 32); }

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr char kVolume[] = "@@1048576";  // the demo formatter's partition starts at 1 MiB

// The version's folders copied with their links: a link whose target lies inside the installation gives its
// target's content under its own name; one that leads outside, nowhere or round in a loop is refused with a box
// that names it, and the copy fails (so no medium is reported ready).
TEST_F(wizardTest, linksInTheVersionFoldersAreCopiedAsTheirTargetsOrRefused) {
  bootVersion();
  const std::string version = install.folder(6) + "7.1.15/";
  const std::string shared = install.programs() + "shared/";
  install.writeFile(shared + "kernel.real", "shared kernel\n");
  install.writeFile(shared + "firmware/fw.bin", "firmware\n");
  ASSERT_EQ(::symlink("fw.bin", (shared + "firmware/fw.link").c_str()), 0);  // resolved where it lives
  install.writeFile(install.root() + "outside/secret", "not for a stick\n");
  const struct {
    const char* name;
    bool pi;                                                 // copyPiBootFiles, else copyPackages
    std::vector<std::pair<std::string, std::string>> links;  // link (in the version folder) -> target
    bool copied;
    const char16_t* why;   // the refusal's reason, nullptr: no box
    const char* onMedium;  // a file the medium must then hold, with
    const char* content;   // this content (nullptr: the file must be absent)
  } cases[] = {
      {"a package linked to a file inside",
       false,
       {{"packages/linked.pkg", "../../../shared/kernel.real"}},
       true,
       nullptr,
       "packages/linked.pkg",
       "shared kernel\n"},
      {"a boot folder linked to a folder inside",
       true,
       {{"pi2/localboot/firmware", shared + "firmware"}},
       true,
       nullptr,
       "firmware/fw.link",
       "firmware\n"},
      {"a linked folder among packages is left out as folders are",
       false,
       {{"packages/firmware", shared + "firmware"}},
       true,
       nullptr,
       "packages/firmware",
       nullptr},
      {"a package linked outside the installation",
       false,
       {{"packages/secret", install.root() + "outside/secret"}},
       false,
       u"за пределами папки установки",
       "packages/secret",
       nullptr},
      {"a dangling link",
       true,
       {{"pi2/localboot/overlays/gone.dtbo", "missing.dtbo"}},
       false,
       u"она указывает на несуществующий путь \"missing.dtbo\"",
       "overlays/gone.dtbo",
       nullptr},
      {"a link to a folder that holds it",
       true,
       {{"pi2/localboot/overlays/up", ".."}},
       false,
       u"она указывает на папку, в которой находится сама",
       "overlays/up",
       nullptr},
      {"two links naming each other",
       false,
       {{"packages/a", "b"}, {"packages/b", "a"}},
       false,
       u"ссылки образуют петлю",
       "packages/a",
       nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [link, target] : c.links) ASSERT_EQ(::symlink(target.c_str(), (version + link).c_str()), 0);
    const std::string medium = install.root() + "medium" + std::to_string(n++) + "/";
    install.makeFolder(medium);
    const std::size_t shown = boxes.shown().size();
    const std::u16string from = vxfs::consolePath(version), to = vxfs::consolePath(medium);
    EXPECT_EQ(c.pi ? copyPiBootFiles(from, to) : copyPackages(from, to), c.copied);
    if (c.why) {
      ASSERT_EQ(boxes.shown().size(), shown + 1);
      const auto box = boxes.shown().back().box;
      EXPECT_EQ(box.caption, u"Error");
      EXPECT_EQ(box.text.rfind(u"Ссылка \"" + vxfs::consolePath(version + c.links[0].first) + u"\"", 0), 0u)
          << vxfs::toUtf8(box.text);
      EXPECT_NE(box.text.find(c.why), std::u16string::npos) << vxfs::toUtf8(box.text);
    } else {
      EXPECT_EQ(boxes.shown().size(), shown);
      // What the copy without links gives is still there.
      EXPECT_EQ(fileBytes(medium + (c.pi ? "overlays/a.dtbo" : "packages/kernel")),
                c.pi ? "overlay\n" : "kernel of 7.1.15\n");
    }
    struct stat st {};
    if (c.content) {
      ASSERT_EQ(::lstat((medium + c.onMedium).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));  // a copy, never the link itself
      EXPECT_EQ(fileBytes(medium + c.onMedium), c.content);
    } else {
      EXPECT_NE(::lstat((medium + c.onMedium).c_str(), &st), 0);
    }
    for (const auto& l : c.links) ::unlink((version + l.first).c_str());
  }
}

class writerTest;
writerTest* duringWrite = nullptr;
struct midWrite {
  bool ran = false, windowStayed = false, waitShown = false, pagesHidden = false;
} seenDuringWrite;

class writerTest : public wizardTest {
 public:
  static vxwin::LRESULT midWriteProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam);

 protected:
  vxwin::ScriptedFileDialogs dialogs;
  std::string stick = disks + "stick.img";

  std::optional<vxtest::ScopedEnv> tmpEnv;

  void SetUp() override {
    wizardTest::SetUp();
    // The staging folders live in the user's temporary folder: tests that run at the same time get their own.
    install.makeFolder(install.root() + "tmp/");
    tmpEnv.emplace("TMPDIR", (install.root() + "tmp").c_str());
    for (const char* t : {"/usr/bin/syslinux", "/usr/bin/genisoimage", "/usr/bin/mcopy", "/usr/sbin/fsck.fat",
                          "/usr/bin/isoinfo", "/usr/lib/ISOLINUX/isolinux.bin"})
      if (::access(t, F_OK) != 0) GTEST_SKIP() << t << " is missing: run scripts/install-deps";
    image("stick.img", diskImageFs::fat32, 300 * kMiB, "STICK");
    manifest("removable stick.img Acme Stick\n");
    bootVersion();
  }
  void TearDown() override {
    tmpEnv.reset();
    wizardTest::TearDown();
  }
  std::string mtype(const std::string& file) { return run("/usr/bin/mtype", {"-i", stick + kVolume, "::/" + file}); }
  std::string mdir() { return run("/usr/bin/mdir", {"-b", "-a", "-/", "-i", stick + kVolume, "::/"}); }
  // Through the pages to the last one, with the disk C chosen where the sequence has the disk page.
  void toLastPage(bool sd, int rights = 1) {
    open(sd, rights);
    tick();
    while (wizard().currentPage < wizard().pageCount - 1) {
      if (kind() == 1) {
        tick();
        ASSERT_TRUE(ui.choose("widget#disk", "option#C"));
      }
      click("#wizard_next");
    }
  }
  void fsckVolume() {
    const std::string part = install.root() + "partition.img";
    bool ok = false;
    run("/usr/bin/dd", {"if=" + stick, "of=" + part, "bs=1M", "skip=1", "conv=sparse", "status=none"}, &ok);
    ASSERT_TRUE(ok);
    const std::string report = run("/usr/sbin/fsck.fat", {"-n", part}, &ok);
    EXPECT_TRUE(ok) << report;
    ::unlink(part.c_str());
  }
};

TEST_F(writerTest, aBootableUsbDiskIsWrittenOntoTheImage) {
  // Old content, a read-only hidden file among it, goes.
  bool ok = false;
  install.writeFile(install.root() + "old.txt", "old");
  run("/usr/bin/mcopy", {"-i", stick + kVolume, install.root() + "old.txt", "::/OLD.TXT"}, &ok);
  run("/usr/bin/mattrib", {"-i", stick + kVolume, "+r", "+h", "+s", "::/OLD.TXT"});
  ASSERT_TRUE(ok);
  toLastPage(false);
  click("#setup_type_hidesetup");
  boxes.answer(vxwin::IDYES);
  click("#wizard_done");
  ASSERT_EQ(boxTexts().size(), 1u) << vxfs::toUtf8(boxTexts().back());  // the confirmation only
  EXPECT_EQ(doneText(), u"USB диск с операционной системой тонких клиентов Varnex готов!");
  EXPECT_EQ(style("button#wizard_endcancel", "display"), u"block");
  EXPECT_FALSE(pagesShown());
  const std::string listing = mdir();
  for (const char* f :
       {"::/ldlinux.sys", "::/ldlinux.c32", "::/syslinux.cfg", "::/packages/kernel", "::/packages/memtest",
        "::/packages/base.pkg", "::/configs/initrd.vxc", "::/install/readme.txt", "::/EFI/BOOT/bootx64.efi"})
    EXPECT_NE(listing.find(f), std::string::npos) << f << "\n" << listing;
  EXPECT_EQ(listing.find("OLD.TXT"), std::string::npos);
  EXPECT_EQ(mtype("syslinux.cfg"),
            "default varnex\nlabel varnex\n  kernel packages\\kernel\n  append vxboot=usb1 hide_setup quiet\n"
            "label memtest\n  kernel packages\\memtest\n");
  EXPECT_EQ(mtype("packages/base.pkg"), std::string(100000, 'p'));
  EXPECT_EQ(mtype("install/readme.txt"),
            "During installation to a local disk\nfiles from this directory will be copied\nto configs/ directory.\n");
  // The master boot record: syslinux's boot code, the partition active, the table kept.
  const std::string table = run("/usr/sbin/sfdisk", {"-d", stick});
  EXPECT_NE(table.find("bootable"), std::string::npos) << table;
  EXPECT_NE(table.find("start=        2048"), std::string::npos) << table;
  const std::string mbr = fileBytes(stick).substr(0, 440), code = fileBytes("/usr/lib/syslinux/mbr/mbr.bin");
  EXPECT_EQ(mbr.substr(0, 64), code.substr(0, 64));
  fsckVolume();
  // The bin folder has no 32-bit UEFI loader: no grub.cfg.
  EXPECT_EQ(listing.find("grub.cfg"), std::string::npos);
}

// The disk's name is looked up once, where its identity is checked: a link put in its place while the medium
// is written (here while syslinux starts) leads no step of the write to the file it names.
TEST_F(writerTest, aDiskSwappedForALinkWhileItIsWrittenIsNeverFollowed) {
  image("victim.img", diskImageFs::fat32, 64 * kMiB, "VICTIM");
  const std::string victim = disks + "victim.img", moved = disks + "moved.img";
  const std::string before = md5Of(victim);
  stubTool("syslinux", "mv '" + stick + "' '" + moved + "' && ln -s '" + victim + "' '" + stick +
                           "' && exec /usr/bin/syslinux \"$@\"");
  toLastPage(false);
  boxes.answer(vxwin::IDYES);
  click("#wizard_done");
  EXPECT_EQ(md5Of(victim), before) << "the link was followed";
  // The disk chosen got the whole write, boot sector and files.
  EXPECT_EQ(doneText(), u"USB диск с операционной системой тонких клиентов Varnex готов!");
  const std::string listing = run("/usr/bin/mdir", {"-b", "-a", "-/", "-i", moved + kVolume, "::/"});
  for (const char* f : {"::/ldlinux.sys", "::/syslinux.cfg", "::/packages/kernel"})
    EXPECT_NE(listing.find(f), std::string::npos) << f << "\n" << listing;
  EXPECT_NE(run("/usr/sbin/sfdisk", {"-d", moved}).find("bootable"), std::string::npos);
}

TEST_F(writerTest, aRaspberryPiCardGetsTheBootTreeAndItsAdditions) {
  toLastPage(true);
  ASSERT_EQ(kind(), 7);
  wizard().setupType = setupNone;
  ASSERT_TRUE(ui.choose("select#config_resolution", "option[value='16']"));
  ASSERT_TRUE(ui.choose("select#config_rotate", "option[value='2']"));
  const std::u16string mode = ui.attribute("select#config_resolution option:current", "value");
  const std::u16string turn = ui.attribute("select#config_rotate option:current", "value");
  boxes.answer(vxwin::IDYES);
  click("#generatesd");
  ASSERT_EQ(boxTexts().size(), 1u) << vxfs::toUtf8(boxTexts().back());
  EXPECT_EQ(doneText(), u"SD карта с операционной системой тонких клиентов Varnex для Raspberry\u00a0Pi готова!");
  const std::string listing = mdir();
  for (const char* f : {"::/kernel8.img", "::/overlays/a.dtbo", "::/configs/initrd.vxc"})
    EXPECT_NE(listing.find(f), std::string::npos) << f;
  for (const char* f : {"ldlinux.sys", "packages", "syslinux.cfg"}) EXPECT_EQ(listing.find(f), std::string::npos) << f;
  // The version's config.txt lacks its last line end: it is added before the settings.
  EXPECT_EQ(mtype("config.txt"), "arm_64bit=1\nkernel=kernel8.img\nhdmi_group=2\nhdmi_mode=" + vxfs::toUtf8(mode) +
                                     "\ndisplay_rotate=" + vxfs::toUtf8(turn) + "\n");
  // The whole kernel line (longer than 63 bytes) after the word, with no line end.
  EXPECT_EQ(mtype("cmdline.txt"), "no_setup " + piCmdline);
  fsckVolume();
}

TEST_F(writerTest, declinedWritesAndFailedToolsLeaveTheRightState) {
  const std::string before = md5Of(stick);
  // No to the confirmation: the pages again, the disk untouched.
  toLastPage(false);
  boxes.answer(vxwin::IDNO);
  click("#wizard_done");
  EXPECT_TRUE(pagesShown());
  EXPECT_TRUE(vxwin::isWindow(wizard().wizardWindow));
  EXPECT_EQ(md5Of(stick), before);
  click("#wizard_cancel");
  // A cmdline.txt that is too long for any kernel line is refused before the card is touched.
  install.writeFile(install.folder(6) + "7.1.15/pi2/localboot/cmdline.txt", std::string(5000, 'x'));
  toLastPage(true);
  wizard().setupType = setupHidden;
  boxes.answer(vxwin::IDYES).answer(vxwin::IDOK);
  click("#generatesd");
  EXPECT_EQ(boxTexts().back(), u"Произошла ошибка при записи диска");
  EXPECT_FALSE(vxwin::isWindow(wizard().wizardWindow));
  EXPECT_EQ(md5Of(stick), before);
  // syslinux fails: its box, then the wizard's, and the wizard closes.
  stubTool("syslinux", "exit 3");
  toLastPage(false);
  const std::size_t shown = boxTexts().size();
  boxes.answer(vxwin::IDYES).answer(vxwin::IDOK).answer(vxwin::IDOK);
  click("#wizard_done");
  ASSERT_EQ(boxTexts().size(), shown + 3);
  EXPECT_EQ(boxTexts()[shown + 1],
            u"Ошибка при установке. Возможно, недостаточно прав. Для работы вы должны иметь права "
            u"локального Администратора.");
  EXPECT_EQ(boxTexts()[shown + 2], u"Произошла ошибка при записи диска");
  // An empty volume raises no "Failed to delete all files." (the write above emptied it).
  for (const auto& text : boxTexts()) EXPECT_NE(text, u"Failed to delete all files.");
  EXPECT_EQ(("\n" + mdir()).find("\n::/"), std::string::npos);
}

// What the test does while a writer runs: the writer serves the window's messages while its tools run, and this
// is one of them.
vxwin::LRESULT writerTest::midWriteProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  if (msg != vxwin::WM_APP || !duringWrite) return vxwin::defWindowProc(hwnd, msg, wParam, lParam);
  HWND w = wizard().wizardWindow;
  duringWrite->ui.escape();
  duringWrite->ui.enter();
  vxwin::sendMessage(w, vxwin::WM_CLOSE, 0, 0);
  seenDuringWrite.ran = true;
  seenDuringWrite.windowStayed = vxwin::isWindow(w) && wizard().wizardWindow == w;
  seenDuringWrite.waitShown = duringWrite->style("div#wizardwait", "display") == u"block";
  seenDuringWrite.pagesHidden = !duringWrite->pagesShown();
  return 0;
}

TEST_F(writerTest, whileAWriterRunsTheWizardStaysAndTheChoicesAreStoredOnlyAfterASuccess) {
  ASSERT_TRUE(saveNetworkChoice(2, "JP"));
  ASSERT_TRUE(saveSetupHash("0123456789abcdef0123456789abcdef"));
  auto stored = [] {
    std::uint32_t network = 99;
    std::string country;
    std::u16string hash;
    loadNetworkChoice(&network, country);
    loadSetupHash(hash);
    return std::to_string(network) + " " + country + " " + vxfs::toUtf8(hash);
  };
  const std::string before = stored();
  ASSERT_EQ(before, "2 JP 0123456789abcdef0123456789abcdef");
  // Declined, and failed at syslinux: nothing is stored.
  toLastPage(false);
  click("#network_net");
  boxes.answer(vxwin::IDNO);
  click("#wizard_done");
  EXPECT_EQ(stored(), before);
  click("#wizard_cancel");
  stubTool("syslinux", "exit 3");
  toLastPage(false);
  click("#network_net");
  boxes.answer(vxwin::IDYES).answer(vxwin::IDOK).answer(vxwin::IDOK);
  click("#wizard_done");
  EXPECT_FALSE(vxwin::isWindow(wizard().wizardWindow));
  EXPECT_EQ(stored(), before);
  // A write that succeeds: Esc, Enter and the close box while it runs change nothing, and its last step stores
  // the choices (DHCP now; the country and the password hash the pages showed).
  bootVersion();
  toLastPage(false);
  ASSERT_EQ(kind(), 7);
  click("#network_net");
  HWND probe = vxtest::ownClassWindow(u"WizardMidWrite", {}, midWriteProc);
  duringWrite = this;
  seenDuringWrite = {};
  ASSERT_TRUE(vxwin::postMessage(probe, vxwin::WM_APP, 0, 0));
  boxes.answer(vxwin::IDYES);
  click("#wizard_done");
  duringWrite = nullptr;
  vxwin::destroyWindow(probe);
  vxwin::unregisterClass(u"WizardMidWrite");
  EXPECT_TRUE(seenDuringWrite.ran);
  EXPECT_TRUE(seenDuringWrite.windowStayed);
  EXPECT_TRUE(seenDuringWrite.waitShown);
  EXPECT_TRUE(seenDuringWrite.pagesHidden);
  ASSERT_TRUE(vxwin::isWindow(wizard().wizardWindow));
  EXPECT_EQ(doneText(), u"USB диск с операционной системой тонких клиентов Varnex готов!");
  EXPECT_EQ(kind(), 7);
  EXPECT_EQ(stored(), "1 JP 0123456789abcdef0123456789abcdef");
  // Once it is done the close button and Esc close the wizard again.
  ASSERT_TRUE(ui.escape());
  EXPECT_FALSE(vxwin::isWindow(wizard().wizardWindow));
}

TEST_F(writerTest, theUsbImageIsBuiltAndAFailedBuildKeepsTheOldOne) {
  const std::string iso = install.root() + "out dir/";
  install.makeFolder(iso);
  // The user chose a name with markup in it: it is shown as text.
  const std::string path = iso + "a<b>&c.iso";
  toLastPage(false, 0);
  ASSERT_EQ(wizard().usbType, 1);
  dialogs.choose(u16(path));
  click("#wizard_done");
  ASSERT_EQ(dialogs.shown().size(), 1u);
  const auto asked = dialogs.shown()[0].dialog;
  EXPECT_TRUE(asked.save);
  EXPECT_EQ(asked.request.fileName, u"varnex.iso");
  EXPECT_EQ(asked.request.title, u"Сохранение образа компакт-диска");
  EXPECT_EQ(asked.request.defaultExtension, u"iso");
  EXPECT_EQ(boxTexts().size(), 0u);
  EXPECT_NE(doneText().find(u16(path)), std::u16string::npos) << vxfs::toUtf8(doneText());
  EXPECT_EQ(ui.count("div#wizardwait div#text b"), 0u);
  EXPECT_NE(ui.html("div#wizardwait div#text").find("a&lt;b&gt;&amp;c.iso"), std::string::npos);
  const std::string info = run("/usr/bin/isoinfo", {"-d", "-i", path});
  EXPECT_NE(info.find("Volume id: Varnex Boot USB"), std::string::npos) << info;
  EXPECT_NE(info.find("El Torito"), std::string::npos) << info;
  const std::string files = run("/usr/bin/isoinfo", {"-f", "-i", path});
  for (const char* f : {"/BOOT/ISOLINUX.BIN", "/BOOT/LDLINUX.C32", "/BOOT/ISOLINUX.CFG", "/BOOT/KERNEL.",
                        "/BOOT/MEMTEST.", "/PACKAGES/BASE.PKG", "/CONFIGS/INITRD.VXC", "/INSTALL/README.TXT"})
    EXPECT_NE(files.find(f), std::string::npos) << f << "\n" << files;
  EXPECT_EQ(files.find("SYSLINUX.CFG"), std::string::npos);
  EXPECT_EQ(run("/usr/bin/isoinfo", {"-i", path, "-x", "/BOOT/ISOLINUX.CFG;1"}),
            "default varnex\nlabel varnex\n  kernel KERNEL\n  append vxboot=usb1 quiet\nlabel memtest\n"
            "  kernel MEMTEST\nlabel local\n  localboot 0\n");
  click("#wizard_endcancel");
  // Builds that fail keep the image there: a tool that fails, and one that exits 0 without an image.
  const std::string old = fileBytes(path);
  for (const char* body : {"exit 1", "exit 0", "echo partial > \"$2\"; exit 2"}) {
    SCOPED_TRACE(body);
    stubTool("mkisofs", body);
    toLastPage(false, 0);
    dialogs.choose(u16(path));
    boxes.answer(vxwin::IDYES).answer(vxwin::IDOK).answer(vxwin::IDOK);  // the image is there: replace it
    const std::size_t shown = boxTexts().size();
    click("#wizard_done");
    ASSERT_EQ(boxTexts().size(), shown + 3);
    EXPECT_EQ(boxTexts()[shown], u16(path) + u" уже существует.\nЗаменить его?");
    EXPECT_EQ(boxTexts()[shown + 1],
              u"Ошибка при формировании образа. Возможно, программа не смогла создать файл в указанном "
              u"месте из-за отсутствия прав на запись.");
    EXPECT_EQ(fileBytes(path), old);
  }
  // Cancelling the save dialog: back to the pages, the staged tree in place; a folder is never a target.
  toLastPage(false, 0);
  dialogs.cancel();
  click("#wizard_done");
  EXPECT_TRUE(pagesShown());
  EXPECT_EQ(vxfs::stat(wizard().targetRoot + u"boot\\isolinux.cfg"), vxfs::Kind::file);
  EXPECT_FALSE(buildIsoImage(wizard().targetRoot, u16(iso), u"Varnex Boot USB"));
  std::vector<vxfs::DirEntry> left;
  ASSERT_TRUE(vxfs::list(u16(iso), u"*", left));
  EXPECT_EQ(left.size(), 1u);  // no temporary file stays behind
}

// A version link that cannot be copied stops a write before anything is reported ready: its box, then the
// wizard's; the stick keeps its bytes and no image is asked for.
TEST_F(writerTest, aRefusedLinkStopsTheWriteBeforeAnythingIsReportedReady) {
  const std::string kernel = install.folder(6) + "7.1.15/packages/kernel";
  install.writeFile(install.root() + "outside/kernel", "a kernel from elsewhere\n");
  ASSERT_EQ(::unlink(kernel.c_str()), 0);
  ASSERT_EQ(::symlink((install.root() + "outside/kernel").c_str(), kernel.c_str()), 0);
  const std::u16string refusal = u"Ссылка \"" + vxfs::consolePath(kernel) + u"\" не скопирована на носитель";
  const std::string before = md5Of(stick);
  for (const bool image : {false, true}) {
    SCOPED_TRACE(image ? "USB image" : "USB disk");
    toLastPage(false, image ? 0 : 1);
    if (image) dialogs.choose(u16(install.root() + "stick.iso"));
    if (!image) boxes.answer(vxwin::IDYES);
    boxes.answer(vxwin::IDOK).answer(vxwin::IDOK);
    const std::size_t shown = boxTexts().size();
    click("#wizard_done");
    const std::vector<std::u16string> texts = boxTexts();
    ASSERT_EQ(texts.size(), shown + (image ? 2 : 3));
    EXPECT_EQ(texts[texts.size() - 2].rfind(refusal, 0), 0u) << vxfs::toUtf8(texts[texts.size() - 2]);
    EXPECT_EQ(texts.back(), u"Произошла ошибка при записи диска");
    EXPECT_FALSE(vxwin::isWindow(wizard().wizardWindow));
  }
  EXPECT_EQ(md5Of(stick), before);
  EXPECT_EQ(dialogs.shown().size(), 0u);
  EXPECT_FALSE(install.exists(install.root() + "stick.iso"));
}

// The image file reaches the disk before it takes the chosen name, and its folder after the rename; a flush that
// fails leaves no new image under that name (an old one stays when the image's own flush failed).
TEST_F(writerTest, theIsoImageIsFlushedBeforeItIsRenamedIntoPlace) {
  stubTool("mkisofs", "printf new > \"$2\"");
  const std::string folder = install.root() + "images/", path = folder + "boot.iso";
  install.makeFolder(folder);
  struct noHookAfter {
    ~noHookAfter() { setIsoFlushHookForTests(nullptr); }
  } reset;
  const struct {
    const char* name;
    int failing;  // the flush that fails: 1 the image's, 2 the folder's, 0 none
    bool old;     // an image of that name was there before
    bool built;
    const char* left;  // the chosen name's content afterwards, nullptr: missing
  } cases[] = {
      {"both flushes succeed", 0, true, true, "new"},
      {"the image's flush fails", 1, true, false, "old"},
      {"the image's flush fails, no image before", 1, false, false, nullptr},
      {"the folder's flush fails", 2, false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(path.c_str());
    if (c.old) install.writeFile(path, "old");
    std::vector<std::pair<std::string, std::string>> seen;  // what was flushed, and the chosen name's content then
    setIsoFlushHookForTests([&](const std::string& flushed) {
      seen.emplace_back(flushed, install.exists(path) ? fileBytes(path) : "-");
      return int(seen.size()) != c.failing;
    });
    EXPECT_EQ(buildIsoImage(vxfs::consolePath(folder), vxfs::consolePath(path), u"Varnex Boot USB"), c.built);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].first.rfind(path + ".", 0), 0u) << seen[0].first;  // the temporary file, not renamed yet
    EXPECT_EQ(seen[0].second, c.old ? "old" : "-");
    if (c.failing == 1) {
      EXPECT_EQ(seen.size(), 1u);
    } else {
      ASSERT_EQ(seen.size(), 2u);
      EXPECT_EQ(seen[1].first + "/", folder);
      EXPECT_EQ(seen[1].second, "new");
    }
    EXPECT_EQ(install.exists(path) ? fileBytes(path) : std::string("-"), c.left ? c.left : "-");
    std::vector<vxfs::DirEntry> inFolder;
    ASSERT_TRUE(vxfs::list(vxfs::consolePath(folder), u"*", inFolder));
    EXPECT_EQ(inFolder.size(), c.left ? 1u : 0u);  // no temporary file stays behind
  }
}

// The close box and Esc taken while the writer runs but not yet dispatched when it ends (the image is being
// flushed: nothing is served then) are spent as the writer's: the wizard stays on its result, and the main
// window is neither closed nor enabled behind it.
TEST_F(writerTest, aCloseAndEscTakenWhileTheImageIsFlushedDoNotActAfterTheWriter) {
  stubTool("mkisofs", "printf new > \"$2\"");
  const std::string path = install.root() + "held.iso";
  struct noHookAfter {
    ~noHookAfter() { setIsoFlushHookForTests(nullptr); }
  } reset;
  HWND main = mainWindow;  // closed by its default handling, should a close reach it
  toLastPage(false, 0);
  HWND w = wizard().wizardWindow;
  vxwin::enableWindow(main, false);  // as the wizard's modal loop leaves it
  int posted = 0;
  setIsoFlushHookForTests([&](const std::string&) {
    // The browser's close box and Esc, in the order the mirror queues them.
    if (!posted++) {
      vxwin::postMessage(w, vxwin::WM_CLOSE, 0, 0);
      vxwin::postTask(
          w, [this] { ui.escape(); }, true);
    }
    return true;
  });
  dialogs.choose(u16(path));
  click("#wizard_done");
  ui.pump();
  EXPECT_EQ(posted, 2);  // the image and its folder
  ASSERT_TRUE(vxwin::isWindow(w));
  EXPECT_EQ(wizard().wizardWindow, w);
  EXPECT_NE(doneText().find(u"подготовлен"), std::u16string::npos) << vxfs::toUtf8(doneText());
  EXPECT_TRUE(vxwin::isWindow(main));
  EXPECT_FALSE(vxwin::isWindowEnabled(main));
  // Afterwards the close box closes it as before.
  vxwin::sendMessage(w, vxwin::WM_CLOSE, 0, 0);
  EXPECT_FALSE(vxwin::isWindow(w));
  EXPECT_TRUE(vxwin::isWindowEnabled(main));
}

TEST_F(writerTest, settingsFileKeysFollowThePages) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::u16string>> fields;  // "#id" clicks, "input#x" values
    std::string expected;
  } cases[] = {
      {"static with two DNS servers as typed",
       {{"#network_local", u""},
        {"input#clientIP", u""},
        {"input#netmask", u"255.255.255.0"},
        {"input#routerIP", u"192.0.2.1"},
        {"input#nameserverIP", u"192.0.2.53,192.0.2.54"}},
       "clientIP|netmask = 255.255.255.0\r\nrouterIP = 192.0.2.1\r\nnameserverIP = 192.0.2.53,192.0.2.54\r\n"},
      {"http with its port and prefix",
       {{"#network_net", u""}, {"#config_http", u""}, {"input#httpPort", u"8080"}, {"input#httpPrefix", u"/varnex/"}},
       "clientIP = *\r\nconfig = http\r\n|httpPort = 8080\r\ntftpPrefix = /varnex/\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(false, 0);
    while (wizard().currentPage < wizard().pageCount - 1) {
      for (const auto& [selector, value] : c.fields) {
        if (!ui.exists(selector) || ui.has_state(selector, STATE_DISABLED)) continue;
        if (selector[0] == '#') {
          ui.click(selector);
        } else {
          ui.set_value(selector, value);
        }
        ui.pump();
      }
      click("#wizard_next");
    }
    dialogs.cancel();
    click("#wizard_done");
    const std::string file = fileBytes(vxfs::nativePath(wizard().targetRoot) + "configs/initrd.vxc");
    // Each "|"-separated piece is in the file; a piece before the first "|" names a key that must be absent.
    std::string rest = c.expected;
    const std::size_t bar = rest.find('|');
    const std::string absent = rest.substr(0, bar);
    if (absent.find('=') == std::string::npos) EXPECT_EQ(file.find(absent + " ="), std::string::npos) << file;
    else EXPECT_NE(file.find(absent), std::string::npos) << file;
    EXPECT_NE(file.find(rest.substr(bar + 1)), std::string::npos) << file;
    click("#wizard_cancel");
  }
}

TEST_F(writerTest, theUefiLoadersAndTheirSetupWord) {
  // Without a 32-bit loader in the bin folder: bootx64.efi alone. With it: both and grub.cfg, which carries the
  // setup word that isolinux.cfg never does.
  for (bool ia32 : {false, true}) {
    SCOPED_TRACE(ia32);
    if (ia32) install.writeFile(binFolder() + "bootia32.efi", "ia32 loader\n");
    toLastPage(false, 0);
    click("#setup_type_hidesetup");
    const std::string path = install.root() + (ia32 ? "b.iso" : "a.iso");
    dialogs.choose(u16(path));
    click("#wizard_done");
    const std::string files = run("/usr/bin/isoinfo", {"-f", "-i", path});
    EXPECT_NE(files.find("/EFI/BOOT/BOOTX64.EFI"), std::string::npos) << files;
    EXPECT_EQ(files.find("/EFI/BOOT/BOOTIA32.EFI") != std::string::npos, ia32) << files;
    EXPECT_EQ(files.find("/EFI/BOOT/GRUB.CFG") != std::string::npos, ia32) << files;
    if (ia32) {
      EXPECT_EQ(run("/usr/bin/isoinfo", {"-i", path, "-x", "/EFI/BOOT/GRUB.CFG;1"}),
                "set timeout=0\nset timeout_style=hidden\nset default=0\nmenuentry \"Thin Client OS\" {\n"
                "\tlinux /EFI/BOOT/bootx64.efi vxboot=usb hide_setup quiet\n}\n");
    }
    EXPECT_NE(run("/usr/bin/isoinfo", {"-i", path, "-x", "/BOOT/ISOLINUX.CFG;1"}).find("append vxboot=usb1 quiet"),
              std::string::npos);
    click("#wizard_endcancel");
  }
}

TEST_F(writerTest, aValueWithALineEndNeverAddsAKey) {
  // The hash field is text the page holds: a line end in it would start a key of its own.
  for (const char16_t* value : {u"0123456789abcdef0123456789abcdef\nconfig = local", u"abc\rdef", u"x\u010Ay"}) {
    toLastPage(false, 0);
    click("#use_password");
    ASSERT_TRUE(ui.find("input#str_editValue").set_value(value));
    boxes.answer(vxwin::IDOK);
    const std::size_t shown = boxTexts().size();
    click("#wizard_done");
    ASSERT_EQ(boxTexts().size(), shown + 1);
    EXPECT_EQ(boxTexts().back(), u"Произошла ошибка при записи диска");
    EXPECT_EQ(dialogs.shown().size(), 0u);  // failed before the image was asked for
    const std::string file = fileBytes(vxfs::nativePath(wizard().targetRoot) + "configs/initrd.vxc");
    EXPECT_EQ(file.find("setupPassword"), std::string::npos) << file;
  }
}

// ---------------------------------------------------------------- digest

std::u16string independentDigest(const std::string& password, std::uint8_t digestByte) {
  const std::string p = password.substr(0, 16);
  unsigned char inner[16], outer[16];
  unsigned n = 0;
  EVP_Digest(p.data(), p.size(), inner, &n, EVP_md5(), nullptr);
  std::string message(reinterpret_cast<const char*>(inner), 16);
  message += char(digestByte);
  message += p;
  EVP_Digest(message.data(), message.size(), outer, &n, EVP_md5(), nullptr);
  std::u16string hex;
  for (unsigned char c : outer) {
    const char* digits = "0123456789abcdef";
    hex += char16_t(digits[c >> 4]);
    hex += char16_t(digits[c & 15]);
  }
  return hex;
}

TEST_F(wizardTest, theSetupPasswordDigestIsShownAsItIsTyped) {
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
  EXPECT_EQ(setupPasswordHash(u"пароль"), independentDigest("пароль", 0x3C));
  EXPECT_EQ(setupPasswordHash(u""), independentDigest("", 0x3C));
  aesResetSettings();
}

// ---------------------------------------------------------------- pages and remembered choices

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
    for (const element& o : ui.find_all("select#wifi_country option[selected]")) selected.push_back(o.text());
    // A country of the first group is marked in both places.
    EXPECT_EQ(selected, (std::vector<std::u16string>{c.selected, c.selected}));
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
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  open(false);
  EXPECT_TRUE(ui.has_state("#use_password", STATE_CHECKED));
  EXPECT_FALSE(ui.has_attribute("div#div_password", "disabled"));
  EXPECT_EQ(ui.text("input#str_editValue"), u"0123456789abcdef0123456789abcdef");
  click("#wizard_cancel");
  // Values of 50 bytes; a longer stored hash is cut to 34 characters.
  ASSERT_TRUE(saveSetupHash("0123456789012345678901234567890123456789"));
  EXPECT_TRUE(loadSetupHash(hash));
  EXPECT_EQ(hash, u"0123456789012345678901234567890123");
  ASSERT_TRUE(saveSetupHash(""));
  EXPECT_TRUE(loadSetupHash(hash));
  EXPECT_EQ(hash, u"");
}

TEST_F(wizardTest, terminalListsPutPseudoTerminalsLastAndEscapeNames) {
  std::vector<std::unique_ptr<::terminal>> owned;
  auto add = [&](const char* mac) {
    MAC m;
    m.parse(mac, ':');
    owned.push_back(std::make_unique<::terminal>(m, 0, "host", u""));
    ASSERT_TRUE(uiTerminals::add(owned.back().get()));
  };
  add("BB:BB:BB:BB:BB:BB");
  add("00:1A:2B:00:00:01");
  add("5D:5D:5D:5D:5D:5D");
  add("00:1A:2B:00:00:02");
  const std::u16string options = configSelectOptionsHtml(u"bb.bb.bb.bb.bb.bb");
  const std::size_t first = options.find(u"00:1A:2B:00:00:01"), second = options.find(u"00:1A:2B:00:00:02"),
                    usb = options.find(u"mac=\"BB:BB:BB:BB:BB:BB\" selected"), sd = options.find(u"5D:5D:5D:5D:5D:5D");
  ASSERT_NE(usb, std::u16string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, usb);
  EXPECT_LT(usb, sd);
  EXPECT_NE(options.find(u">Загрузочный USB</option>"), std::u16string::npos);
  // A group's name comes from a file anyone with the console may edit: it is text, never markup.
  groupRecord group;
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
  EXPECT_EQ(rows.find(u"BB:BB"), std::u16string::npos);
  EXPECT_EQ(rows.find(u"5D:5D"), std::u16string::npos);
  uiTerminals::reset();
}

TEST_F(wizardTest, versionListsOfferVersionsWithTheFilesOfTheMode) {
  const std::string tftp = install.folder(6);
  install.makeFolder(tftp + "6.2.79/packages/");
  install.makeFolder(tftp + "7.1.15/packages/");
  install.makeFolder(tftp + "7.1.15/pi2/localboot/");
  install.writeFile(tftp + "6.2.79/version", "6.2.79\n");
  install.writeFile(tftp + "7.1.15/version", "7.1.15\n");
  install.writeFile(tftp + "6.2.79/varnex.pxe", "x");
  install.writeFile(tftp + "7.1.15/varnex.pxe", "x");
  installedVersions.reset();
  installedVersions.scan();
  ASSERT_EQ(installedVersions.count(), 2);
  open(false);
  std::vector<std::u16string> values;
  for (const element& o : ui.find_all("widget#version_select option")) values.push_back(o.attribute("value"));
  EXPECT_EQ(values, (std::vector<std::u16string>{u"7.1.15", u"6.2.79"}));
  EXPECT_TRUE(ui.has_state("widget#version_select option[value='7.1.15']", STATE_CURRENT));
  std::u16string path;
  EXPECT_TRUE(selectedVersionName(getWizardRoot(), path));
  EXPECT_EQ(path, fileio::folder(fileio::tftpdroot) + u"7.1.15\\");
  click("#wizard_cancel");
  // SD mode fills the list when the version page is reached, with the Raspberry Pi versions only.
  usualDisks();
  open(true);
  EXPECT_EQ(ui.count("widget#version_select option"), 0u);
  tick();
  click(tab(7));
  values.clear();
  for (const element& o : ui.find_all("widget#version_select option")) values.push_back(o.attribute("value"));
  EXPECT_EQ(values, (std::vector<std::u16string>{u"7.1.15"}));
}

// ---------------------------------------------------------------- readers

TEST(wizardReaders, dnsLists) {
  const struct {
    const char16_t* text;
    bool accepted;
  } cases[] = {
      {u"", true},
      {u"192.0.2.1", true},
      {u"192.0.2.1; 192.0.2.2", true},
      {u" 192.0.2.1 ;192.0.2.2\t,192.0.2.3,192.0.2.4", true},
      {u"192.0.2.1; 192.0.2.2,", false},  // two addresses, then nothing after the separator
      {u"192.0.2.1,  ", false},
      {u"1.1.1.1,2.2.2.2,3.3.3.3,4.4.4.4,5.5.5.5", false},
      {u"192.0.2.1,192.0.2", false},
      {u"192.0.2.1 192.0.2.2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dnsListAccepts(c.text), c.accepted) << vxutf::toUtf8(c.text);
}

TEST(wizardReaders, listItemsAndBoundedCopies) {
  const char16_t* cursor = u"  192.0.2.1; 192.0.2.2 ,\t192.0.2.3,";
  std::vector<std::u16string> items;
  char16_t item[64];
  while (nextListItem(&cursor, item)) items.push_back(item);
  EXPECT_EQ(items, (std::vector<std::u16string>{u"192.0.2.1", u"192.0.2.2", u"192.0.2.3"}));
  const std::u16string long64(64, u'1');
  const char16_t* longCursor = long64.c_str();
  EXPECT_FALSE(nextListItem(&longCursor, item));
  EXPECT_EQ(longCursor, long64.c_str());
  const char16_t* last = u"a";
  EXPECT_TRUE(nextListItem(&last, item));
  EXPECT_EQ(last, nullptr);
  EXPECT_FALSE(nextListItem(&last, item));

  char narrow[64];
  EXPECT_TRUE(copyWideToNarrow64(narrow, u"/varnex/"));
  EXPECT_STREQ(narrow, "/varnex/");
  EXPECT_FALSE(copyWideToNarrow64(narrow, std::u16string(70, u'x').c_str()));
  EXPECT_EQ(std::strlen(narrow), 63u);
  EXPECT_FALSE(copyWideToNarrow64(narrow, nullptr));
  EXPECT_STREQ(narrow, "");
  char c35[35];
  EXPECT_FALSE(copy35(c35, std::string(40, 'h').c_str()));
  EXPECT_EQ(std::strlen(c35), 34u);

  char utf8[1024 + 4];
  const std::u16string longText(400, u'ж');  // 800 bytes: whole
  EXPECT_EQ(wideToUtf8Buffer(utf8, longText.c_str()), 800);
  const std::u16string tooLong(600, u'ж');  // cut at 1014 bytes, then "..."
  EXPECT_EQ(wideToUtf8Buffer(utf8, tooLong.c_str()), 1017);
  EXPECT_STREQ(utf8 + 1014, "...");

  char16_t path[260] = {};
  for (int i = 0; i < 300; ++i) wappendChar260(path, u'a');
  EXPECT_EQ(std::char_traits<char16_t>::length(path), 259u);
}

}  // namespace
