// The boot-media wizard on the headless engine: a console main window, the disk manifests' folder, a UI
// driver on the wizard's window, and the version folders and settings the tests of the wizard and of its
// writers lay out.
#pragma once

#include "common/CLSI.h"
#include "common/aes_encrypt.h"
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/groups.h"
#include "common/versionController.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/utf.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/scopedEnv.h"
#include "tests/support/terminalFixture.h"
#include "tests/support/testDriver.h"
#include "vxc/demo/demoDisks.h"
#include "vxc/demo/demoInstall.h"
#include "vxc/media/USBwizard.h"
#include "vxc/media/isoImage.h"
#include "vxc/media/wizardReaders.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"

#include <cstdlib>
#include <cstring>
#include <openssl/evp.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vxctest {

// Each test gets a clean wizard state, its own main window and a disks folder that the environment
// points to. A test usually lays out images and a manifest, adds a version folder if it needs one,
// calls open(), and then drives the page through the UI driver and reads back tabs, texts and
// styles. The wizard state, drive list, main window and installed versions are shared by the
// process, so SetUp() and TearDown() reset or restore them around each test.
class wizardTest : public terminalFixture {
 protected:
  static std::u16string u16(const std::string& s) { return vxutf::fromUtf8(s); }

  // The base class is constructed first, so install can already be used in this initializer.
  std::string disks = install.root() + "disks/";
  HWND mainWindow = nullptr;
  HWND savedMain = nullptr;
  // Optional because the variable is set in SetUp() and has to be undone at a chosen point of
  // TearDown(), not when the fixture is destroyed.
  std::optional<vxtest::ScopedEnv> disksEnv;
  htmlayout::test::Driver ui;

  void SetUp() override {
    terminalFixture::SetUp();
    disksEnv.emplace("VARNEX_DISKS", disks.c_str());
    install.makeFolder(disks);
    // Drives are reset once the variable names this test's folder, so nothing is carried over from
    // an earlier test's disks.
    vxdrives::resetForTests();
    ui.clock();  // timers of the wizard run on the manual clock
    mainWindow = vxtest::ownClassWindow(u"WizardTestMain", {100, 100, 1200, 900});
    savedMain = vxapp::mainWindow();
    vxapp::setMainWindow(mainWindow);
    // The state outlives a test; without this, pages and window handle of the previous one would
    // still be there.
    wizard() = wizardState{};
    ASSERT_NO_FATAL_FAILURE(installBuiltSkin());
    install.writeFile(install.folder(5) + "fonts/fontello.ttf", "font");
  }
  void TearDown() override {
    // The wizard's window goes before the main window, and only if a test has left one open.
    if (wizard().wizardWindow) vxwin::destroyWindow(wizard().wizardWindow);
    vxapp::setMainWindow(savedMain);
    vxwin::destroyWindow(mainWindow);
    vxwin::unregisterClass(u"WizardTestMain");
    // Undoes the value that open() sets, so that it does not reach the next test.
    setServiceManagerRightsForTests(-1);
    vxdrives::resetForTests();
    disksEnv.reset();
    installedVersions.reset();
    terminalFixture::TearDown();
  }

  void image(const char* name, diskImageFs fs, std::uint64_t bytes, const char* label) {
    // A failed assertion returns only from this helper; the calling test runs on, though it is
    // marked as failed.
    ASSERT_TRUE(writeDiskImage(disks + name, fs, bytes, label));
  }
  void manifest(const std::string& text) { install.writeFile(disks + "manifest", text); }
  // A FAT32 stick on C, an NTFS stick on D, a fixed FAT32 disk, a disk in use and an empty card reader.
  void usualDisks() {
    // Sizes are in MiB shifted to bytes. The ull suffix matters: 4000 shifted by 20 is 4194304000,
    // more than a 32-bit int holds.
    image("stick.img", diskImageFs::fat32, 2000ull << 20, "STICK");
    image("ntfs.img", diskImageFs::ntfs, 1000ull << 20, "");
    image("fixed.img", diskImageFs::fat32, 4000ull << 20, "FIXED");
    image("efi.img", diskImageFs::fat32, 512ull << 20, "EFI");
    // A row holds the kind of drive, its image file and the name, which may contain blanks; the
    // card reader has a dash in place of an image.
    manifest("removable stick.img Acme Stick\nremovable ntfs.img Other Stick\nfixed fixed.img Big Disk\n"
             "inuse efi.img Server\nempty - Reader\n");
  }

  HWND open(bool sd, int rights = 1) {
    // The rights are set before the wizard opens, so that they already apply while it builds its
    // pages.
    setServiceManagerRightsForTests(rights);
    HWND w = USBwizard_open(sd);
    ui.set_window(w);
    ui.pump();
    return w;
  }
  void tick() {
    // Time passes only here: the manual clock moves by 1000, then pumping handles what that has
    // made due.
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
    // One character for each tab from 1 to 7. With tabs 1 and 2 enabled, 3 absent and the others
    // disabled, the result is EE-dddd. Absence is tested first, so a missing tab is not reported
    // as enabled or disabled.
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
    // Large enough that a copy of it takes more than one small buffer.
    install.writeFile(tftp + "packages/base.pkg", std::string(100000, 'p'));
    install.writeFile(tftp + "bootx64.efi", "uefi loader\n");
    install.writeFile(tftp + "pi2/localboot/config.txt", "arm_64bit=1\nkernel=kernel8.img");
    install.writeFile(tftp + "pi2/localboot/cmdline.txt", piCmdline + "\n");
    install.writeFile(tftp + "pi2/localboot/kernel8.img", "pi kernel\n");
    install.writeFile(tftp + "pi2/localboot/overlays/a.dtbo", "overlay\n");
    // The scan comes after the files are written, since it has to find the version just laid out.
    installedVersions.reset();
    installedVersions.scan();
    const std::string bin = binFolder();
    // Old entries are removed first because symlink() fails on an existing name; this also lets a
    // test call bootVersion() twice.
    for (const auto& l : bootToolLinks) {
      ::unlink((bin + l.name).c_str());
      ASSERT_EQ(::symlink(l.target, (bin + l.name).c_str()), 0) << l.name;
    }
  }
  std::string binFolder() const { return vxfs::nativePath(fileio::folder(fileio::bin).str()); }
  // A bin tool replaced by a script with this body.
  void stubTool(const char* name, const std::string& body) {
    // Call this after bootVersion(), which would put its links back over the script. The unlink
    // drops such a link, so the script becomes a file of its own and the link's target is left
    // alone.
    const std::string path = binFolder() + name;
    ::unlink(path.c_str());
    install.writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
  }
  const std::string piCmdline =
      "console=serial0,115200 console=tty1 root=/dev/mmcblk0p2 rootfstype=ext4 fsck.repair=yes rootwait quiet";
  std::u16string doneText() const { return ui.text("div#wizardwait div#text"); }
  bool pagesShown() const {
    // Both the tabs and the buttons must be visible; a display style that is empty also counts as
    // shown.
    return style("div#tabs", "display") != u"none" && style("div#wizard_buttons", "display") != u"none";
  }
  std::u16string style(const std::string& selector, const char* name) const {
    std::u16string out;
    ui.find(selector).get_style_attribute(name, out);
    return out;
  }
  std::vector<std::u16string> diskOptions() const {
    std::vector<std::u16string> out;
    // The ids are collected, not the visible texts, so tests can compare drives without depending
    // on labels.
    for (const htmlayout::dom::element& o : ui.find_all("widget#disk option")) out.push_back(o.attribute("id"));
    return out;
  }
};

}  // namespace vxctest
