// Terminal groups: lines of "default.vxc" to records and back, loading and saving the file, display names
// and group ids.
#include "common/MAC.h"
#include "common/fileio.h"
#include "common/groups.h"
#include "platform/win/files.h"
#include "platform/win/iphelper.h"
#include "platform/win/writeFailure.h"
#include "tests/support/configTestSupport.h"
#include "tests/support/tempInstall.h"
#include "tests/support/utf16Bytes.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using vxp::ipv4;
using vxtest::LogCapture;
using vxtest::utf16le;

namespace {

// Turns a record into one comparable line, so a mismatch shows the whole record. The network's
// first octet sits in the low byte, hence the shifts from low to high: 0x0000010A prints as
// 10.1.0.0. The number prints as two hex digits, as in the file.
std::string describe(const groupRecord& r) {
  char head[64];
  std::snprintf(head, sizeof head, "%02x %u.%u.%u.%u/%u ", r.number, r.network & 0xFF, (r.network >> 8) & 0xFF,
                (r.network >> 16) & 0xFF, r.network >> 24, r.prefix);
  return head + vxfs::toUtf8(r.name);
}

// Keeps table order, so a comparison with it also checks the order of the groups. An empty table
// gives an empty string.
std::string describeTable() {
  std::string out;
  for (const groupRecord& r : groups::table()) out += (out.empty() ? "" : " | ") + describe(r);
  return out;
}

TEST(groupLine, reads) {
  struct row {
    std::u16string line;
    const char* record;  // null: refused
  } rows[] = {
      {u"0a 192.168.10.0/24 Office", "0a 192.168.10.0/24 Office"},
      {u"05 10.1.0.0/255.255.0.0 Lab", "05 10.1.0.0/16 Lab"},
      {u"05 10.1.0.0/255.0.255.0 Lab", "05 10.1.0.0/8 Lab"},  // counting stops at the first zero bit
      {u"06 10.0.0.0/0.0.0.0 Any", "06 10.0.0.0/0 Any"},
      {u"08 10.2.0.0\\16 Back", "08 10.2.0.0/16 Back"},
      {u"  + \t0B 10.0.0.0/8\t Склад  1", "0b 10.0.0.0/8 Склад  1"},
      {u"1 10.0.0.0/32 One", "01 10.0.0.0/32 One"},
      {u"123 10.0.0.0/8 x", "23 10.0.0.0/8 x"},  // one byte: only the last two digits count
      {u"03 ALL Everyone", "03 0.0.0.0/32 Everyone"},
      {u"04 all", "04 0.0.0.0/32 "},
      {u"0c 10.0.0.0/24Lab", "0c 10.0.0.0/24 Lab"},
      {u"0d 10.0.0.0/24 a # b", "0d 10.0.0.0/24 a "},
      {u"07 10.1.0.0 /16 Lab", nullptr},  // a blank before the slash
      {u"07 10.1.0.0/33 Lab", nullptr},
      {u"07 10.1.0.0/0 Lab", nullptr},
      {u"07 10.1.0/16 Lab", nullptr},
      {u"07 10.1.0.256/16 Lab", nullptr},
      {u"07 10.1.0.0 Lab", nullptr},
      {u"07", nullptr},
      {u"07 ", nullptr},
      {u"-7 all x", nullptr},
      {u"x7 all x", nullptr},
      {u"", nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(vxfs::toUtf8(r.line));
    groupRecord record{99, 1, 1, u"untouched"};
    EXPECT_EQ(groups::parseLine(r.line.c_str(), record), r.record != nullptr);
    // A refused line must leave the caller's record wholly unchanged, even if the number or
    // address before the bad part was readable.
    EXPECT_EQ(describe(record), r.record ? r.record : "63 1.0.0.0/1 untouched");
  }
}

// Numbers here are decimal whatever their leading zeros: "/024" is 24, not octal 20. The prefix
// ends at the first character that is no digit, so "\t08J" gives prefix 8 and the name "J". A
// signed zero passes inside an address, but "/-0" is still refused because a prefix length of 0
// is.
TEST(groupLine, readsEveryAddressFormOfTheIPv4Parser) {
  // Leading zeros, blanks and "+" before a number and a "-" before a zero, in the address, the mask and the prefix;
  // still nothing between a number and its dot or the slash.
  struct row {
    std::u16string line;
    const char* record;  // null: refused
  } rows[] = {
      {u"01 010.001.000.000/16 A", "01 10.1.0.0/16 A"},
      {u"02 10. 1.\t0.0/16 B", "02 10.1.0.0/16 B"},
      {u"03 +10.+ 1.0.0/16 C", "03 10.1.0.0/16 C"},
      {u"04 10.1.-0.0/24 D", "04 10.1.0.0/24 D"},
      {u"05 10.1.0.0/255.255.000.000 E", "05 10.1.0.0/16 E"},
      {u"06 10.1.0.0/ 255.+255.0.0 F", "06 10.1.0.0/16 F"},
      {u"07 10 .1.0.0/16 G", nullptr},
      {u"07 10.1.0.-1/16 G", nullptr},
      {u"07 10.1.0.0000/16 G", "07 10.1.0.0/16 G"},
      // The prefix length by the same rules.
      {u"06 10.1.2.0/024 F", "06 10.1.2.0/24 F"},
      {u"08 10.1.0.0/0000000016 H", "08 10.1.0.0/16 H"},
      {u"09 10.1.0.0/ +16 I", "09 10.1.0.0/16 I"},
      {u"0a 10.1.0.0/\t08J", "0a 10.1.0.0/8 J"},
      {u"0b 10.1.0.0/032", "0b 10.1.0.0/32 "},
      {u"07 10.1.0.0/-0 G", nullptr},
      {u"07 10.1.0.0/-16 G", nullptr},
      {u"07 10.1.0.0/033 G", nullptr},
      {u"07 10.1.0.0/000 G", nullptr},
      {u"07 10.1.0.0/+ G", nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(vxfs::toUtf8(r.line));
    groupRecord record{99, 1, 1, u"untouched"};
    EXPECT_EQ(groups::parseLine(r.line.c_str(), record), r.record != nullptr);
    EXPECT_EQ(describe(record), r.record ? r.record : "63 1.0.0.0/1 untouched");
  }
}

// Checks the exact text of a line and that parsing it restores the same record. Network 0 with
// prefix 32 is written as the word "all", which the parser turns back into that same pair.
TEST(groupLine, writesAndReadsBack) {
  struct row {
    groupRecord record;
    std::u16string line;
  } rows[] = {
      {{10, ipv4(192, 168, 10, 0), 24, u"Office"}, u"0a 192.168.10.0/24 Office\r\n"},
      {{3, 0, 32, u"Everyone"}, u"03 all Everyone\r\n"},
      {{12, ipv4(10, 0, 0, 0), 8, u""}, u"0c 10.0.0.0/8 \r\n"},
      {{254, ipv4(172, 16, 0, 0), 12, u"Склад"}, u"fe 172.16.0.0/12 Склад\r\n"},
      // Only the mask form reads back as prefix 0.
      {{6, ipv4(10, 0, 0, 0), 0, u"Any"}, u"06 10.0.0.0/0.0.0.0 Any\r\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(describe(r.record));
    const std::u16string line = groups::formatLine(r.record);
    EXPECT_EQ(line, r.line);
    groupRecord back;
    // The last two units are the CR LF that formatLine appends; they are cut off so that the
    // parser gets the bare line.
    ASSERT_TRUE(groups::parseLine(line.substr(0, line.size() - 2).c_str(), back));
    EXPECT_EQ(describe(back), describe(r.record));
  }
}

// The table is filled directly, without a file. A group with an empty name is shown by its number
// in two hex digits, so 12 gives "0c". An unknown number has two different answers: nameOf gives
// "N/A", pseudoTerminalName a text of its own.
TEST(groupNames, displayNamesAndIds) {
  groups::table() = {
      {3, ipv4(10, 0, 0, 0), 24, u""}, {4, ipv4(10, 0, 1, 0), 24, u"Склад"}, {4, ipv4(10, 0, 2, 0), 24, u"Второй"}};
  EXPECT_EQ(groups::table()[0].displayName(), u"Группа 03");
  EXPECT_EQ(groupRecord({12, 0, 32, u""}).displayName(), u"Группа 0c");
  EXPECT_EQ(groups::nameOf(4), u"Склад");  // the first group of that number
  EXPECT_EQ(groups::nameOf(9), u"N/A");
  EXPECT_EQ(groups::pseudoTerminalName(3), u"Группа 03");
  EXPECT_EQ(groups::pseudoTerminalName(9), u"Неопределенная группа");
  // Clearing the name of the first group 4 does not make the lookup go on to the second one: the
  // first match still wins and falls back to its numbered name.
  groups::table()[1].clearName();
  EXPECT_EQ(groups::nameOf(4), u"Группа 04");
  // The table is shared by the whole process, so these groups would otherwise be seen by later
  // tests.
  groups::table().clear();

  struct row {
    std::uint32_t number;
    bool ok;
    const char* mac;
    bool valid;
  } rows[] = {
      {1, true, "FF:FF:FF:FF:FF:01", true},    {254, true, "FF:FF:FF:FF:FF:FE", true},
      {255, true, "FF:FF:FF:FF:FF:FF", false},  // no folder can be made for it
      {0, false, "00:00:00:00:00:00", false},  {256, false, "00:00:00:00:00:00", false},
  };
  // A group id is a MAC of five FF bytes with the number in the last one. 255 therefore converts,
  // but yields FF:FF:FF:FF:FF:FF, which isValid refuses. Numbers outside 1 to 255 fail with one
  // report and an all-zero MAC.
  for (const row& r : rows) {
    SCOPED_TRACE(r.number);
    // A new capture for each row, so the count below holds only that row's reports.
    LogCapture log;
    MAC mac;
    EXPECT_EQ(groupId::fromNumber(r.number, mac), r.ok);
    // Room for 17 characters of text and the terminating zero.
    char text[18];
    EXPECT_STREQ(mac.toText(text), r.mac);
    EXPECT_EQ(mac.isValid(), r.valid);
    EXPECT_EQ(log.reports.size(), r.ok ? 0u : 1u);
  }
}

// Gives each test a temporary install with fileio set up on it and an empty group table. Both
// fileio and the table are process-wide state, so they are reset before and after.
class groupsFile : public vxtest::TempInstallTest {
 protected:
  void SetUp() override {
    fileio::resetForTests();
    ASSERT_TRUE(fileio::init());
    groups::table().clear();
  }
  void TearDown() override {
    groups::table().clear();
    // A fault that was armed but never reached would otherwise fail a file operation in a later
    // test.
    vxfs::clearFaults();
    fileio::resetForTests();
  }
  // The narrow path is for the install helper's reads and writes; path() is the same file in the
  // wide form that the fault functions take.
  std::string file() const { return install.folder(fileio::everyone) + "default.vxc"; }
  std::u16string path() const { return vxtest::TempInstall::console(file()); }
};

TEST_F(groupsFile, loadsEveryGroupAlsoAfterTheGroupOfAllTerminals) {
  install.writeFile(file(), utf16le(u"# groups\r\n"
                                    u"0a 192.168.10.0/24 Office\r\n"
                                    u"\r\n"
                                    u"07 10.1.0.0 /16 broken\r\n"
                                    u"   03 all Everyone   # the rest\r\n"
                                    u"05 10.1.0.0/255.255.0.0 Lab\n"
                                    u"06 10.2.0.0/16 Last",
                                    true));
  // Loading replaces the table rather than adding to it, so this entry must be gone afterwards.
  groups::table() = {{1, 0, 32, u"stale"}};
  ASSERT_TRUE(groups::load());
  // The name is "Everyone" without the blanks before its comment, although parseLine alone would
  // keep them.
  EXPECT_EQ(describeTable(),
            "0a 192.168.10.0/24 Office | 03 0.0.0.0/32 Everyone | 05 10.1.0.0/16 Lab | 06 10.2.0.0/16 Last");

  // A save then keeps them all, in file order, with the comments; the line that does not read is dropped.
  ASSERT_TRUE(groups::save());
  EXPECT_EQ(install.readFile(file()), utf16le(u"# groups\r\n"
                                              u"0a 192.168.10.0/24 Office\r\n"
                                              u"03 all Everyone   # the rest\r\n"
                                              u"05 10.1.0.0/16 Lab\r\n"
                                              u"06 10.2.0.0/16 Last\r\n",
                                              true));
}

// This file has no byte order mark and is read as UTF-8. The middle line has 15 units before its
// name and 5015 in all; cut to 4095, it leaves 4080 for the name, and the rest of it must be
// skipped up to the line end.
TEST_F(groupsFile, readsUtf8AndCutsAnOverLongLineWithoutLosingTheNext) {
  std::string text = "0a 10.0.0.0/8 \xD0\xA1\xD0\xBA\xD0\xBB\xD0\xB0\xD0\xB4\n";  // "Склад"
  text += "0b 10.1.0.0/16 " + std::string(5000, 'x') + "\n";
  text += "0c 10.2.0.0/16 After\n";
  install.writeFile(file(), text);
  ASSERT_TRUE(groups::load());
  ASSERT_EQ(groups::table().size(), 3u);
  EXPECT_EQ(groups::table()[0].name, u"Склад");
  EXPECT_EQ(groups::table()[1].name.size(), 4095u - 15u);  // the line cut to 4095 units
  EXPECT_EQ(describe(groups::table()[2]), "0c 10.2.0.0/16 After");
  // What was read can be written again.
  EXPECT_TRUE(groups::save());
}

// A failed load must not empty the table first, or a missing file would cost the groups in memory.
TEST_F(groupsFile, missingFileLeavesTheTable) {
  groups::table() = {{1, 0, 32, u"kept"}};
  EXPECT_FALSE(groups::load());
  EXPECT_EQ(describeTable(), "01 0.0.0.0/32 kept");
}

// Each name would read back differently: "#" starts a comment, CR and LF end the line, and 5000
// units exceed the longest line read. The name with a zero inside needs its explicit length of 3,
// as the literal alone would stop at "a".
TEST_F(groupsFile, namesTheFileCannotCarryAreRefusedBeforeWriting) {
  install.writeFile(file(), utf16le(u"01 all old\r\n", true));
  for (const std::u16string& name : {std::u16string(u"a#b"), std::u16string(u"a\rb"), std::u16string(u"a\nb"),
                                     std::u16string(u"a\0b", 3), std::u16string(5000, u'x')}) {
    LogCapture log;
    // The bad name stands second, so the check has to cover the whole table before the first
    // record is written.
    groups::table() = {{2, 0, 32, u"fine"}, {3, 0, 32, name}};
    EXPECT_FALSE(groups::save());
    EXPECT_TRUE(log.hasReport("groups", 231));
    EXPECT_EQ(install.readFile(file()), utf16le(u"01 all old\r\n", true));
  }
}

// Breaks the save at each stage in turn: reading the old comments, opening for writing, writing a
// line, replacing the file. The old bytes must survive each one.
TEST_F(groupsFile, failedSaveLeavesTheOldFileWhole) {
  install.writeFile(file(), utf16le(u"01 all old\r\n", true));
  groups::table() = {{2, ipv4(10, 0, 0, 0), 8, u"new"}};
  struct row {
    std::function<void(const std::u16string&)> fault;
    int report;
    const char* text;
  } rows[] = {
      // The old file's comments cannot be read: writing over it would drop them unseen.
      {[](const std::u16string& p) { vxfs::failNext(vxfs::Op::open, p); }, 238, "Failed to read file default.vxc"},
      {[](const std::u16string& p) { vxfs::failNextWriteOpen(p, EIO); }, 240, "Failed to open file default.vxc."},
      {[](const std::u16string& p) { vxfs::failNext(vxfs::Op::write, p); }, 252,
       "Failed to put line into file default.vxc."},
      {[](const std::u16string& p) { vxfs::failNext(vxfs::Op::rename, p); }, 257, "Failed to replace file default.vxc"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.report);
    LogCapture log;
    r.fault(path());
    EXPECT_FALSE(groups::save());
    // Must be an ASSERT: back() below is undefined on an empty list of reports.
    ASSERT_TRUE(log.hasReport("groups", r.report));
    // The reader of the old file tells its own failure first.
    EXPECT_NE(log.reports.back().text.find(r.text), std::string::npos) << log.reports.back().text;
    EXPECT_EQ(install.readFile(file()), utf16le(u"01 all old\r\n", true));
  }
  // Each fault was used up by its own row and the table is unchanged, so the same save now goes
  // through.
  ASSERT_TRUE(groups::save());
  EXPECT_EQ(install.readFile(file()), utf16le(u"02 10.0.0.0/8 new\r\n", true));
}

// The two bytes FF FE are the UTF-16 little-endian mark. A file with nothing else is a valid empty
// list: loading succeeds and clears the entry put in beforehand, unlike with a missing file.
TEST_F(groupsFile, emptyTableWritesOnlyTheMark) {
  ASSERT_TRUE(groups::save());
  EXPECT_EQ(install.readFile(file()), "\xFF\xFE");
  groups::table() = {{1, 0, 32, u"x"}};
  ASSERT_TRUE(groups::load());
  EXPECT_TRUE(groups::table().empty());
}

}  // namespace
