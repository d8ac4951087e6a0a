// The boot CD image page (utility 0) on the headless engine: its lists, its reactions, the settings file it
// stages for each choice, the refusals that stop before the save dialog, and real images made by Debian's
// genisoimage as bin/mkisofs and read back with isoinfo.
#include "common/fileio.h"
#include "common/versionController.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "tests/support/mainPageFixture.h"
#include "tests/support/ownClassWindow.h"
#include "tests/support/scopedEnv.h"
#include "vxc/page/busyWork.h"
#include "vxc/page/consoleState.h"
#include "vxc/shell/mainEvents.h"
#include "vxc/shell/mainPage.h"
#include "vxc/utilities/utilities_cd.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kGenisoimage = "/usr/bin/genisoimage";
constexpr const char* kIsoinfo = "/usr/bin/isoinfo";
constexpr const char* kIsolinux = "/usr/lib/ISOLINUX/isolinux.bin";
constexpr const char* kLdlinux = "/usr/lib/syslinux/modules/bios/ldlinux.c32";

bool haveIsoTools() {
  return ::access(kGenisoimage, X_OK) == 0 && ::access(kIsoinfo, X_OK) == 0 && ::access(kIsolinux, R_OK) == 0 &&
         ::access(kLdlinux, R_OK) == 0;
}

std::string isoinfo(const std::vector<std::string>& args) {
  vxproc::Request how;
  how.program = kIsoinfo;
  how.args = args;
  how.captureOutput = true;
  const vxproc::Result r = vxproc::run(how, 60000);
  EXPECT_TRUE(r.succeeded()) << r.output;
  return r.output;
}

std::string utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

class cdPageTest : public vxctest::mainPageFixture {
 protected:
  cdPageTest() : mainPageFixture(0x7C70) {}
  vxwin::ScriptedFileDialogs dialogs;
  std::optional<vxtest::ScopedEnv> tmpEnv;

  void SetUp() override {
    mainPageFixture::SetUp();
    // The staging folder lives in the temporary folder: one of this test's own, so tests running side by side
    // never share it.
    install.makeFolder(install.root() + "tmp/");
    tmpEnv.emplace("TMPDIR", (install.root() + "tmp").c_str());

    const std::string tftp = install.folder(6);
    for (const char* v : {"6.2.79", "7.1.15", "6.3.10"}) {
      const std::string folder = tftp + v + "/";
      install.makeFolder(folder + "packages/sub/");
      install.writeFile(folder + "version", std::string(v) + "\n");
      install.writeFile(folder + "varnex.pxe", "x");
      install.writeFile(folder + "packages/kernel", std::string("kernel ") + v + "\n");
      install.writeFile(folder + "packages/memtest", "memtest\n");
      install.writeFile(folder + "packages/base.pkg", "base\n");
      install.writeFile(folder + "packages/sub/deep.pkg", "not copied\n");
    }
    installedVersions.reset();
    installedVersions.scan();

    const std::string bin = install.folder(2);
    // The bin folder links its tools and boot files, as an installation does.
    if (haveIsoTools()) {
      EXPECT_EQ(::symlink(kGenisoimage, (bin + "mkisofs").c_str()), 0);
      EXPECT_EQ(::symlink(kIsolinux, (bin + "isolinux49.bin").c_str()), 0);
      EXPECT_EQ(::symlink(kLdlinux, (bin + "ldlinux.c32").c_str()), 0);
    } else {
      install.writeFile(bin + "mkisofs", "");
      install.writeFile(bin + "isolinux49.bin", std::string(2048, 'i'));
      install.writeFile(bin + "ldlinux.c32", "ldlinux");
    }

    const std::string graphic = install.folder(15);
    install.makeFolder(graphic + "blue/extra/");
    install.writeFile(graphic + "blue/menu.png", "menu image");
    install.writeFile(graphic + "blue/wait.png", "wait image");
    install.writeFile(graphic + "blue/extra/more.png", "not copied");
    install.makeFolder(graphic + "no-images/");
    install.makeFolder(graphic + "bad.name/");
    install.writeFile(graphic + "bad.name/menu.png", "refused name");

    setConfig(addTerminal("CD:CD:CD:CD:CD:CD", ""), "language=ru\r\n");
    setConfig(addTerminal("00:1A:2B:00:00:01", "t1"), "screensaver=5\r\n");
    setConfig(addTerminal("00:1A:2B:00:00:02", "t2"), "numlock=on\r\n");

    console().consoleMode = toolsMode;
    loadMainDocument();
    HTMLayoutWindowAttachEventHandler(page, mainEventProc, nullptr, HANDLE_BEHAVIOR_EVENT);
    console().currentUtility = cdBootUtility;
    buildMainPage();
    ui.pump();
  }
  void TearDown() override {
    tmpEnv.reset();
    mainPageFixture::TearDown();
  }

