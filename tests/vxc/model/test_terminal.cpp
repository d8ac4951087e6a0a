/*
 * Checks a terminal's address rules, its wake-up port, configuration and version files, and the
 * deletion of its folder, all against an installation folder supplied by the fixture. A typical
 * test builds a terminal from a MAC, plants a file or changes a field, saves or loads, and then
 * compares the bytes on disk. Values are often read back through a second object with the same
 * MAC, which can know them only from the file. The functions on the current terminal work through
 * the global `currentTerminal`, which a test must set first.
 */
#include "common/CLSI.h"
#include "common/fileio.h"
#include "common/filtersockets.h"
#include "common/netInterfaces.h"
#include "platform/win/files.h"
#include "platform/win/iphelper.h"
#include "tests/support/terminalFixture.h"
#include "tests/support/utf16Bytes.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"

#include <string>

namespace {

using nettest::macOf;
using vxp::ipv4;
using vxtest::utf16le;
using term = ::terminal;

class terminalTest : public vxctest::terminalFixture {
 protected:
  // `dotted` is the MAC with dots in place of colons, as the folders are named. The closing slash
  // lets a file name be appended directly.
  std::string folder(const char* dotted) const { return install.folder(12) + dotted + "/"; }

  // A terminal in the tables, deleted by the fixture.
  term* added(const char* mac, std::uint32_t ip = 0) {
    term* t = new term(macOf(mac), ip);
    // A fatal assertion cannot be used in a function that returns a value, so a refused terminal
    // fails the test but is still returned.
    EXPECT_TRUE(uiTerminals::add(t));
    return t;
  }
};

// Served interface 10.0.0.1/24.
class terminalAddressTest : public terminalTest {
 protected:
  vxp::TableIpHelper table;

