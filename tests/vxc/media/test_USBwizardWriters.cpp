// The wizard's writers on disk images of the demo formatter: the version folders copied with their links, a
// bootable USB disk and a Raspberry Pi card written, declined writes and failed tools, the USB and ISO images,
// and the settings file the pages give.
#include "common/fstream.h"
#include "tests/vxc/media/wizardFixture.h"
#include "vxc/media/USBwizard.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using htmlayout::dom::element;
using vxctest::wizardTest;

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
                          "/usr/bin/isoinfo", "/usr/bin/isohybrid", "/usr/sbin/mkfs.fat", "/usr/bin/mdir",
                          "/usr/lib/ISOLINUX/isolinux.bin", "/usr/lib/syslinux/modules/bios/ldlinux.c32"})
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
  // Through the pages to the last one, with the disk C chosen where the sequence has the disk page and, when
  // given, the network choice clicked on the network page.
  void toLastPage(bool sd, int rights = 1, const char* network = nullptr) {
    open(sd, rights);
    tick();
    while (wizard().currentPage < wizard().pageCount - 1) {
      if (kind() == 1) {
        tick();
        ASSERT_TRUE(ui.choose("widget#disk", "option#C"));
      }
      if (kind() == 3 && network) click(network);
      const int from = wizard().currentPage;
      click("#wizard_next");
      ASSERT_NE(wizard().currentPage, from) << "the page of kind " << kind() << " was not left";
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
            "default varnex\nlabel varnex\n  kernel packages/kernel\n  append vxboot=usb1 hide_setup quiet\n"
            "label memtest\n  kernel packages/memtest\n");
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
  // The stored choice is a fixed address, which the page keeps without the address: each walk takes DHCP there.
  // Declined, and failed at syslinux: nothing is stored.
  toLastPage(false, 1, "#network_net");
  boxes.answer(vxwin::IDNO);
  click("#wizard_done");
  EXPECT_EQ(stored(), before);
  click("#wizard_cancel");
  stubTool("syslinux", "exit 3");
  toLastPage(false, 1, "#network_net");
  boxes.answer(vxwin::IDYES).answer(vxwin::IDOK).answer(vxwin::IDOK);
  click("#wizard_done");
  EXPECT_FALSE(vxwin::isWindow(wizard().wizardWindow));
  EXPECT_EQ(stored(), before);
  // A write that succeeds: Esc, Enter and the close box while it runs change nothing, and its last step stores
  // the choices (DHCP now; the country and the password hash the pages showed).
  bootVersion();
  toLastPage(false, 1, "#network_net");
  ASSERT_EQ(kind(), 7);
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
  for (const char* f :
       {"/BOOT/ISOLINUX.BIN", "/ISOLINUX/LDLINUX.C32", "/ISOLINUX/ISOLINUX.CFG", "/BOOT/ISOLINUX.CFG", "/BOOT/KERNEL.",
        "/BOOT/MEMTEST.", "/PACKAGES/BASE.PKG", "/CONFIGS/INITRD.VXC", "/INSTALL/README.TXT"})
    EXPECT_NE(files.find(f), std::string::npos) << f << "\n" << files;
  EXPECT_EQ(files.find("SYSLINUX.CFG"), std::string::npos);
  EXPECT_EQ(files.find("/BOOT/LDLINUX.C32"), std::string::npos);
  // The loader looks for its core and configuration in "isolinux"; that configuration hands over to "boot".
  EXPECT_EQ(run("/usr/bin/isoinfo", {"-i", path, "-x", "/ISOLINUX/ISOLINUX.CFG;1"}),
            "default varnex\nlabel varnex\n  config /boot/isolinux.cfg /boot/\n");
  // A hybrid image: a master boot record whose first partition, active, starts at the image's start and covers
  // the image, padded to whole 1 MiB cylinders (64 heads, 32 sectors), so that it boots written to a disk.
  const std::string bytes = fileBytes(path);
  ASSERT_GE(bytes.size(), 512u);
  EXPECT_EQ(bytes.size() % (1 << 20), 0u);
  EXPECT_EQ(std::uint8_t(bytes[510]), 0x55);
  EXPECT_EQ(std::uint8_t(bytes[511]), 0xAA);
  const auto le32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
  };
  EXPECT_EQ(std::uint8_t(bytes[446]), 0x80);
  EXPECT_EQ(le32(446 + 8), 0u);
  EXPECT_EQ(std::uint64_t(le32(446 + 12)) * 512, bytes.size());
  EXPECT_EQ(run("/usr/bin/isoinfo", {"-i", path, "-x", "/BOOT/ISOLINUX.CFG;1"}),
            "default varnex\nlabel varnex\n  kernel KERNEL\n  append vxboot=usb1 quiet\nlabel memtest\n"
            "  kernel MEMTEST\nlabel local\n  localboot 0\n");
  click("#wizard_endcancel");
  // Builds that fail keep the image there: a tool that fails, and one that exits 0 without an image. (A version
  // without a UEFI loader: the failures of a UEFI image's steps are named, theUefiBootStepsThatFailAreNamed.)
  ASSERT_EQ(::unlink((install.folder(6) + "7.1.15/bootx64.efi").c_str()), 0);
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
  EXPECT_FALSE(buildIsoImage(wizard().targetRoot, u16(iso), u"Varnex Boot USB", true));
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
    EXPECT_EQ(buildIsoImage(vxfs::consolePath(folder), vxfs::consolePath(path), u"Varnex Boot USB", false), c.built);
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
  stubTool("isohybrid", "exit 0");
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
        {"input#clientIP", u"192.0.2.60"},
        {"input#netmask", u"255.255.255.0"},
        {"input#routerIP", u"192.0.2.1"},
        {"input#nameserverIP", u"192.0.2.53,192.0.2.54"}},
       "clientIP = 192.0.2.60\r\n|netmask = 255.255.255.0\r\nrouterIP = 192.0.2.1\r\nnameserverIP = "
       "192.0.2.53,192.0.2.54\r\n"},
      {"static without a router or DNS server",
       {{"#network_local", u""},
        {"input#clientIP", u"192.0.2.61"},
        {"input#netmask", u""},
        {"input#routerIP", u""},
        {"input#nameserverIP", u""}},
       "routerIP|clientIP = 192.0.2.61\r\nnameserverIP = 0.0.0.0\r\n"},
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