  void setConfig(::terminal* t, const std::string& text) {
    const std::string path = install.root() + "config-source.vxc";
    install.writeFile(path, text);
    GUIConfigFile config;
    ASSERT_TRUE(config.load(vxfs::consolePath(path).c_str(), nullptr));
    t->setConfig(config);
  }
  std::string staging() const {
    return install.root() + "tmp/varnex-" + std::to_string(::geteuid()) + "/varnex_iso_generator/";
  }
  std::string stagedSettings() const { return install.readFile(staging() + "configs/initrd.vxc"); }

  void staticAddresses(const std::u16string& client, const std::u16string& mask, const std::u16string& router,
                       const std::u16string& dns, const std::u16string& tftp, const std::u16string& prefix) {
    ASSERT_TRUE(ui.click("button#radioIPcd"));
    const std::pair<const char*, const std::u16string*> fields[] = {
        {"input#clientIP", &client},  {"input#netmask", &mask}, {"input#routerIP", &router},
        {"input#nameserverIP", &dns}, {"input#tftpIP", &tftp},  {"input#tftpPrefix", &prefix}};
    for (const auto& [selector, value] : fields) ui.set_value(selector, *value);
    for (const auto& [selector, value] : fields) EXPECT_EQ(ui.text(selector), *value) << selector;
  }
  bool build() { return ui.click("button#generatecd"); }
};

