/*
 * Checks a list of MACs and its flag, which are kept as two files in the DHCP folder of a
 * temporary installation. The loading tests write the files, read them into a fresh list and look
 * at the entries, the flag and the line where reading stopped. Other tests edit a list in memory,
 * or save one and compare the files byte for byte. Recorded error reports separate a malformed
 * line, which is reported, from a missing list, which is not.
 */
#include "common/DHCPIgnoreMACs.h"
#include "platform/win/files.h"
#include "tests/support/netTestSupport.h"

namespace {

using nettest::macOf;

class DHCPIgnoreMACsTest : public nettest::InstallTest {
 protected:
  void writeList(std::string_view text) { install.writeFile(dhcp() + "ignore_macs", text); }
  void writeFlag(std::string_view text) { install.writeFile(dhcp() + "ignore_flag", text); }
  // Starts from a new object each time, so what the tests see comes from the files and not from an
  // earlier list.
  DHCPIgnoreMACs loaded() {
    DHCPIgnoreMACs list;
    list.load();
    return list;
  }
};

TEST_F(DHCPIgnoreMACsTest, FlagFileGivesOnlyZeroOrOne) {
  struct {
    const char* content;
    // With present false the file left by the case before is removed, so the last row tests a
    // missing file and not an empty one.
    bool present;
    std::uint32_t flag;
  } cases[] = {{"1", true, 1}, {"1\n", true, 1}, {"0", true, 0}, {"2", true, 0}, {"x", true, 0}, {"", false, 0}};
  for (const auto& c : cases) {
    std::string path = dhcp() + "ignore_flag";
    if (c.present) writeFlag(c.content);
    else vxfs::removeFile(vxtest::TempInstall::console(path));
    EXPECT_EQ(loaded().flag, c.flag) << "flag file '" << c.content << "'";
  }
}

TEST_F(DHCPIgnoreMACsTest, LoadReadsCommentsBothSeparatorsAndKeepsDuplicates) {
  // The text mixes a byte order mark, a comment line, a blank line, both line endings, leading
  // spaces and a trailing comment; only the three addresses may come out of it.
  writeList(
      "\xEF\xBB\xBF# terminals left alone\n\naa:bb:cc:dd:ee:ff\r\n  00.1A.2B.3C.4D.5E  # lab\nAA:BB:CC:DD:EE:FF\n");
  DHCPIgnoreMACs list = loaded();
  ASSERT_EQ(list.macs.count, 3u);
  EXPECT_TRUE(*list.macs.at(0) == macOf("AA:BB:CC:DD:EE:FF"));
  EXPECT_TRUE(*list.macs.at(1) == macOf("00:1A:2B:3C:4D:5E"));
  EXPECT_TRUE(*list.macs.at(2) == macOf("AA:BB:CC:DD:EE:FF"));
  EXPECT_TRUE(list.unreadLine.empty());
  // A MAC listed twice is taken off the list whole, or it would still be ignored.
  EXPECT_TRUE(list.remove(macOf("AA:BB:CC:DD:EE:FF")));
  // Three entries less the two equal ones leave the dotted address alone.
  EXPECT_EQ(list.macs.count, 1u);
  EXPECT_FALSE(list.contains(macOf("AA:BB:CC:DD:EE:FF")));
  EXPECT_FALSE(list.remove(macOf("AA:BB:CC:DD:EE:FF")));
}

TEST_F(DHCPIgnoreMACsTest, BadLineEndsTheLoadThere) {
  // In order: mixed separators, dashes, the all-zero address, the broadcast address, a pair that
  // is not hexadecimal, and a missing sixth pair.
  const char* badLines[] = {"AA:BB:CC.DD:EE:FF", "AA-BB-CC-DD-EE-FF", "00:00:00:00:00:00",
                            "FF:FF:FF:FF:FF:FF", "AA:BB:ZZ:DD:EE:FF", "AA:BB:CC:DD:EE"};
  for (const char* bad : badLines) {
    recorder.clear();
    writeFlag("1");
    writeList(std::string("11:22:33:44:55:66\n") + bad + "\n22:33:44:55:66:77\n");
    DHCPIgnoreMACs list = loaded();
    // Only the address before the bad line counts; the good one after it is not reached. The flag
    // has its own file and is still read.
    EXPECT_EQ(list.macs.count, 1u) << bad;
    EXPECT_EQ(list.flag, 1u) << bad;
    EXPECT_TRUE(reported("DHCPIgnoreMACs:42")) << bad;
    // Where it stopped is kept, so that a save can ask before it drops the rest of the file.
    EXPECT_EQ(list.unreadLine, bad);
  }
}

TEST_F(DHCPIgnoreMACsTest, MissingListIsEmptyWithoutReport) {
  DHCPIgnoreMACs list;
  // This entry has to be gone afterwards: a load replaces what the list held, even when there is
  // no file to read.
  list.add(macOf("11:22:33:44:55:66"));
  list.load();
  EXPECT_EQ(list.macs.count, 0u);
  EXPECT_TRUE(recorder.reports().empty());
}

TEST_F(DHCPIgnoreMACsTest, AddRefusesInvalidAndListedMacs) {
  DHCPIgnoreMACs list;
  EXPECT_TRUE(list.add(macOf("11:22:33:44:55:66")));
  EXPECT_FALSE(list.add(macOf("11:22:33:44:55:66")));
  // Six equal 44 bytes do not form a valid MAC, so the address is refused although it is not
  // listed yet.
  EXPECT_FALSE(list.add(macOf("44:44:44:44:44:44")));
  EXPECT_FALSE(list.remove(macOf("22:22:22:22:22:22")));
  EXPECT_EQ(list.macs.count, 1u);
}

// For a valid MAC the answer is whether being listed differs from the flag: listed with flag 1
// gives false, unlisted with flag 1 gives true, and flag 0 turns both round.
TEST_F(DHCPIgnoreMACsTest, IsIgnoredFollowsTheFlag) {
  MAC listed = macOf("11:22:33:44:55:66"), other = macOf("22:33:44:55:66:77"), invalid = macOf("00:00:00:00:00:00");
  DHCPIgnoreMACs list;
  EXPECT_FALSE(list.isIgnored(listed));  // flag 0, empty list: nobody is ignored
  list.setFlag(1);
  EXPECT_TRUE(list.isIgnored(listed));  // flag 1, empty list: everybody is ignored
  list.add(listed);
  EXPECT_FALSE(list.isIgnored(listed));
  EXPECT_TRUE(list.isIgnored(other));
  list.setFlag(0);
  EXPECT_TRUE(list.isIgnored(listed));
  EXPECT_FALSE(list.isIgnored(other));
  // Flag 0 would let an unlisted address through, so this true comes from the address being
  // invalid.
  EXPECT_TRUE(list.isIgnored(invalid));
}

TEST_F(DHCPIgnoreMACsTest, SaveWritesUpperCaseColonLinesAndTheFlag) {
  writeList("aa:bb:cc:dd:ee:ff\n00.1a.2b.3c.4d.5e\n");
  DHCPIgnoreMACs list = loaded();
  list.setFlag(1);
  EXPECT_TRUE(list.save());
  EXPECT_EQ(install.readFile(dhcp() + "ignore_macs"), "AA:BB:CC:DD:EE:FF\n00:1A:2B:3C:4D:5E\n");
  EXPECT_EQ(install.readFile(dhcp() + "ignore_flag"), "1");
  DHCPIgnoreMACs again = loaded();
  EXPECT_EQ(again.macs.count, 2u);
  EXPECT_EQ(again.flag, 1u);

  // Saving an empty list replaces the two lines written above with an empty file; it does not
  // delete the file.
  DHCPIgnoreMACs empty;
  EXPECT_TRUE(empty.save());
  EXPECT_TRUE(install.exists(dhcp() + "ignore_macs"));
  EXPECT_EQ(install.readFile(dhcp() + "ignore_macs"), "");
}

TEST_F(DHCPIgnoreMACsTest, FailedSaveKeepsThePreviousList) {
  writeList("AA:BB:CC:DD:EE:FF\n");
  DHCPIgnoreMACs list = loaded();
  list.add(macOf("11:22:33:44:55:66"));
  // Faults on write, open and rename are all set for the list path, so the save fails whichever of
  // these steps it comes to first.
  vxfs::failNext(vxfs::Op::write, DHCPIgnoreMACs::listPath());
  vxfs::failNext(vxfs::Op::open, DHCPIgnoreMACs::listPath());
  vxfs::failNext(vxfs::Op::rename, DHCPIgnoreMACs::listPath());
  EXPECT_FALSE(list.save());
  EXPECT_EQ(install.readFile(dhcp() + "ignore_macs"), "AA:BB:CC:DD:EE:FF\n");
  // Drops the faults that the save did not use up, so that they cannot hit a later file operation.
  vxfs::clearFaults();
}

}  // namespace
