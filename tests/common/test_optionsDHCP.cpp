/*
 * Tests DHCP options both as files in a folder, named by code and type extension, and as sets in
 * memory that are loaded from that folder and saved back to it. Most tests write files into a
 * temporary installation, load them and compare code, type and bytes, or save a set and read the
 * files. The later tests do the same for a single terminal, with its boot type, host name and
 * address. Injected file faults, the replaced adapter table and the sockets are state outside the
 * fixture, so the tests that touch them put them back before they end.
 */
#include "common/filtersockets.h"
#include "common/netInterfaces.h"
#include "common/optionsDHCP.h"
#include "common/terminalDHCP.h"
#include "platform/win/files.h"
#include "platform/win/iphelper.h"
#include "tests/support/netTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using vxp::ipv4;

// The helpers of the installation take paths relative to it, from dhcp(), while the code under
// test wants the full path, from dhcpFolder(); both name the same folder.
class optionsDHCPTest : public nettest::InstallTest {
 protected:
  std::u16string dhcpFolder() const { return vxtest::TempInstall::console(dhcp()); }
  // Expects load to succeed on every call, even with unusable files in the folder. A refused file
  // therefore shows up as an option that is absent from the set, not as a failed load.
  dhcpOptionSet loadedDefaults() {
    dhcpOptionSet set;
    EXPECT_TRUE(dhcpOptions::load(set, dhcpFolder()));
    return set;
  }
  // Copies only the bytes that length covers, so whatever lies behind them in the value buffer
  // plays no part in a comparison.
  static std::vector<std::uint8_t> bytes(const dhcpOption& o) { return {o.value, o.value + o.length}; }
};

TEST_F(optionsDHCPTest, OptionFilesOfEveryType) {
  // Numbers are stored high byte first: 1500 is 5 * 256 + 220, so the bytes are 05 DC, and 86400
  // becomes 00 01 51 80. The fields after loads count only for rows that load.
  struct {
    const char* name;
    // A view with a length of its own, because one binary row holds a zero byte that would end a
    // plain C string early.
    std::string_view content;
    bool loads;
    std::uint32_t code, type;
    std::vector<std::uint8_t> value;
    bool automatic;
  } cases[] = {
      {"003.ip", "# router\n 10.0.0.1 \n", true, 3, dhcpTypeIp, {10, 0, 0, 1}, false},
      {"003.ip", "[AUTO]", true, 3, dhcpTypeIp, {}, true},
      {"003.ip", "10.0.0.256", false, 0, 0, {}, false},
      {"003.ip", "", false, 0, 0, {}, false},
      {"006.iplist", "10.0.0.1\r\n10.0.0.2", true, 6, dhcpTypeIpList, {10, 0, 0, 1, 10, 0, 0, 2}, false},
      {"006.iplist", "10.0.0.1\nnope\n", false, 0, 0, {}, false},
      {"066.str",
       "boot.example",
       true,
       66,
       dhcpTypeStr,
       {'b', 'o', 'o', 't', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0},
       false},
      {"066.str", "", true, 66, dhcpTypeStr, {0}, false},  // an empty text is a value (length 1)
      {"066.str", "[auto]", true, 66, dhcpTypeStr, {}, true},
      {"026.u16", "1500", true, 26, dhcpTypeU16, {0x05, 0xDC}, false},
      {"026.u16", " +1500\t", true, 26, dhcpTypeU16, {0x05, 0xDC}, false},
      {"026.u16", "0", false, 0, 0, {}, false},  // reads, but a zero is no option
      {"026.u16", "65536", false, 0, 0, {}, false},
      {"026.u16", "-5", false, 0, 0, {}, false},
      {"026.u16", "1500\r\n", false, 0, 0, {}, false},
      {"026.u16", "", false, 0, 0, {}, false},
      {"053.u8", "5", true, 53, dhcpTypeU8, {5}, false},
      {"053.u8", "256", false, 0, 0, {}, false},
      {"051.u32", "86400", true, 51, dhcpTypeU32, {0, 1, 0x51, 0x80}, false},
      {"043.bin", std::string_view("\x01\x00\xFF", 3), true, 43, dhcpTypeBin, {1, 0, 0xFF}, false},
      {"043.bin", "", false, 0, 0, {}, false},  // no bytes: no option
      {"043.BIN", "x", true, 43, dhcpTypeBin, {'x'}, false},
      {"012.u8", "7", false, 0, 0, {}, false},  // predefined text option in a number file
      {"18.str", "x", false, 0, 0, {}, false},  // not three digits
      {"003.txt", "10.0.0.1", false, 0, 0, {}, false},
  };
  for (const auto& c : cases) {
    // Rows reuse codes, so a file left from the row before would be counted as well or win over
    // the new one.
    vxfs::removeTree(dhcpFolder());
    install.makeFolder(dhcp());
    install.writeFile(dhcp() + c.name, c.content);
    dhcpOptionSet set = loadedDefaults();
    // Has to be an ASSERT, as items[0] is read below and does not exist in an empty set.
    ASSERT_EQ(set.count(), c.loads ? 1u : 0u) << c.name << " '" << c.content << "'";
    if (!c.loads) continue;
    const dhcpOption& o = set.items[0];
    EXPECT_EQ(o.code, c.code) << c.name;
    EXPECT_EQ(o.type, c.type) << c.name;
    EXPECT_EQ(bytes(o), c.value) << c.name << " '" << c.content << "'";
    EXPECT_EQ(o.automatic != 0, c.automatic) << c.name;
  }
}