TEST_F(cdPageTest, thePageListsVersionsTerminalsAndSkinsAndFollowsItsChoices) {
  EXPECT_EQ(ui.text("div.utility_header"), u"Генератор образов компакт-дисков Varnex ");
  std::vector<std::u16string> versions;
  for (const auto& o : ui.find_all("widget#version option")) versions.push_back(o.attribute("id") + u"|" + o.text());
  EXPECT_EQ(versions,
            (std::vector<std::u16string>{u"7.1.15|7.1.15 (beta)", u"6.3.10|6.3.10 (beta)", u"6.2.79|6.2.79"}));
  EXPECT_TRUE(ui.has_state("widget#version option[id='6.2.79']", STATE_CURRENT));

  // Every terminal, pseudo-terminals too, for the default; the boot CD's chosen. Only real ones to tick.
  EXPECT_EQ(ui.count("select#configSelect option"), 3u);
  EXPECT_EQ(ui.text("select#configSelect option[mac='CD:CD:CD:CD:CD:CD']"), u"Загрузочный CD");
  EXPECT_TRUE(ui.has_state("select#configSelect option[mac='CD:CD:CD:CD:CD:CD']", STATE_CURRENT));
  EXPECT_EQ(ui.count("table#individualConfigSelect button[name='individualConfigCheck']"), 2u);
  EXPECT_FALSE(ui.exists("table#individualConfigSelect button[mac='CD:CD:CD:CD:CD:CD']"));

  std::vector<std::u16string> skins;
  for (const auto& b : ui.find_all("div#skinSelect button[name='skinCheck']")) skins.push_back(b.attribute("file"));
  EXPECT_EQ(skins, (std::vector<std::u16string>{u"", u"blue"}));
  EXPECT_TRUE(ui.has_state("div#skinSelect button[file='']", STATE_CHECKED));

  // The address rows follow their radios, the configuration choices theirs, SSID and channel the medium.
  EXPECT_TRUE(ui.has_state("input#clientIP", STATE_DISABLED));
  EXPECT_EQ(ui.attribute("div#divClientIP", "class"), u"radio_list disabled");
  ASSERT_TRUE(ui.click("button#radioIPcd"));
  for (const char* input :
       {"input#clientIP", "input#netmask", "input#routerIP", "input#nameserverIP", "input#tftpIP", "input#tftpPrefix"})
    EXPECT_FALSE(ui.has_state(input, STATE_DISABLED)) << input;
  EXPECT_EQ(ui.attribute("div#divTftpPrefix", "class"), u"radio_list");
  EXPECT_EQ(ui.text("input#netmask"), u"255.255.255.0");
  EXPECT_TRUE(ui.has_state("select#configSelect", STATE_DISABLED));
  ASSERT_TRUE(ui.click("button#radioConfigCD"));
  EXPECT_FALSE(ui.has_state("select#configSelect", STATE_DISABLED));
  EXPECT_FALSE(ui.has_state("table#individualConfigSelect", STATE_DISABLED));
  EXPECT_TRUE(ui.has_state("input#SSID", STATE_DISABLED));
  ASSERT_TRUE(ui.choose_text("select#networkMedia", u"WiFi Wireless"));
  EXPECT_FALSE(ui.has_state("input#SSID", STATE_DISABLED));
  EXPECT_FALSE(ui.has_state("select#channel", STATE_DISABLED));
  EXPECT_EQ(ui.attribute("div#divChannel", "class"), u"radio_list");
  EXPECT_EQ(ui.text("select#channel caption"), u"6");
  EXPECT_TRUE(ui.exists("button#generatecd.command.savebutton"));
  EXPECT_TRUE(ui.exists("button#utilitycdboot_info.command.helpbutton"));
}

// What "configs\initrd.vxc" says for each choice; the save dialog is cancelled, so no image is made.
TEST_F(cdPageTest, theSettingsFileFollowsTheChoices) {
  struct settingsCase {
    const char* name;
    bool fixed;
    std::u16string client, mask, router, dns, tftp, prefix;
    bool configOnDisc;
    bool wifi;
    std::string expected;
  } cases[] = {
      {"DHCP", false, u"", u"", u"", u"", u"", u"", false, false, "clientIP = *\r\nconfig = network\r\n"},
      {"every address", true, u"192.0.2.50", u"255.255.255.0", u"192.0.2.1", u"192.0.2.3", u"192.0.2.2", u"vx\\boot",
       false, false,
       "clientIP = 192.0.2.50\r\nnetmask = 255.255.255.0\r\nrouterIP = 192.0.2.1\r\nnameserverIP = 192.0.2.3\r\n"
       "tftpIP = 192.0.2.2\r\ntftpPrefix = vx\\boot\r\nconfig = network\r\n"},
      {"zero addresses left out, not the netmask", true, u"10.0.0.5", u"0.0.0.0", u"0.0.0.0", u"0.0.0.0", u"0.0.0.0",
       u"", true, false, "clientIP = 10.0.0.5\r\nnetmask = 0.0.0.0\r\nconfig = local\r\n"},
      {"wi-fi", false, u"", u"", u"", u"", u"", u"", false, true,
       "clientIP = *\r\nconfig = network\r\nnetmedia = wifi\r\nwifi_ssid = office7\r\nwifi_channel = 3\r\n"},
  };
  for (const settingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    buildMainPage();
    ui.pump();
    if (c.fixed) staticAddresses(c.client, c.mask, c.router, c.dns, c.tftp, c.prefix);
    if (c.configOnDisc) {
      ASSERT_TRUE(ui.click("button#radioConfigCD"));
    }
    if (c.wifi) {
      ASSERT_TRUE(ui.choose_text("select#networkMedia", u"WiFi Wireless"));
      ASSERT_TRUE(ui.set_value("input#SSID", u"office7"));
      ASSERT_TRUE(ui.choose_text("select#channel", u"3"));
    }
    dialogs.cancel();
    boxes.clear();
    const std::size_t asked = dialogs.shown().size();
    ASSERT_TRUE(build());
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_EQ(dialogs.shown().size(), asked + 1);
    EXPECT_EQ(stagedSettings(), c.expected);
  }
  // The staged tree of the last build stays: the boot files, the packages without subfolders, the default
  // configuration alone (nothing ticked), and no skin.
  const std::string tree = staging();
  EXPECT_EQ(install.readFile(tree + "boot/isolinux.cfg"),
            "default varnex\nlabel varnex\n  kernel KERNEL\n  append vxboot=cdrom quiet\nlabel memtest\n"
            "  kernel MEMTEST\nlabel local\n  localboot 0\n");
  EXPECT_EQ(install.readFile(tree + "boot/kernel"), "kernel 6.2.79\n");
  EXPECT_TRUE(install.exists(tree + "boot/memtest"));
  EXPECT_TRUE(install.exists(tree + "boot/isolinux.bin"));
  EXPECT_TRUE(install.exists(tree + "packages/base.pkg"));
  EXPECT_FALSE(install.exists(tree + "packages/sub"));
  EXPECT_FALSE(install.exists(tree + "configs/config.vxc"));  // the last case downloads its configuration
}

