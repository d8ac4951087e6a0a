/*
 * Checks the neighbour table from both ends: parsing fixed text in the /proc/net/arp layout, then
 * reading through a replaceable source whose contents and failure the test controls.
 */
#include "platform/win/arp.h"

#include <gtest/gtest.h>

namespace {

TEST(arpTable, procTextGivesAddressesMacsAndValidity) {
  // The heading and the garbage line yield no entry and do not fail the parse, so five lines give
  // three entries. Validity follows bit 0x2 of Flags: set in 0x2 and 0x6, clear in 0x0.
  const std::string text = "IP address       HW type     Flags       HW address            Mask     Device\n"
                           "192.0.2.7        0x1         0x2         aa:bb:cc:dd:ee:ff     *        veth0\n"
                           "192.0.2.8        0x1         0x0         00:00:00:00:00:00     *        veth0\n"
                           "192.0.2.9        0x1         0x6         01:02:03:04:05:06     *        veth1\n"
                           "garbage line\n";
  std::vector<arp::Entry> t;
  ASSERT_TRUE(arp::parseProcArp(text, t));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].ip, 0x070200C0u);  // 192 is the lowest-addressed byte
  EXPECT_EQ(t[0].physLength, 6u);
  EXPECT_EQ(t[0].phys[0], 0xAA);
  EXPECT_EQ(t[0].phys[5], 0xFF);
  EXPECT_TRUE(t[0].valid);
  EXPECT_FALSE(t[1].valid);  // incomplete: nobody answered
  EXPECT_TRUE(t[2].valid);   // permanent and complete
  EXPECT_EQ(t[2].device, "veth1");
}

TEST(arpTable, anInjectedSourceReplacesTheRealOne) {
  arp::FixedNeighbourSource fake;
  fake.entries.push_back(arp::Entry{0x0100007F, {1, 2, 3, 4, 5, 6}, 6, true, "lo"});
  arp::setNeighbourSource(&fake);
  std::vector<arp::Entry> t;
  ASSERT_TRUE(arp::readTable(t));
  ASSERT_EQ(t.size(), 1u);
  // The source is used through its pointer, so this late change reaches the next read, which fails
  // although an entry is still there.
  fake.fail = true;
  EXPECT_FALSE(arp::readTable(t));
  // Must come before the local fake goes out of scope, or later reads would follow a dangling
  // pointer.
  arp::setNeighbourSource(nullptr);
  EXPECT_TRUE(arp::readTable(t));  // the real table is readable, whatever it holds
}

}  // namespace