TEST_F(optionsDHCPTest, SizeLimitsOfTheValue) {
  // A text is stored with its closing zero, so 63 characters make length 64 and still fit, while
  // 64 do not. Raw bytes have no closing zero and stop at 63.
  struct {
    const char* name;
    std::size_t size;
    bool loads;
    std::uint32_t length;
  } cases[] = {{"066.str", 63, true, 64},
               {"066.str", 64, false, 0},
               {"043.bin", 63, true, 63},
               {"043.bin", 64, false, 0},
               {"051.u32", 64, false, 0}};
  for (const auto& c : cases) {
    vxfs::removeTree(dhcpFolder());
    install.makeFolder(dhcp());
    // The character at index 4 is the first of the extension. Number files are filled with blanks
    // and the others with letters, so 051.u32 becomes 64 blanks.
    install.writeFile(dhcp() + c.name, std::string(c.size, c.name[4] == 'u' ? ' ' : 'a'));
    dhcpOptionSet set = loadedDefaults();
    ASSERT_EQ(set.count(), c.loads ? 1u : 0u) << c.name << " " << c.size;
    if (c.loads) {
      EXPECT_EQ(set.items[0].length, c.length);
    }
  }
  // Fifteen addresses fit, a sixteenth would make the value 64 bytes long.
  std::string list15, list16;
  for (int i = 1; i <= 16; ++i) {
    (i <= 15 ? list15 : list16) += "10.0.0." + std::to_string(i) + "\n";
  }
  // Until here list16 holds only the last address; putting the first fifteen before it makes the
  // full list of sixteen, 16 * 4 = 64 bytes.
  list16 = list15 + list16;
  vxfs::removeTree(dhcpFolder());
  install.writeFile(dhcp() + "006.iplist", list15);
  EXPECT_EQ(loadedDefaults().count(), 1u);
  install.writeFile(dhcp() + "006.iplist", list16);
  EXPECT_EQ(loadedDefaults().count(), 0u);
}