// Each refusal shows its box and stops before the save dialog.
TEST_F(cdPageTest, refusalsStopBeforeTheSaveDialog) {
  struct refusal {
    std::u16string client, mask, router, dns, tftp;
    bool download;
    const char16_t* box;
  } cases[] = {
      {u"", u"255.255.255.0", u"0.0.0.0", u"0.0.0.0", u"0.0.0.0", false, u"IP терминала: incorrect."},
      {u"0.0.0.0", u"255.255.255.0", u"0.0.0.0", u"0.0.0.0", u"0.0.0.0", false,
       u"Нужно указать обязательный параметр \"IP терминала\"."},
      {u"10.0.0.5", u"255.255", u"0.0.0.0", u"0.0.0.0", u"0.0.0.0", false, u"Маска подсети: incorrect."},
      {u"10.0.0.5", u"255.255.255.0", u"300.1.1.1", u"0.0.0.0", u"0.0.0.0", false, u"Основной шлюз: incorrect."},
      {u"10.0.0.5", u"255.255.255.0", u"0.0.0.0", u"", u"0.0.0.0", false, u"Сервер DNS: incorrect."},
      {u"10.0.0.5", u"255.255.255.0", u"0.0.0.0", u"0.0.0.0", u"1.2.3.4.5", false, u"Сервер TFTP: incorrect."},
      {u"10.0.0.5", u"255.255.255.0", u"0.0.0.0", u"0.0.0.0", u"0.0.0.0", true,
       u"Выбрано скачать конфигурацию с TFTP-сервера. Однако IP-адрес сервера TFTP не указан или указан неверно. "},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(vxfs::toUtf8(c.box));
    buildMainPage();
    ui.pump();
    staticAddresses(c.client, c.mask, c.router, c.dns, c.tftp, u"");
    if (!c.download) {
      ASSERT_TRUE(ui.click("button#radioConfigCD"));
    }
    boxes.clear();
    ASSERT_TRUE(build());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].box.text, c.box);
    EXPECT_EQ(boxes.shown()[0].box.caption, u"Error");
    EXPECT_EQ(boxes.shown()[0].box.flags & vxwin::MB_ICONMASK, unsigned(vxwin::MB_ICONERROR));
    EXPECT_TRUE(dialogs.shown().empty());
  }
}

