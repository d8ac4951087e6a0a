// Neighbour-table look-ups: the MAC of an address and the one address of a MAC.
#include "common/MAC.h"
#include "common/arpLookup.h"
#include "platform/win/arp.h"
#include "tests/common/fileTestFixtures.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

using vxtest::misc3Test;

// The address is stored in network byte order, as inet_pton writes it. The length is set to 6
// whatever the list holds, so callers pass six bytes.
arp::Entry entryOf(const char* ip, std::initializer_list<std::uint8_t> mac, bool valid = true) {
  arp::Entry e;
  inet_pton(AF_INET, ip, &e.ip);
  std::size_t i = 0;
  for (auto b : mac) e.phys[i++] = b;
  e.physLength = 6;
  e.valid = valid;
  return e;
}

TEST_F(misc3Test, neighbourTableLookUps) {
  arp::FixedNeighbourSource table;
  table.entries = {
      entryOf("192.0.2.1", {0, 0, 0, 0, 0, 0}),
      entryOf("192.0.2.2", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01}, false),  // incomplete: skipped
      entryOf("192.0.2.1", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x02}),
      entryOf("192.0.2.3", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x03}),
      entryOf("192.0.2.4", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x03}),
  };
  // The source is kept as a pointer to this local table, so it has to be taken out again before
  // the test returns.
  arp::setNeighbourSource(&table);

  MAC mac;
  std::uint32_t ip = 0;
  inet_pton(AF_INET, "192.0.2.1", &ip);
  ASSERT_TRUE(arpFindMACByIP(&mac, ip));  // the all-zero entry is passed over
  char text[18];
  EXPECT_STREQ(mac.toText(text), "AA:BB:CC:DD:EE:02");
  inet_pton(AF_INET, "192.0.2.2", &ip);
  // The only entry for this address is the incomplete one, so nothing is found.
  EXPECT_FALSE(arpFindMACByIP(&mac, ip));
  EXPECT_FALSE(arpFindMACByIP(&mac, 0));

  MAC two;
  ASSERT_TRUE(two.parse("AA:BB:CC:DD:EE:02", ':'));
  std::uint32_t found = 0;
  EXPECT_TRUE(arpFindIPByMAC(two, &found));
  inet_pton(AF_INET, "192.0.2.1", &ip);
  EXPECT_EQ(found, ip);
  MAC three;
  ASSERT_TRUE(three.parse("AA:BB:CC:DD:EE:03", ':'));
  EXPECT_FALSE(arpFindIPByMAC(three, &found));  // two addresses for one MAC
  EXPECT_FALSE(arpFindIPByMAC(three, nullptr));
  auto lines = rec.lines();
  int searches = 0, finds = 0;
  for (auto& l : lines) {
    // Each comparison adds 0 or 1, which counts the matching lines.
    searches += l.find("Search in ARP table for MAC AA:BB:CC:DD:EE:03") != std::string::npos;
    finds += l.find("Found in ARP table for IP 192.0.2.3") != std::string::npos;
  }
  // Two calls asked for this MAC but only one search is logged, since the null out pointer is
  // refused before the search starts.
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(finds, 1);
  EXPECT_EQ(rec.places().size(), 2u);  // address 0 and the null out pointer

  // The same MAC was found above, so the false below comes from the table failing to be read.
  table.fail = true;
  EXPECT_FALSE(arpFindIPByMAC(two, &found));
  arp::setNeighbourSource(nullptr);
}

}  // namespace