// A file that cannot be taken is told in vxc.log with its path and why, once however often the folder is read.
TEST_F(optionsDHCPTest, FilesThatCannotBeTakenAreToldOnceEach) {
  // The shift 10 << 20 gives the 10485760 bytes named in the reason, so size and text have to be
  // changed together.
  const struct {
    const char* name;
    std::string content;
    int openError;  // reading fails with it (the address files are mapped, the others opened)
    const char* reason;
  } cases[] = {
      {"003.ip", "garbage\x01\x02", 0, "not a value of its type"},
      {"026.u16", "fifteen hundred", 0, "not a value of its type"},
      {"066.str", std::string(10 << 20, 'a'), 0, "too large: 10485760 bytes"},
      {"067.str", "boot.img", EACCES, "Permission denied"},
      {"006.iplist", "10.0.0.1", EACCES, "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vxfs::removeTree(dhcpFolder());
    install.writeFile(dhcp() + c.name, c.content);
    const std::u16string path = dhcpFolder() + vxfs::fromUtf8(c.name);
    // The fault must be set on the operation that really reads the file: map for ip and iplist,
    // whose extension starts with i, and open for the rest. On the other one it would not be met.
    if (c.openError) vxfs::failNext(c.name[4] == 'i' ? vxfs::Op::map : vxfs::Op::open, path, c.openError);
    const std::string line = std::string("DHCP option file not taken: ") + vxfs::nativePath(path) + " (" + c.reason +
                             ").";
    EXPECT_EQ(loadedDefaults().count(), 0u);
    EXPECT_EQ(linesWith(line), 1);
    // The repeated reads below need a file that is refused for its content every time, not one
    // that failed through an injected fault.
    if (c.openError) continue;
    EXPECT_EQ(loadedDefaults().count(), 0u);
    dhcpOption option;
    // atoi stops at the dot, so 003.ip gives code 3. Reading a single default goes over the same
    // file and must not add a second line to the log.
    EXPECT_FALSE(dhcpOptions::readDefault(dhcpFolder(), std::uint32_t(std::atoi(c.name)), option));
    EXPECT_EQ(linesWith(line), 1);
  }
  // Removes any fault that was not used up, so that it cannot hit a later test.
  vxfs::clearFaults();
}

TEST_F(optionsDHCPTest, PasswordOptionNeedsThirtyTwoBytes) {
  // The closing zero counts towards the minimum: 31 characters are stored as 32 bytes and pass, 30
  // make 31 and are refused.
  install.writeFile(dhcp() + "018.str", std::string(31, 'p'));
  ASSERT_EQ(loadedDefaults().count(), 1u);
  EXPECT_EQ(loadedDefaults().items[0].length, 32u);
  install.writeFile(dhcp() + "018.str", std::string(30, 'p'));
  EXPECT_EQ(loadedDefaults().count(), 0u);
  // Code 18 does not allow the automatic mark, so this file gives no option at all.
  install.writeFile(dhcp() + "018.str", "[auto]");
  EXPECT_EQ(loadedDefaults().count(), 0u);
}

TEST_F(optionsDHCPTest, IpFileWinsWhateverTheOrder) {
  // The ip file is neither first nor last, by time of writing or by name, so it cannot win merely
  // through the order in which the folder is read.
  install.writeFile(dhcp() + "003.bin", "zz");
  install.writeFile(dhcp() + "003.ip", "10.0.0.1");
  install.writeFile(dhcp() + "003.str", "text");
  dhcpOptionSet set = loadedDefaults();
  ASSERT_EQ(set.count(), 1u);
  EXPECT_EQ(set.items[0].type, dhcpTypeIp);
}

TEST_F(optionsDHCPTest, WrongTypeOfAPredefinedOptionIsReported) {
  // Code 12 is predefined as text, so the number file is refused although 7 is a valid u8. It must
  // leave one line in the log as well as a report.
  install.writeFile(dhcp() + "012.u8", "7");
  EXPECT_EQ(loadedDefaults().count(), 0u);
  EXPECT_EQ(linesWith("File with incorrect type of predefined option found: 012.u8"), 1);
  EXPECT_TRUE(reported("optionsDHCP:363"));
}

TEST_F(optionsDHCPTest, FormatByType) {
  // Fills the fields directly, without init or set, so that format can also be given types they
  // might not accept. The copy has no bound of its own: v must fit the value buffer.
  auto make = [](std::uint32_t code, std::uint32_t type, std::vector<std::uint8_t> v) {
    dhcpOption o;
    o.code = code;
    o.type = type;
    std::memcpy(o.value, v.data(), v.size());
    o.length = std::uint32_t(v.size());
    return o;
  };
  // The separator goes between addresses or between raw bytes; a single text or number is written
  // without it.
  EXPECT_EQ(dhcpOption::format(make(6, 2, {10, 0, 0, 1, 10, 0, 0, 2}), ", "), "10.0.0.1, 10.0.0.2");
  EXPECT_EQ(dhcpOption::format(make(67, 3, {'p', 'x', 0}), " "), "px");
  EXPECT_EQ(dhcpOption::format(make(53, 4, {200}), " "), "200");
  EXPECT_EQ(dhcpOption::format(make(26, 5, {5, 0xDC}), " "), "1500");
  EXPECT_EQ(dhcpOption::format(make(51, 6, {0xFF, 0xFF, 0xFF, 0xFF}), " "), "4294967295");
  EXPECT_EQ(dhcpOption::format(make(43, 7, {0xAB, 1}), ":"), "ab:01");
  EXPECT_EQ(dhcpOption::format(make(3, 0, {10, 0, 0, 1}), " "), "10.0.0.1");  // standard type of the code
  // Code 99 has no standard type, so the bytes come out in hex and then as a number read low byte
  // first: 1 + 2 * 256 = 513. The typed numbers above are read high byte first.
  EXPECT_EQ(dhcpOption::format(make(99, 0, {1, 2}), " "), "01 02, 513 (0x00000201), ");
  EXPECT_EQ(dhcpOption::format(make(99, 8, {1}), " "), "<error>");
}

TEST_F(optionsDHCPTest, TablesAndTexts) {
  EXPECT_EQ(dhcpOption::codeText(26), u"026 MTU");
  // Code 43 has no name in the table, so only the code padded to three digits is left.
  EXPECT_EQ(dhcpOption::codeText(43), u"043");
  EXPECT_TRUE(dhcpOption::autoAllowed(3));
  EXPECT_FALSE(dhcpOption::autoAllowed(18));
  EXPECT_FALSE(dhcpOption::autoAllowed(43));
  EXPECT_STREQ(dhcpOption::typeExtension(2), ".iplist");
  // A type outside the table gives an empty text and not null, which EXPECT_STREQ would tell
  // apart.
  EXPECT_STREQ(dhcpOption::typeExtension(9), "");
  EXPECT_EQ(dhcpOption::originText(dhcpOriginPredefined), u"Предопределенный параметр");
  EXPECT_EQ(dhcpOption::originText(7), u"");

  dhcpOption o;
  o.init(26, nullptr, 0, false, 0);
  EXPECT_EQ(o.type, dhcpTypeU16);  // type 0 takes the predefined one
  std::uint8_t big[70] = {};
  // 64 bytes are too many for a raw value, and init then leaves the length at 0 rather than
  // cutting the value short. The source is longer than that, so the read stays inside it.
  o.init(43, big, 64, false, 7);
  EXPECT_EQ(o.length, 0u);
  // From length 0, 63 bytes just fit; one more would make 64 and is refused with the length
  // unchanged.
  EXPECT_TRUE(o.append(big, 63));
  EXPECT_FALSE(o.append(big, 1));
  EXPECT_EQ(o.length, 63u);
}

TEST_F(optionsDHCPTest, SetKeepsTheTypeOfAnOption) {
  dhcpOptionSet set;
  std::uint8_t router[4] = {10, 0, 0, 1}, other[4] = {10, 0, 0, 2};
  bool changed = false;
  EXPECT_TRUE(set.set(3, router, 4, dhcpTypeIp, false, changed));
  EXPECT_TRUE(changed);
  // Setting an equal value succeeds but reports no change, so the result and changed have to be
  // read separately.
  EXPECT_TRUE(set.set(3, router, 4, dhcpTypeIp, false, changed));
  EXPECT_FALSE(changed);
  // Another type is refused and the old address stays, yet changed comes back true. A caller must
  // look at the result before it takes the new value as stored.
  EXPECT_FALSE(set.set(3, other, 4, dhcpTypeStr, false, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(set.find(3)->value[3], 1);
  // An address is passed along, but the automatic mark takes precedence and the option is kept
  // without a value.
  EXPECT_TRUE(set.set(3, other, 4, dhcpTypeIp, true, changed));
  EXPECT_EQ(set.find(3)->length, 0u);  // automatic: no value
  EXPECT_TRUE(set.find(3)->automatic);
  set.erase(3);
  EXPECT_EQ(set.count(), 0u);
}

TEST_F(optionsDHCPTest, EffectiveValueAndItsOrigin) {
  install.writeFile(dhcp() + "066.str", "server.example");
  dhcpOptionSet own;
  bool changed;
  std::uint8_t mtu[2] = {5, 0xDC};
  own.set(26, mtu, 2, dhcpTypeU16, false, changed);
  // Each row reaches one step further: the set itself, then the file in the folder, then the
  // predefined table, then nothing. 67 is found by its type alone with length 0, and
  // server.example has 14 characters plus the closing zero, so 15.
  struct {
    std::uint32_t code;
    bool found;
    int origin;
    std::uint32_t type, length;
  } cases[] = {{26, true, dhcpOriginTerminal, dhcpTypeU16, 2},
               {66, true, dhcpOriginDefault, dhcpTypeStr, 15},
               {67, true, dhcpOriginPredefined, dhcpTypeStr, 0},
               {43, false, dhcpOriginNone, 0, 0},
               {999, false, dhcpOriginNone, dhcpTypeIp, 0}};
  for (const auto& c : cases) {
    dhcpOption out;
    // Starts at a value that is no origin, so a call that failed to write it would be noticed,
    // also where nothing is found.
    int origin = -1;
    EXPECT_EQ(own.get(c.code, out, origin), c.found) << c.code;
    EXPECT_EQ(origin, c.origin) << c.code;
    EXPECT_EQ(out.type, c.type) << c.code;
    EXPECT_EQ(out.length, c.length) << c.code;
  }
}

TEST_F(optionsDHCPTest, SaveWritesEveryTypeAndReadsBackTheSameSet) {
  dhcpOptionSet set;
  bool changed;
  // sizeof text counts the closing zero, which is stored in the option but not written to the
  // file. The raw bytes hold a zero and a line end to show that binary values are written
  // unchanged.
  std::uint8_t dns[8] = {10, 0, 0, 1, 10, 0, 0, 2}, text[] = "boot.example", mtu[2] = {5, 0xDC},
               raw[3] = {0, 0x0D, 0x0A};
  set.set(3, nullptr, 0, dhcpTypeIp, true, changed);
  set.set(6, dns, 8, dhcpTypeIpList, false, changed);
  set.set(66, text, sizeof text, dhcpTypeStr, false, changed);
  set.set(26, mtu, 2, dhcpTypeU16, false, changed);
  set.set(43, raw, 3, dhcpTypeBin, false, changed);
  set.set(67, nullptr, 0, dhcpTypeStr, false, changed);  // no value: no file
  install.writeFile(dhcp() + "012.str", "old");          // not in the set: removed
  install.writeFile(dhcp() + "ip_range", "10.0.0.1-10.0.0.9\n");

  EXPECT_TRUE(dhcpOptions::save(set, dhcpFolder()));
  EXPECT_EQ(install.readFile(dhcp() + "003.ip"), "[auto]");
  EXPECT_EQ(install.readFile(dhcp() + "006.iplist"), "10.0.0.1\r\n10.0.0.2");
  EXPECT_EQ(install.readFile(dhcp() + "066.str"), "boot.example");
  EXPECT_EQ(install.readFile(dhcp() + "026.u16"), "1500");
  // The length is given because the text starts with a zero byte and would otherwise be empty.
  EXPECT_EQ(install.readFile(dhcp() + "043.bin"), std::string("\0\r\n", 3));
  EXPECT_FALSE(install.exists(dhcp() + "067.str"));
  EXPECT_FALSE(install.exists(dhcp() + "012.str"));
  EXPECT_TRUE(install.exists(dhcp() + "ip_range"));

  dhcpOptionSet back = loadedDefaults();
  // Six options were set but 67 has no value and gets no file, so five come back; the loop below
  // passes over it for the same reason.
  ASSERT_EQ(back.count(), 5u);
  for (const auto& option : set.items) {
    if (!option.hasValue()) continue;
    const dhcpOption* loaded = back.find(option.code);
    ASSERT_NE(loaded, nullptr) << option.code;
    EXPECT_FALSE(loaded->differs(option.value, option.length, option.type, option.automatic)) << option.code;
  }
}

TEST_F(optionsDHCPTest, SaveRemovesEveryOtherOptionFileSoTheFolderMirrorsTheSet) {
  // Files the loader read and passed over (a losing sibling, a password too short) are option files all the
  // same, which the DHCP service may serve: after the new files are written, every such option file that was not
  // written is removed. Files it could not read (too long, a line end, garbage) and other files stay.
  std::string sixteen;
  // Sixteen addresses need 64 bytes, one address more than a list can hold, so the loader refuses
  // this file and save must leave it alone.
  for (int i = 1; i <= 16; ++i) sixteen += "10.0.0." + std::to_string(i) + "\n";
  install.writeFile(dhcp() + "006.iplist", sixteen);
  install.writeFile(dhcp() + "026.u16", "1500\r\n");
  install.writeFile(dhcp() + "003.str", "shadowed");
  install.writeFile(dhcp() + "003.ip", "10.0.0.1");
  install.writeFile(dhcp() + "018.str", std::string(30, 'p'));
  install.writeFile(dhcp() + "066.STR", "old.example");
  install.writeFile(dhcp() + "ip_range", "10.0.0.1-10.0.0.9\n");
  install.writeFile(dhcp() + "03.ip", "10.0.0.2");
  install.writeFile(dhcp() + "0033.ip", "10.0.0.3");
  install.writeFile(dhcp() + "043.ip", "garbage");
  dhcpOptionSet set = loadedDefaults();
  ASSERT_EQ(set.count(), 2u);  // 003.ip and 066.STR
  // Takes code 3 out of the set, so 003.ip is no longer written and has to go, together with
  // 003.str, which had lost to it.
  set.erase(3);
  bool changed;
  std::uint8_t text[] = "new.example";
  set.set(66, text, sizeof text, dhcpTypeStr, false, changed);
  EXPECT_TRUE(dhcpOptions::save(set, dhcpFolder()));
  for (const char* gone : {"003.str", "003.ip", "018.str", "066.STR"})
    EXPECT_FALSE(install.exists(dhcp() + gone)) << gone;
  // The new text is written under the lower-case extension, so the old 066.STR counts as a file
  // that was not written and is removed.
  EXPECT_EQ(install.readFile(dhcp() + "066.str"), "new.example");
  // These names do not start with exactly three digits and a dot, so save does not take them for
  // option files.
  for (const char* kept : {"ip_range", "03.ip", "0033.ip"}) EXPECT_TRUE(install.exists(dhcp() + kept)) << kept;
  EXPECT_EQ(install.readFile(dhcp() + "006.iplist"), sixteen);
  EXPECT_EQ(install.readFile(dhcp() + "026.u16"), "1500\r\n");
  EXPECT_EQ(install.readFile(dhcp() + "043.ip"), "garbage");
}

TEST_F(optionsDHCPTest, ARecordOfTypeZeroIsWrittenUnderItsCodeAlone) {
  dhcpOptionSet set;
  bool changed;
  std::uint8_t address[4] = {10, 0, 0, 1};
  // The set keeps type 0 as given, whereas init with type 0 takes the predefined type of the code.
  set.set(3, address, 4, dhcpTypeUnknown, false, changed);
  EXPECT_TRUE(dhcpOptions::save(set, dhcpFolder()));
  // No extension for type 0; the value formatted by the code's standard type.
  EXPECT_EQ(install.readFile(dhcp() + "003"), "10.0.0.1");
}

TEST_F(optionsDHCPTest, ReadingTheDefaultOfOneCodeTakesEveryNameOfItsPattern) {
  // The code as three digits, a dot, anything, and one of the extensions at the end.
  install.writeFile(dhcp() + "067.a.str", "pxelinux.0");
  install.writeFile(dhcp() + "1000.ip", "10.0.0.9");
  // Starts with 066, but a fourth digit stands where the dot should be, so it must not answer for
  // code 66.
  install.writeFile(dhcp() + "0661.str", "not 66");
  // The same answers with the folder listed once for all the codes, as the terminal's DHCP pane reads them.
  for (bool listedOnce : {false, true}) {
    SCOPED_TRACE(listedOnce ? "listed once" : "listed per code");
    // The listing is not passed to readDefault; it works by being alive, so it has to last through
    // every read in the loop body.
    std::optional<dhcpOptions::defaultsListing> listing;
    if (listedOnce) listing.emplace();
    dhcpOption out;
    ASSERT_TRUE(dhcpOptions::readDefault(dhcpFolder(), 67, out));
    EXPECT_EQ(dhcpOption::format(out, " "), "pxelinux.0");
    dhcpOption big;
    ASSERT_TRUE(dhcpOptions::readDefault(dhcpFolder(), 1000, big));
    EXPECT_EQ(big.type, dhcpTypeIp);
    EXPECT_EQ(dhcpOption::format(big, " "), "10.0.0.9");
    dhcpOption none;
    EXPECT_FALSE(dhcpOptions::readDefault(dhcpFolder(), 66, none));
    // Another folder is listed for itself (a missing one has nothing).
    EXPECT_FALSE(dhcpOptions::readDefault(dhcpFolder() + u"missing\\", 67, none));
    // Asks for the first folder again after another one was read, to show that the shared listing
    // has not been replaced by that of the other folder.
    ASSERT_TRUE(dhcpOptions::readDefault(dhcpFolder(), 67, out));
  }
}

TEST_F(optionsDHCPTest, AppendingNeverWrapsAroundTheValueSize) {
  std::uint8_t value[dhcpOption::valueSize] = {};
  std::uint8_t bytes[4] = {1, 2, 3, 4};
  std::uint32_t length = 16;
  // 16 + 0xFFFFFFF0 wraps to 0 in 32 bits, so a limit tested on the plain sum would let it through
  // and copy far past the four bytes.
  EXPECT_FALSE(dhcpOption::appendBytes(value, length, bytes, 0xFFFFFFF0u));
  EXPECT_FALSE(dhcpOption::appendBytes(value, length, bytes, 0xFFFFFFFFu));
  EXPECT_EQ(length, 16u);
  // The same from the other side: 0xFFFFFFFE + 4 wraps to 2. The length must be left as it was
  // after each refusal.
  std::uint32_t huge = 0xFFFFFFFEu;
  EXPECT_FALSE(dhcpOption::appendBytes(value, huge, bytes, 4));
  EXPECT_EQ(huge, 0xFFFFFFFEu);
  EXPECT_TRUE(dhcpOption::appendBytes(value, length, bytes, 4));
  EXPECT_EQ(length, 20u);
}

TEST_F(optionsDHCPTest, FailedSaveKeepsEveryOldOption) {
  install.writeFile(dhcp() + "003.ip", "10.0.0.1");
  install.writeFile(dhcp() + "066.str", "old.example");
  dhcpOptionSet set = loadedDefaults();
  bool changed;
  std::uint8_t text[] = "new.example";
  set.erase(3);
  set.set(66, text, sizeof text, dhcpTypeStr, false, changed);
  std::u16string target = dhcpFolder() + u"066.str";
  // Opening, writing and renaming are all made to fail for this path, so the test does not depend
  // on which of them save uses first.
  vxfs::failNext(vxfs::Op::open, target);
  vxfs::failNext(vxfs::Op::write, target);
  vxfs::failNext(vxfs::Op::rename, target);
  EXPECT_FALSE(dhcpOptions::save(set, dhcpFolder()));
  vxfs::clearFaults();
  // Code 3 was erased from the set, but its file is still there: old files may be removed only
  // once the new ones are written, or a failed save would lose options.
  EXPECT_EQ(install.readFile(dhcp() + "003.ip"), "10.0.0.1");
  EXPECT_EQ(install.readFile(dhcp() + "066.str"), "old.example");
}

// ---- terminal boot type and own options ----

class terminalDHCPTest : public optionsDHCPTest {};

TEST_F(terminalDHCPTest, BootTypeFile) {
  terminalDHCP t(nettest::macOf("00:1A:2B:3C:4D:5E"));
  t.setBootType(2);
  EXPECT_TRUE(t.save());
  EXPECT_EQ(install.readFile(terminal("00.1A.2B.3C.4D.5E") + "boot_type"), "HTTP");

  // Case and a line end do not matter. An empty file, an unknown word and UTF-16 text all give
  // type 0, and load still succeeds.
  struct {
    std::string_view content;
    std::uint32_t type;
  } cases[] = {{"http", 2}, {"TFTP\r\n", 1}, {"", 0}, {"ftp", 0}, {std::string_view("\xFF\xFEH\0T\0", 6), 0}};
  for (const auto& c : cases) {
    install.writeFile(terminal("00.1A.2B.3C.4D.5E") + "boot_type", c.content);
    terminalDHCP loaded(t.mac);
    EXPECT_TRUE(loaded.load());
    EXPECT_EQ(loaded.getBootType(), c.type) << c.content;
  }
  // Saving with boot type 0 leaves the file; resetting removes it.
  terminalDHCP zero(t.mac);
  EXPECT_TRUE(zero.save());
  EXPECT_TRUE(install.exists(terminal("00.1A.2B.3C.4D.5E") + "boot_type"));
  zero.setBootType(1);
  // Acts on memory and disk at once: the type is 0 and the file is gone without another save.
  zero.resetBootType();
  EXPECT_EQ(zero.getBootType(), 0u);
  EXPECT_FALSE(install.exists(terminal("00.1A.2B.3C.4D.5E") + "boot_type"));

  EXPECT_STREQ(terminalDHCP::bootTypeText(0), "");
  EXPECT_STREQ(terminalDHCP::bootTypeText(5), "boottype-error");
}

TEST_F(terminalDHCPTest, HostNameOptionBecomesTheHost) {
  terminalDHCP t(nettest::macOf("00:1A:2B:3C:4D:5E"));
  bool changed;
  std::uint8_t name[] = "kiosk-7";
  // The length includes the closing zero, 8 bytes for kiosk-7, while both files written below hold
  // only the 7 characters.
  t.options.set(12, name, sizeof name, dhcpTypeStr, false, changed);
  EXPECT_TRUE(t.save());
  EXPECT_EQ(install.readFile(terminal("00.1A.2B.3C.4D.5E") + "012.str"), "kiosk-7");
  EXPECT_EQ(install.readFile(terminal("00.1A.2B.3C.4D.5E") + "host"), "kiosk-7");

  // A second object with the same address starts empty, so what it holds after load comes from the
  // files. The host file is no option, which leaves the count at 1.
  terminalDHCP loaded(t.mac);
  loaded.load();
  EXPECT_STREQ(loaded.host, "kiosk-7");
  EXPECT_EQ(loaded.options.count(), 1u);
}

TEST_F(terminalDHCPTest, InvalidMacIsRefused) {
  terminalDHCP t(nettest::macOf("00:00:00:00:00:00"));
  // An address of all zeros names no terminal, so save refuses it and reports the refusal.
  EXPECT_FALSE(t.save());
  EXPECT_TRUE(reported("terminalDHCP:36"));
}

TEST_F(terminalDHCPTest, SetIpChecksTheServedInterfaces) {
  vxp::TableIpHelper table;
  vxp::IpAdapter a;
  a.description = u"lan";
  a.mtu = 1500;
  a.unicast = {ipv4(10, 0, 0, 1)};
  table.adapterRows = {a};
  vxp::installIpHelper(&table);
  netInterfaces::reset();
  netInterfaces::init();
  resetInterfaceSockets();

  terminalDHCP t(nettest::macOf("00:1A:2B:3C:4D:5E"));
  // Result 1 is for addresses that can belong to no host, 0 and all ones, and the second argument
  // does not lift it. Result 3 means no served interface fits, and there true skips the check.
  EXPECT_EQ(t.setIp(0, false), 1);
  EXPECT_EQ(t.setIp(0xFFFFFFFFu, true), 1);
  EXPECT_EQ(t.setIp(ipv4(192, 0, 2, 5), false), 3);
  // The refused calls must not have stored anything, so the address is still 0.
  EXPECT_EQ(t.ip, 0u);
  EXPECT_EQ(t.setIp(ipv4(192, 0, 2, 5), true), 0);
  EXPECT_EQ(t.setIp(ipv4(10, 0, 0, 5), false), 0);
  EXPECT_EQ(t.ip, ipv4(10, 0, 0, 5));

  listenSockets.closeAll();
  netInterfaces::reset();
  // The table is a local of this test, so its pointer has to be withdrawn before the test returns
  // and the table is destroyed.
  vxp::installIpHelper(nullptr);
}

}  // namespace