// A fixed address without the terminal's own (empty or 0.0.0.0) is refused by the writer too, should the pages
// have been left around their check: no settings file with a mask and a DNS server but no address.
TEST_F(writerTest, theWriterRefusesAFixedSettingWithoutTheTerminalsAddress) {
  for (const char16_t* client : {u"", u"0.0.0.0"}) {
    SCOPED_TRACE(vxfs::toUtf8(client));
    open(false, 0);
    click("#wizard_next");
    ASSERT_EQ(kind(), 3);
    click("#network_local");
    field("input#clientIP", client);
    field("input#netmask", u"255.255.255.0");
    boxes.clear();
    const std::string path = install.root() + "initrd.vxc";
    {
      fstream f;
      ASSERT_TRUE(f.openWrite(u16(path).c_str(), false));
      EXPECT_FALSE(writeNetworkKeys(f, getWizardRoot()));
      f.closeFile();
    }
    EXPECT_EQ(boxTexts(), std::vector<std::u16string>{kClientIPRequired});
    EXPECT_EQ(fileBytes(path).find("netmask"), std::string::npos) << fileBytes(path);
    click("#wizard_cancel");
  }
}

// A file the medium cannot boot without, missing from the bin or the version folder or a link that leads nowhere,
// is named in a box before the disk is touched or an image asked for; the wizard's failure box follows.
TEST_F(writerTest, aMissingBootFileIsNamedBeforeAnythingIsWritten) {
  const std::string bin = binFolder(), version = install.folder(6) + "7.1.15/";
  const struct {
    std::string path;
    bool image;     // the USB image, else the USB disk
    bool dangling;  // a link to a missing file in its place, else no file at all
  } cases[] = {
      {bin + "syslinux", false, false},
      {bin + "mbr.bin", false, true},
      {version + "packages/kernel", false, false},
      {bin + "isolinux49.bin", true, true},
      {bin + "ldlinux.c32", true, false},
      {bin + "isohybrid", true, false},
      {version + "packages/memtest", true, true},
  };
  const std::string before = md5Of(stick);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string target, bytes;
    char link[512];
    const ssize_t n = ::readlink(c.path.c_str(), link, sizeof link);
    if (n > 0) target.assign(link, std::size_t(n));
    else bytes = fileBytes(c.path);
    ASSERT_EQ(::unlink(c.path.c_str()), 0);
    if (c.dangling) {
      ASSERT_EQ(::symlink((install.root() + "nowhere").c_str(), c.path.c_str()), 0);
    }
    toLastPage(false, c.image ? 0 : 1);
    if (c.image) dialogs.choose(u16(install.root() + "never.iso"));
    boxes.answer(vxwin::IDOK).answer(vxwin::IDOK);
    const std::size_t shown = boxTexts().size();
    click("#wizard_done");
    const std::vector<std::u16string> texts = boxTexts();
    ASSERT_EQ(texts.size(), shown + 2);
    EXPECT_EQ(texts[shown], u"Файл \"" + vxfs::consolePath(c.path) + u"\" не найден: носитель не создан.");
    EXPECT_EQ(texts[shown + 1], u"Произошла ошибка при записи диска");
    EXPECT_FALSE(vxwin::isWindow(wizard().wizardWindow));
    ::unlink(c.path.c_str());
    if (!target.empty()) {
      ASSERT_EQ(::symlink(target.c_str(), c.path.c_str()), 0);
    } else {
      install.writeFile(c.path, bytes);
    }
  }
  EXPECT_EQ(md5Of(stick), before);
  EXPECT_EQ(dialogs.shown().size(), 0u);
  EXPECT_FALSE(install.exists(install.root() + "never.iso"));
}