  // The adapter table has to be installed before netInterfaces::init, which takes the served
  // interfaces from it. The reset before it drops what an earlier test may have left there.
  void SetUp() override {
    terminalTest::SetUp();
    vxp::IpAdapter a;
    a.description = u"lan";
    a.mtu = 1500;
    a.unicast = {ipv4(10, 0, 0, 1)};
    table.adapterRows = {a};
    table.addressRows = {{ipv4(10, 0, 0, 1), ipv4(255, 255, 255, 0), 1}};
    vxp::installIpHelper(&table);
    netInterfaces::reset();
    netInterfaces::init();
    resetInterfaceSockets();
  }
  // The sockets are closed while the interfaces are still known. The installed helper points to
  // the member `table`, so it must be taken out before the fixture is destroyed.
  void TearDown() override {
    listenSockets.closeAll();
    netInterfaces::reset();
    vxp::installIpHelper(nullptr);
    terminalTest::TearDown();
  }
};

TEST_F(terminalAddressTest, SetIPChecksInUseBeforeBroadcastAndServedSubnets) {
  term* other = added("00:1A:2B:00:00:01", 0xFFFFFFFFu);
  term* t = added("00:1A:2B:00:00:02", ipv4(10, 0, 0, 7));
  // Written straight into the field, past the checks of setIP, so that a terminal really holds the
  // broadcast address.
  other->ip = 0xFFFFFFFFu;

  // The results seen here are 0 for accepted, 1 for the broadcast address, 2 for an address in use
  // and 3 for one outside the served subnets. Zero is a special case: it is accepted, yet the old
  // address stays.
  EXPECT_EQ(t->setIP(0, false), 0);
  EXPECT_EQ(t->ip, ipv4(10, 0, 0, 7));         // nothing stored
  EXPECT_EQ(t->setIP(0xFFFFFFFFu, false), 2);  // held by the other terminal: in use comes first
  other->ip = ipv4(10, 0, 0, 9);
  EXPECT_EQ(t->setIP(0xFFFFFFFFu, false), 1);
  EXPECT_EQ(t->setIP(ipv4(10, 0, 0, 9), false), 2);
  EXPECT_EQ(t->setIP(ipv4(10, 0, 0, 7), false), 0);  // its own address is no conflict
  EXPECT_EQ(t->setIP(ipv4(172, 16, 0, 4), false), 3);
  EXPECT_EQ(t->ip, ipv4(10, 0, 0, 7));
  // The second argument lifts the subnet check: the address refused with 3 above is now stored.
  EXPECT_EQ(t->setIP(ipv4(172, 16, 0, 4), true), 0);
  EXPECT_EQ(t->ip, ipv4(172, 16, 0, 4));
  EXPECT_EQ(t->setIP(ipv4(10, 0, 0, 20), false), 0);
  EXPECT_EQ(t->ip, ipv4(10, 0, 0, 20));
  EXPECT_FALSE(install.exists(folder("00.1A.2B.00.00.02") + "ip"));  // the "ip" file is written elsewhere
}

TEST_F(terminalTest, WakeOnLanPortFile) {
  term t(macOf("00:1A:2B:00:00:03"));
  const std::string file = folder("00.1A.2B.00.00.03") + "WOLport";
  t.setWOLport(9);
  EXPECT_TRUE(t.saveWOLport());
  // The file is UTF-16 with a byte order mark: FF FE, then "9" as 39 00. The length is given
  // because the text holds a zero byte, at which a plain literal would end.
  EXPECT_EQ(install.readFile(file), std::string("\xFF\xFE\x39\x00", 4));
  // 40000 is above 32767, so it would not survive a pass through a signed 16-bit number.
  t.setWOLport(40000);
  EXPECT_TRUE(t.saveWOLport());
  term back(macOf("00:1A:2B:00:00:03"));
  back.loadWOLport();
  EXPECT_EQ(back.getWOLport(), 40000);

  // Both 0 and 7 are stored as the absence of the file. Port 9 is saved first in each round so
  // that there is a file to remove.
  for (std::uint16_t none : {std::uint16_t(0), std::uint16_t(7)}) {
    t.setWOLport(9);
    ASSERT_TRUE(t.saveWOLport());
    t.setWOLport(none);
    EXPECT_TRUE(t.saveWOLport());
    EXPECT_FALSE(install.exists(file)) << none;
    EXPECT_TRUE(t.saveWOLport()) << "a missing file is no error";
  }

  // Letters alone give 0, while an empty file or a number above 65535 keeps the port already set.
  // The UTF-16 literals are split after each \x00 because a digit right behind it would be read as
  // part of the escape.
  const struct {
    std::string bytes;
    std::uint16_t expected;
  } loads[] = {
      {"port", 0},  // only letters
      {std::string("\xFF\xFE"
                   "1\x00"
                   "2\x00",
                   6),
       12},               // UTF-16
      {"8\r\n9\r\n", 8},  // the first line counts
      {"", 1234},         // empty: unchanged
      {"70000", 1234},    // no port: unchanged
      {"9abc", 9},        // the leading digits count
      {"40000 # office", 40000},
      {std::string("\xFF\xFE"
                   "8\x00"
                   "0\x00"
                   "x\x00",
                   8),
       80},
      {"12.5", 12},
  };
  for (const auto& l : loads) {
    install.writeFile(file, l.bytes);
    term loaded(macOf("00:1A:2B:00:00:03"));
    // A preset that no file contains tells "left unchanged" apart from "read as 0".
    loaded.setWOLport(1234);
    loaded.loadWOLport();
    EXPECT_EQ(loaded.getWOLport(), l.expected) << l.bytes;
  }
  // The last row left its file behind, so it must go before the case of a missing file.
  std::remove(file.c_str());
  term missing(macOf("00:1A:2B:00:00:03"));
  missing.setWOLport(1234);
  missing.loadWOLport();
  EXPECT_EQ(missing.getWOLport(), 1234);

  term invalid(macOf("00:00:00:00:00:00"));
  invalid.loadWOLport();
  EXPECT_TRUE(reported("terminal:230"));
}

TEST_F(terminalTest, TheFilesOfTheFolderAreFoundWithoutCase) {
  // Port and configuration files written under another case are read, rewritten and removed as they are.
  const std::string dir = folder("00.1A.2B.00.00.08");
  install.writeFile(dir + "WOLPORT", utf16le(u"9", true));
  install.writeFile(dir + "CONFIG.VXC", utf16le(u"screensaver=5\r\n", true));
  term t(macOf("00:1A:2B:00:00:08"));
  t.loadWOLport();
  EXPECT_EQ(t.getWOLport(), 9);
  loadTerminalDir(&t);
  ASSERT_FALSE(t.getConfig().isEmpty());
  t.setWOLport(10);
  t.getConfig().options.set("screensaver", u"6", nullptr);
  EXPECT_TRUE(t.save());
  EXPECT_EQ(install.readFile(dir + "WOLPORT"), utf16le(u"10", true));
  // The configuration is written anew from its contents and not patched in place, which is why a
  // "connection" line appears that the planted file did not have.
  EXPECT_EQ(install.readFile(dir + "CONFIG.VXC"), utf16le(u"screensaver=6\r\nconnection \r\n", true));
  // A save that ignored the existing spelling would leave a second file beside the first, and a
  // later load could pick either. These checks rely on `exists` telling upper from lower case.
  EXPECT_FALSE(install.exists(dir + "WOLport"));
  EXPECT_FALSE(install.exists(dir + "config.vxc"));
  t.setWOLport(0);
  t.setConfig(GUIConfigFile());
  EXPECT_TRUE(t.save());
  EXPECT_FALSE(install.exists(dir + "WOLPORT"));
  EXPECT_FALSE(install.exists(dir + "CONFIG.VXC"));
}

TEST_F(terminalTest, SavingAnEmptyConfigurationWritesNoFile) {
  term t(macOf("00:1A:2B:00:00:04"));
  EXPECT_TRUE(t.getConfig().isEmpty());
  EXPECT_TRUE(t.save());
  // The folder is created even though there is no configuration to put into it.
  EXPECT_TRUE(install.exists(folder("00.1A.2B.00.00.04")));
  EXPECT_FALSE(install.exists(folder("00.1A.2B.00.00.04") + "config.vxc"));
}

TEST_F(terminalTest, SaveWritesTheConfigurationAndItsSaveTime) {
  // The template must be on disk, loaded and registered before the terminal is read back, because
  // "template office" is resolved by name against the registered ones.
  install.writeFile(install.folder(11) + "office.vxc", utf16le(u"sound=on\r\n", true));
  GUITemplatesFile* office = new GUITemplatesFile("office");
  ASSERT_TRUE(office->load());
  ASSERT_TRUE(registerTemplate(office));

  term t(macOf("00:1A:2B:00:00:05"));
  GUIConfigFile edited;
  ASSERT_TRUE(edited.resolvedTemplates.push(office));
  edited.options.set("screensaver", u"5", nullptr);
  t.setConfig(edited);
  // Taken before the save, so a save time at or after it can only come from this save.
  const std::uint64_t before = GUIConfigFile::now();
  EXPECT_TRUE(t.save());
  EXPECT_GE(t.getConfig().fileTime(), before);
  const std::string text = install.readFile(folder("00.1A.2B.00.00.05") + "config.vxc");
  // The mark takes 2 bytes; the two lines have 15 and 17 characters with their line ends, 32 in
  // all, at 2 bytes each. What follows those 66 bytes is not compared.
  EXPECT_EQ(text.substr(0, 2 + 2 * 32), utf16le(u"screensaver=5\r\ntemplate office\r\n", true));
  term back(macOf("00:1A:2B:00:00:05"));
  loadTerminalDir(&back);
  ASSERT_EQ(back.getConfig().resolvedTemplates.count, 1u);
  // Compares the pointers: the reloaded configuration refers to the registered template and not to
  // a copy of it.
  EXPECT_EQ(back.getConfig().resolvedTemplates.item[0], office);
  EXPECT_EQ(std::u16string(back.getConfig().commonValue("screensaver")), u"5");
}

// Emptying a configuration must reach the disk: a kept "config.vxc" would bring the old configuration back at
// the next start and keep the terminal under the "configured" filter.
TEST_F(terminalTest, ClearingAConfigurationRemovesTheOldFile) {
  const char* dotted[] = {"00.1A.2B.00.00.06", "CD.CD.CD.CD.CD.CD"};
  const char* macs[] = {"00:1A:2B:00:00:06", "CD:CD:CD:CD:CD:CD"};
  for (int i = 0; i < 2; ++i) {
    const std::string file = folder(dotted[i]) + "config.vxc";
    install.writeFile(file, utf16le(u"screensaver=5\r\n", true));
    term t(macOf(macs[i]));
    // Loading makes the terminal aware of its file. Without it the save below would leave the file
    // alone, as the next test shows.
    loadTerminalDir(&t);
    ASSERT_FALSE(t.getConfig().isEmpty());
    t.setConfig(GUIConfigFile());
    EXPECT_TRUE(t.save());
    if (i == 0) {
      EXPECT_FALSE(install.exists(file));
      EXPECT_EQ(t.configState(), 0);
    } else {
      // Only the byte order mark is left, two bytes, which loads as an empty configuration.
      EXPECT_EQ(install.readFile(file), "\xFF\xFE");  // boot media always keep an (empty) file
    }
    term reloaded(macOf(macs[i]));
    loadTerminalDir(&reloaded);
    EXPECT_TRUE(reloaded.getConfig().isEmpty());
  }
}

TEST_F(terminalTest, AnEmptyConfigurationLeavesAFileItNeverRead) {
  // A terminal created before somebody else wrote its configuration, or whose file could not be read,
  // does not know that file: saving its facts must not delete it.
  term t(macOf("00:1A:2B:00:00:07"));
  const std::string file = folder("00.1A.2B.00.00.07") + "config.vxc";
  install.writeFile(file, utf16le(u"screensaver=5\r\n", true));
  EXPECT_TRUE(t.save());
  EXPECT_TRUE(install.exists(file));

  // Nor one rewritten by somebody else after it was read.
  term reader(macOf("00:1A:2B:00:00:07"));
  loadTerminalDir(&reader);
  reader.setConfig(GUIConfigFile());
  // Moves the write time 60 seconds ahead without touching the contents. The file no longer
  // matches the time known from loading, and that alone must stop the save from deleting it.
  ASSERT_TRUE(vxfs::setLastWriteTime(vxfs::consolePath(file), vxfs::nowNs() + 60'000'000'000ll));
  EXPECT_TRUE(reader.save());
  EXPECT_TRUE(install.exists(file));
}

TEST_F(terminalTest, SetVersionStoresThePluginAndItsVersionText) {
  // The terminal keeps the pointer it is given, as getSpec shows, so the plug-in is declared first
  // and outlives it.
  specPlugin plugin{};
  plugin.version = "7.1.15";
  term t(macOf("00:1A:2B:00:00:08"));
  t.setVersion(&plugin);
  EXPECT_EQ(t.getSpec(), &plugin);
  EXPECT_STREQ(t.version, "7.1.15");
  EXPECT_EQ(install.readFile(folder("00.1A.2B.00.00.08") + "version").substr(0, 6), "7.1.15");
  t.setVersion(nullptr);
  EXPECT_EQ(t.getSpec(), nullptr);
  // Without a plug-in the version is an empty text and not a null pointer.
  EXPECT_STREQ(t.version, "");
}

TEST_F(terminalTest, DeletingTheCurrentTerminalTakesItsFolderAndPassword) {
  term* t = added("00:1A:2B:00:00:0A");
  install.writeFile(folder("00.1A.2B.00.00.0A") + "ip", "10.0.0.10\n");
  // A file in a subfolder shows that the deletion goes all the way down. The password lies in a
  // different folder, so it has to be removed separately.
  install.writeFile(folder("00.1A.2B.00.00.0A") + "sub/deep", "x");
  const std::string password = install.folder(9) + "00.1A.2B.00.00.0A.vxrcpassword";
  install.writeFile(password, "secret");

  currentTerminal = nullptr;
  EXPECT_FALSE(deleteCurrentTerminalFolder());
  EXPECT_TRUE(reported("terminal:300"));

  currentTerminal = t;
  EXPECT_TRUE(deleteCurrentTerminalFolder());
  EXPECT_FALSE(install.exists(folder("00.1A.2B.00.00.0A")));
  EXPECT_FALSE(install.exists(password));
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_TRUE(deleteCurrentTerminalFolder()) << "nothing left to delete";
}

TEST_F(terminalTest, AFolderThatCannotBeDeletedIsShownAndKeepsThePassword) {
  term* t = added("00:1A:2B:00:00:0B");
  install.writeFile(folder("00.1A.2B.00.00.0B") + "ip", "10.0.0.11\n");
  const std::string password = install.folder(9) + "00.1A.2B.00.00.0B.vxrcpassword";
  install.writeFile(password, "secret");
  currentTerminal = t;
  // The failure is tied to this exact path, so it needs the Windows form with the closing
  // backslash that the deletion uses. The 5 injected below comes back at the end of the message.
  const std::u16string path = fileio::folder(fileio::terminals) + u"00.1A.2B.00.00.0B\\";
  vxfs::failNext(vxfs::Op::remove, path, 5);
  // The answer is queued before the call, because the box is shown from inside it.
  boxes.answer(vxwin::IDOK);
  EXPECT_FALSE(deleteCurrentTerminalFolder());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Ошибка");
  EXPECT_EQ(boxes.shown()[0].box.text, u"Ошибка удаления каталога \"" + path + u"\": 5");
  EXPECT_EQ(boxes.shown()[0].box.flags & vxwin::MB_TYPEMASK, vxwin::MB_OK);
  // The password goes only after the folder has gone, so a failed deletion leaves the terminal
  // with both.
  EXPECT_TRUE(install.exists(password));
  currentTerminal = nullptr;
}

TEST_F(terminalTest, CurrentTerminalOperations) {
  currentTerminal = nullptr;
  EXPECT_EQ(currentTerminal_WOLport(), 0);
  EXPECT_FALSE(currentTerminal_setComment(u"x"));
  currentTerminal_removeDhcpOption(3);
  EXPECT_FALSE(currentTerminal_removeOption("sound"));
  // Each of the four calls above was made without a current terminal and left its report; none of
  // them may touch a null pointer.
  EXPECT_EQ(recorder.places().size(), 4u);

  term* t = added("00:1A:2B:00:00:0C");
  currentTerminal = t;
  t->setWOLport(9);
  EXPECT_EQ(currentTerminal_WOLport(), 9);
  EXPECT_TRUE(currentTerminal_setComment(u"Склад"));
  EXPECT_EQ(std::u16string(t->getComment()), u"Склад");
  // A comment that is too long is cut and stored, not dropped: of 70 characters 63 remain, and the
  // false result tells the caller about the loss.
  EXPECT_FALSE(currentTerminal_setComment(std::u16string(70, u'x').c_str()));
  EXPECT_EQ(std::u16string(t->getComment()).size(), 63u);
  currentTerminal_setBootType(2);
  EXPECT_EQ(currentTerminal_bootType(), 2u);
  t->getConfig().options.set("sound", u"off", nullptr);
  // Option names are matched without regard to case, so "SOUND" removes "sound".
  EXPECT_TRUE(currentTerminal_removeOption("SOUND"));
  EXPECT_EQ(t->getConfig().options.count(), 0u);
  // The fixture deletes the terminal afterwards, so the global must not keep pointing to it.
  currentTerminal = nullptr;
}

}  // namespace