TEST_F(cdPageTest, theImageCarriesTheTreeSettingsConfigurationsAndSkin) {
  if (!haveIsoTools()) GTEST_SKIP() << "genisoimage, isoinfo or isolinux is not installed";
  staticAddresses(u"192.0.2.50", u"255.255.255.0", u"0.0.0.0", u"192.0.2.1", u"192.0.2.2", u"boot");
  ASSERT_TRUE(ui.click("button#radioConfigCD"));
  ASSERT_TRUE(ui.click("table#individualConfigSelect button[mac='00:1A:2B:00:00:02']"));
  ASSERT_TRUE(ui.choose_text("select#networkMedia", u"WiFi Wireless"));
  ASSERT_TRUE(ui.click("div#skinSelect button[file='blue']"));
  ASSERT_TRUE(ui.choose("widget#version", "option[id='7.1.15']"));
  install.makeFolder(install.root() + "out/");
  const std::string image = install.root() + "out/varnex.iso";
  dialogs.choose(vxfs::consolePath(image));
  ASSERT_TRUE(build());
  ASSERT_EQ(dialogs.shown().size(), 1u);
  const vxwin::FileDialogRequest asked = dialogs.shown()[0].dialog.request;
  EXPECT_EQ(asked.title, u"Сохранение образа компакт-диска");
  EXPECT_EQ(asked.fileName, u"varnex.iso");
  EXPECT_EQ(asked.defaultExtension, u"iso");
  ASSERT_EQ(asked.filters.size(), 1u);
  EXPECT_EQ(asked.filters[0].pattern, u"*.iso");
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Образ сформирован");
  EXPECT_NE(boxes.shown()[0].box.text.find(vxfs::consolePath(image)), std::u16string::npos);

  EXPECT_NE(isoinfo({"-d", "-i", image}).find("Volume id: Varnex Boot CD"), std::string::npos);
  const std::string files = isoinfo({"-f", "-i", image});
  for (const char* name :
       {"/BOOT/ISOLINUX.BIN;1", "/BOOT/ISOLINUX.CFG;1", "/BOOT/KERNEL.;1", "/BOOT/MEMTEST.;1", "/PACKAGES/BASE.PKG;1",
        "/PACKAGES/KERNEL.;1", "/CONFIGS/INITRD.VXC;1", "/CONFIGS/CONFIG.VXC;1", "/CONFIGS/00.1A.2B.00.00.02.VXC;1",
        "/CONFIGS/MENU.PNG;1", "/CONFIGS/WAIT.PNG;1"})
    EXPECT_NE(files.find(name), std::string::npos) << name << " in\n" << files;
  // The loader's core and its configuration where the loader looks for them (the bin folder's links followed);
  // that configuration hands over to the image's own in "boot".
  for (const char* name : {"/ISOLINUX/LDLINUX.C32;1", "/ISOLINUX/ISOLINUX.CFG;1"})
    EXPECT_NE(files.find(name), std::string::npos) << name << " in\n" << files;
  EXPECT_EQ(isoinfo({"-i", image, "-x", "/ISOLINUX/ISOLINUX.CFG;1"}),
            "default varnex\nlabel varnex\n  config /boot/isolinux.cfg /boot/\n");
  std::string ldlinux;
  ASSERT_TRUE(vxfs::readFile(vxfs::consolePath(kLdlinux), ldlinux));
  EXPECT_EQ(isoinfo({"-i", image, "-x", "/ISOLINUX/LDLINUX.C32;1"}), ldlinux);
  for (const char* absent : {"DEEP.PKG", "MORE.PNG", "00.1A.2B.00.00.01", "/BOOT/LDLINUX.C32"})
    EXPECT_EQ(files.find(absent), std::string::npos) << absent;
  EXPECT_EQ(isoinfo({"-i", image, "-x", "/CONFIGS/INITRD.VXC;1"}),
            "clientIP = 192.0.2.50\r\nnetmask = 255.255.255.0\r\nnameserverIP = 192.0.2.1\r\ntftpIP = 192.0.2.2\r\n"
            "tftpPrefix = boot\r\nconfig = local\r\nnetmedia = wifi\r\nwifi_ssid = default\r\nwifi_channel = 6\r\n");
  EXPECT_NE(isoinfo({"-i", image, "-x", "/BOOT/ISOLINUX.CFG;1"}).find("  append vxboot=cdrom quiet\n"),
            std::string::npos);
  EXPECT_EQ(isoinfo({"-i", image, "-x", "/BOOT/KERNEL.;1"}), "kernel 7.1.15\n");
  // The configurations are the console's UTF-16 files.
  EXPECT_NE(isoinfo({"-i", image, "-x", "/CONFIGS/CONFIG.VXC;1"}).find(utf16("language=ru")), std::string::npos);
  EXPECT_NE(isoinfo({"-i", image, "-x", "/CONFIGS/00.1A.2B.00.00.02.VXC;1"}).find(utf16("numlock=on")),
            std::string::npos);
  EXPECT_EQ(isoinfo({"-i", image, "-x", "/CONFIGS/MENU.PNG;1"}), "menu image");
}