// The largest bootx64.efi that the USB image's FAT boot image takes (with room for the FAT's own structures): the
// El Torito entry counts its 512-byte sectors in 16 bits.
constexpr std::size_t kLargestLoader = (32760 - 336) * 1024;

std::uint32_t le(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | std::uint8_t(bytes.at(at + std::size_t(i)));
  return v;
}

// The UEFI loaders on the USB image, with the setup word that grub.cfg carries and isolinux.cfg never does, and
// what boots them: the image's FAT boot image holds the tree's EFI\BOOT files, the boot catalog's second entry
// (platform EFI) and the master boot record's second partition (type EFI system) both cover it, and a GPT is
// there too. A version without bootx64.efi gets the image as it always was: one entry, one partition.
TEST_F(writerTest, theUefiLoadersAndWhatBootsThemOnTheUsbImage) {
  const struct {
    const char* name;
    std::size_t loader;  // bytes of the version's bootx64.efi, 0: none
    bool ia32;           // the bin folder holds a 32-bit loader
  } cases[] = {
      {"no UEFI loader", 0, false},
      {"the 64-bit loader alone", 3000, false},
      {"both loaders and grub.cfg", 3000, true},
      {"the largest loader", kLargestLoader, false},
  };
  const std::string version = install.folder(6) + "7.1.15/";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string loader = c.loader ? std::string(c.loader - 1, 'x') + "\n" : "";
    ::unlink((version + "bootx64.efi").c_str());
    if (c.loader) install.writeFile(version + "bootx64.efi", loader);
    ::unlink((binFolder() + "bootia32.efi").c_str());
    if (c.ia32) install.writeFile(binFolder() + "bootia32.efi", "ia32 loader\n");
    toLastPage(false, 0);
    click("#setup_type_hidesetup");
    const std::string path = install.root() + "uefi" + std::to_string(n++) + ".iso";
    dialogs.choose(u16(path));
    click("#wizard_done");
    ASSERT_EQ(boxTexts().size(), 0u) << vxfs::toUtf8(boxTexts().back());
    const std::string files = run("/usr/bin/isoinfo", {"-f", "-i", path});
    EXPECT_EQ(files.find("/EFI/BOOT/BOOTX64.EFI") != std::string::npos, c.loader > 0) << files;
    EXPECT_EQ(files.find("/BOOT/EFIBOOT.IMG") != std::string::npos, c.loader > 0) << files;
    EXPECT_EQ(files.find("/EFI/BOOT/BOOTIA32.EFI") != std::string::npos, c.ia32) << files;
    EXPECT_EQ(files.find("/EFI/BOOT/GRUB.CFG") != std::string::npos, c.ia32) << files;
    const std::string grub = "set timeout=0\nset timeout_style=hidden\nset default=0\nmenuentry \"Thin Client OS\" {\n"
                             "\tlinux /EFI/BOOT/bootx64.efi vxboot=usb hide_setup quiet\n}\n";
    if (c.ia32) {
      EXPECT_EQ(run("/usr/bin/isoinfo", {"-i", path, "-x", "/EFI/BOOT/GRUB.CFG;1"}), grub);
    }
    EXPECT_NE(run("/usr/bin/isoinfo", {"-i", path, "-x", "/BOOT/ISOLINUX.CFG;1"}).find("append vxboot=usb1 quiet"),
              std::string::npos);
    const std::string bytes = fileBytes(path);
    ASSERT_GT(bytes.size(), 18u * 2048);
    // The boot record (sector 17) names the catalog: its default entry starts ISOLINUX, as before.
    const std::string catalog = bytes.substr(std::size_t(le(bytes, 17 * 2048 + 0x47, 4)) * 2048, 128);
    EXPECT_EQ(std::uint8_t(catalog[32]), 0x88);
    EXPECT_EQ(le(catalog, 38, 2), 4u);
    const bool gpt = bytes.compare(512, 8, "EFI PART") == 0;
    if (!c.loader) {
      EXPECT_NE(std::uint8_t(catalog[65]), 0xEF);
      EXPECT_EQ(std::uint8_t(bytes[446 + 4]), 0x17);
      EXPECT_EQ(std::uint8_t(bytes[462 + 4]), 0);
      EXPECT_FALSE(gpt);
      click("#wizard_endcancel");
      continue;
    }
    // The section header (last, platform EFI) and its bootable entry, no emulation, over the whole boot image.
    EXPECT_EQ(std::uint8_t(catalog[64]), 0x91);
    EXPECT_EQ(std::uint8_t(catalog[65]), 0xEF);
    EXPECT_EQ(std::uint8_t(catalog[96]), 0x88);
    EXPECT_EQ(std::uint8_t(catalog[97]), 0);
    const std::uint32_t sectors = le(catalog, 102, 2), at = le(catalog, 104, 4);
    // What the entry covers is the image's file /BOOT/EFIBOOT.IMG, whole.
    const std::string listed = run("/usr/bin/isoinfo", {"-l", "-i", path});
    const std::size_t name = listed.find("EFIBOOT.IMG;1");
    ASSERT_NE(name, std::string::npos) << listed;
    const std::size_t line = listed.rfind('\n', name) + 1;
    EXPECT_NE(listed.substr(line, name - line).find(" " + std::to_string(std::uint64_t(sectors) * 512) + " "),
              std::string::npos)
        << listed.substr(line, name - line);
    const std::size_t extent = listed.find('[', line);
    ASSERT_LT(extent, name);
    EXPECT_EQ(std::stoul(listed.substr(extent + 1)), at) << listed.substr(line, name - line);
    const std::string fat = install.root() + "efiboot.img";
    install.writeFile(fat, bytes.substr(std::size_t(at) * 2048, std::size_t(sectors) * 512));
    bool ok = false;
    // The partition UEFI firmware starts the disk from.
    EXPECT_EQ(std::uint8_t(bytes[462 + 4]), 0xEF);
    EXPECT_EQ(le(bytes, 462 + 8, 4), at * 4);
    EXPECT_EQ(le(bytes, 462 + 12, 4), sectors);
    EXPECT_TRUE(gpt);
    // The boot image holds the tree's EFI\BOOT files and nothing else; the file system checks clean.
    std::vector<std::string> listing;
    std::istringstream mdir(run("/usr/bin/mdir", {"-b", "-/", "-i", fat, "::/"}));
    for (std::string entry; std::getline(mdir, entry);) listing.push_back(entry);
    std::sort(listing.begin(), listing.end());
    std::vector<std::string> expected = {"::/EFI/", "::/EFI/BOOT/", "::/EFI/BOOT/bootx64.efi"};
    if (c.ia32) expected.insert(expected.end(), {"::/EFI/BOOT/bootia32.efi", "::/EFI/BOOT/grub.cfg"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing, expected);
    const std::string copied = install.root() + "copied.efi";
    ::unlink(copied.c_str());
    run("/usr/bin/mcopy", {"-i", fat, "::/EFI/BOOT/bootx64.efi", copied}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(fileBytes(copied) == loader);
    if (c.ia32) {
      EXPECT_EQ(run("/usr/bin/mtype", {"-i", fat, "::/EFI/BOOT/grub.cfg"}), grub);
      EXPECT_EQ(run("/usr/bin/mtype", {"-i", fat, "::/EFI/BOOT/bootia32.efi"}), "ia32 loader\n");
    }
    const std::string report = run("/usr/sbin/fsck.fat", {"-n", fat}, &ok);
    EXPECT_TRUE(ok) << report;
    click("#wizard_endcancel");
    ::unlink(path.c_str());
  }
}

// A UEFI image's step that fails is named in a box, then the wizard's; no image is made and an old one of the
// chosen name stays. The boot image's steps come before the image is asked for.
TEST_F(writerTest, theUefiBootStepsThatFailAreNamed) {
  const std::string folder = install.root() + "images/", path = folder + "usb.iso";
  install.makeFolder(folder);
  install.writeFile(path, "old image");
  const std::u16string before = u"Ошибка при формировании образа: ";
  const struct {
    const char* name;
    const char* tool;  // the bin tool replaced by a failing script, nullptr: none
    std::size_t loader;
    const char16_t* step;
    bool asked;  // the image's path was asked for
  } cases[] = {
      {"mkfs.fat fails", "mkfs.fat", 10, u"mkfs.fat не создал загрузочный образ UEFI \"boot\\efiboot.img\"", false},
      {"mcopy fails", "mcopy", 10, u"mcopy не записал папку EFI в загрузочный образ UEFI", false},
      {"a loader too large for the boot entry", nullptr, kLargestLoader + 1,
       u"файлы папки EFI\\BOOT не помещаются в загрузочный образ UEFI (не больше 32 МБ)", false},
      {"mkisofs fails", "mkisofs", 10, u"mkisofs не записал образ с загрузочной записью UEFI", true},
      {"isohybrid fails", "isohybrid", 10, u"isohybrid не добавил в образ раздел UEFI", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bootVersion();
    install.writeFile(install.folder(6) + "7.1.15/bootx64.efi", std::string(c.loader, 'x'));
    if (c.tool) stubTool(c.tool, "echo failed; exit 1");
    toLastPage(false, 0);
    const std::size_t asked = dialogs.shown().size();
    if (c.asked) dialogs.choose(u16(path));
    if (c.asked) boxes.answer(vxwin::IDYES);  // the image is there: replace it
    boxes.answer(vxwin::IDOK).answer(vxwin::IDOK);
    const std::size_t shown = boxTexts().size();
    click("#wizard_done");
    EXPECT_EQ(dialogs.shown().size(), asked + (c.asked ? 1 : 0));
    const std::vector<std::u16string> texts = boxTexts();
    ASSERT_EQ(texts.size(), shown + (c.asked ? 3 : 2));
    EXPECT_EQ(texts[texts.size() - 2], before + c.step + u". Носитель не создан.");
    EXPECT_EQ(texts.back(), u"Произошла ошибка при записи диска");
    EXPECT_FALSE(vxwin::isWindow(wizard().wizardWindow));
    EXPECT_EQ(fileBytes(path), "old image");
    std::vector<vxfs::DirEntry> inFolder;
    ASSERT_TRUE(vxfs::list(vxfs::consolePath(folder), u"*", inFolder));
    EXPECT_EQ(inFolder.size(), 1u);  // no temporary file stays behind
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

}  // namespace