// A file the image cannot boot without, missing from the bin or the version folder or a link that leads nowhere,
// is named in a box before anything is asked; no image is made.
TEST_F(cdPageTest, aMissingBootFileIsNamedAndNoImageIsMade) {
  const std::string bin = install.folder(2), version = install.folder(6) + "6.2.79/";
  const struct {
    std::string path;
    bool dangling;  // a link to a missing file in its place, else no file at all
  } cases[] = {
      {bin + "ldlinux.c32", false},         {bin + "isolinux49.bin", true},       {bin + "mkisofs", false},
      {version + "packages/kernel", false}, {version + "packages/memtest", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string target;
    char link[512];
    const ssize_t n = ::readlink(c.path.c_str(), link, sizeof link);
    std::string bytes;
    if (n > 0) {
      target.assign(link, std::size_t(n));
    } else {
      ASSERT_TRUE(vxfs::readFile(vxfs::consolePath(c.path), bytes));
    }
    ASSERT_EQ(::unlink(c.path.c_str()), 0);
    if (c.dangling) {
      ASSERT_EQ(::symlink((install.root() + "nowhere").c_str(), c.path.c_str()), 0);
    }
    buildMainPage();
    ui.pump();
    boxes.clear();
    dialogs.choose(vxfs::consolePath(install.root() + "never.iso"));
    EXPECT_FALSE(generatecd());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].box.text, u"Файл \"" + vxfs::consolePath(c.path) + u"\" не найден: носитель не создан.");
    EXPECT_EQ(boxes.shown()[0].box.flags & vxwin::MB_ICONMASK, unsigned(vxwin::MB_ICONERROR));
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_FALSE(install.exists(install.root() + "never.iso"));
    ::unlink(c.path.c_str());
    if (!target.empty()) {
      ASSERT_EQ(::symlink(target.c_str(), c.path.c_str()), 0);
    } else {
      install.writeFile(c.path, bytes);
    }
  }
}

// The installation may link a version's folder, a skin folder or a skin's file in: each is followed (a skin's
// file within the graphic folder only; one that leads out of it is refused with a box that names it).
TEST_F(cdPageTest, linkedVersionsSkinsAndSkinFilesAreFollowed) {
  if (!haveIsoTools()) GTEST_SKIP() << "genisoimage, isoinfo or isolinux is not installed";
  const std::string tftp = install.folder(6), graphic = install.folder(15);
  ASSERT_EQ(::rename((tftp + "7.1.15").c_str(), (install.root() + "7.1.15-real").c_str()), 0);
  ASSERT_EQ(::symlink((install.root() + "7.1.15-real").c_str(), (tftp + "7.1.15").c_str()), 0);
  install.makeFolder(graphic + "shared.files/");
  install.writeFile(graphic + "shared.files/popup.png", "shared popup");
  ASSERT_EQ(::symlink("../shared.files/popup.png", (graphic + "blue/popup.png").c_str()), 0);
  ASSERT_EQ(::symlink((graphic + "blue").c_str(), (graphic + "linked").c_str()), 0);
  buildMainPage();
  ui.pump();
  std::vector<std::u16string> skins;
  for (const auto& b : ui.find_all("div#skinSelect button[name='skinCheck']")) skins.push_back(b.attribute("file"));
  EXPECT_EQ(skins, (std::vector<std::u16string>{u"", u"blue", u"linked"}));
  ASSERT_TRUE(ui.click("div#skinSelect button[file='linked']"));
  ASSERT_TRUE(ui.choose("widget#version", "option[id='7.1.15']"));
  install.makeFolder(install.root() + "out/");
  const std::string image = install.root() + "out/linked.iso";
  dialogs.choose(vxfs::consolePath(image));
  ASSERT_TRUE(build());
  EXPECT_EQ(isoinfo({"-i", image, "-x", "/BOOT/KERNEL.;1"}), "kernel 7.1.15\n");
  EXPECT_EQ(isoinfo({"-i", image, "-x", "/CONFIGS/POPUP.PNG;1"}), "shared popup");
  EXPECT_EQ(isoinfo({"-i", image, "-x", "/CONFIGS/MENU.PNG;1"}), "menu image");

  // A skin's file that leads out of the graphic folder is refused, by name.
  install.writeFile(install.root() + "secret.png", "not the skin's");
  ASSERT_EQ(::symlink((install.root() + "secret.png").c_str(), (graphic + "blue/wait2.png").c_str()), 0);
  buildMainPage();
  ui.pump();
  ASSERT_TRUE(ui.click("div#skinSelect button[file='blue']"));
  boxes.clear();
  EXPECT_FALSE(generatecd());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text.rfind(u"Ссылка \"" + vxfs::consolePath(graphic + "blue/wait2.png") + u"\"", 0),
            0u)
      << vxfs::toUtf8(boxes.shown()[0].box.text);
}

// The page is served while a build waits (for a box, the save dialog or the tool): a second click on the button
// then starts nothing, so the running build keeps its staging folder.
TEST_F(cdPageTest, aClickDuringABuildStartsNoSecondOne) {
  staticAddresses(u"0.0.0.0", u"255.255.255.0", u"0.0.0.0", u"0.0.0.0", u"0.0.0.0", u"");
  bool again = false;
  boxes.then([&](const vxwin::MessageBoxInfo&) {
    again = generatecd();
    return std::optional<int>(vxwin::IDOK);
  });
  ASSERT_TRUE(build());
  EXPECT_TRUE(again);
  EXPECT_EQ(boxes.shown().size(), 1u);
  EXPECT_TRUE(install.exists(staging() + "boot/isolinux.cfg"));
}

// Keys and clicks the user gives while the image's tool runs, and those made then that reach the console only
// after it, act on nothing: the page is served during the wait, and what they start would run under the build
// (a close of the main window ended the console mid-build). Here a click on "Записать на CD", which enables the
// address fields, given from inside the tool's wait and again after it, dated as the mirror dates it.
std::function<void()> duringBuild;

vxwin::LRESULT duringBuildProc(HWND h, vxwin::UINT m, vxwin::WPARAM w, vxwin::LPARAM l) {
  if (m != vxwin::WM_APP) return vxwin::defWindowProc(h, m, w, l);
  if (duringBuild) duringBuild();
  return 1;
}

TEST_F(cdPageTest, inputMadeWhileTheImageIsBuiltActsOnNothing) {
  const std::string bin = install.folder(2);
  const std::string started = install.root() + "tool-started";
  const std::string release = install.root() + "tool-may-end";
  ::unlink((bin + "mkisofs").c_str());
  install.writeFile(bin + "mkisofs", "#!/bin/sh\ntouch '" + started + "'\nwhile [ ! -e '" + release +
                                         "' ]; do sleep 0.02; done\nexit 3\n");
  ::chmod((bin + "mkisofs").c_str(), 0755);
  HWND helper = vxtest::ownClassWindow(u"CdBuildInput", {}, duringBuildProc);
  ASSERT_NE(helper, nullptr);
  const auto clickMadeAt = [&](std::int64_t at) {
    vxwin::setInputMadeAt(at);
    const bool clicked = ui.click("button#radioIPcd");
    vxwin::setInputMadeAt(0);
    return clicked;
  };
  std::int64_t madeDuring = 0;
  bool wasBusy = false;
  duringBuild = [&] {
    wasBusy = busyWork::running();
    madeDuring = vxwin::inputClockNow();
    clickMadeAt(madeDuring);
  };
  // The tool's wait serves messages sent from other threads: the click comes in one, once the tool runs.
  std::thread side([&] {
    for (int i = 0; i < 6000 && !install.exists(started); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    vxwin::sendMessage(helper, vxwin::WM_APP, 0, 0);
    install.writeFile(release, "");  // the wait ends however the click went
  });
  dialogs.choose(vxfs::consolePath(install.root() + "cd.iso"));
  const bool clicked = build();
  side.join();
  duringBuild = nullptr;
  vxwin::destroyWindow(helper);
  vxwin::unregisterClass(u"CdBuildInput");
  ASSERT_TRUE(clicked);
  ASSERT_TRUE(wasBusy) << "the click came from inside the tool's wait";
  EXPECT_TRUE(ui.has_state("input#clientIP", STATE_DISABLED)) << "a click given while the tool ran";
  clickMadeAt(madeDuring);
  EXPECT_TRUE(ui.has_state("input#clientIP", STATE_DISABLED)) << "a click made then, served after";
  ASSERT_TRUE(clickMadeAt(vxwin::inputClockNow() + 1));
  EXPECT_FALSE(ui.has_state("input#clientIP", STATE_DISABLED)) << "a click made after the build acts";
}

// An image already at the chosen path is replaced only when the user says so: No brings the save dialog back,
// and cancelling it then leaves the old image and the wizard's page as they were.
TEST_F(cdPageTest, anExistingImageIsReplacedOnlyAfterTheQuestion) {
  const std::string image = install.root() + "varnex.iso";
  install.writeFile(image, "the old image");
  dialogs.choose(vxfs::consolePath(image)).cancel();
  boxes.answer(vxwin::IDNO);
  ASSERT_TRUE(build());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, vxfs::consolePath(image) + u" уже существует.\nЗаменить его?");
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Сохранение образа компакт-диска");
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[1].dialog.request.fileName, u"varnex.iso");
  EXPECT_EQ(install.readFile(image), "the old image");
}

// A tool that fails, or that ends well without writing the image, is a failed build; an image already at the
// chosen path stays as it was.
TEST_F(cdPageTest, aFailedToolKeepsTheExistingImage) {
  const std::string bin = install.folder(2);
  const std::string image = install.root() + "varnex.iso";
  for (const char* script : {"#!/bin/sh\nexit 3\n", "#!/bin/sh\nexit 0\n"}) {
    SCOPED_TRACE(script);
    ::unlink((bin + "mkisofs").c_str());
    install.writeFile(bin + "mkisofs", script);
    ::chmod((bin + "mkisofs").c_str(), 0755);
    install.writeFile(image, "the old image");
    dialogs.choose(vxfs::consolePath(image));
    boxes.clear();
    boxes.answer(vxwin::IDYES);  // replace it
    ASSERT_TRUE(build());
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].box.text,
              u"Ошибка при формировании образа. Возможно, программа не смогла создать файл в указанном месте из-за "
              u"отсутствия прав на запись.");
    EXPECT_EQ(boxes.shown()[1].box.caption, u"Error");
    EXPECT_EQ(install.readFile(image), "the old image");
  }
}

}  // namespace
