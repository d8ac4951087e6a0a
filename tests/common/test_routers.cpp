// The router of each served interface: its files loaded or deleted, and a change of it.
#include "common/netInterfaces.h"
#include "common/routers.h"
#include "tests/common/rangesFixture.h"

namespace {

using vxp::ipv4;

using vxtest::rangesTest;

// No load() is called in this test: the first get() has to read the folder itself, so the checks
// for deleted files come after it.
TEST_F(rangesTest, RouterFilesAreLoadedOrDeleted) {
  install.writeFile(dhcp() + "router_10.0.0.1", "10.0.0.254");  // the gateway itself: deleted
  install.writeFile(dhcp() + "router_192.0.2.1", "# lab\n 192.0.2.9 \n");
  install.writeFile(dhcp() + "router_abc", "10.0.0.7");             // name is no address: stays
  install.writeFile(dhcp() + "router_203.0.113.1", "203.0.113.9");  // no such interface: loaded
  install.writeFile(dhcp() + "router_198.51.100.1", "");            // empty: deleted
  install.writeFile(dhcp() + "router_198.51.100.2", "not an ip");   // unparsable: deleted
  EXPECT_EQ(routers::get(lan()), ipv4(10, 0, 0, 254));
  EXPECT_TRUE(routers::loaded());
  EXPECT_FALSE(install.exists(dhcp() + "router_10.0.0.1"));
  EXPECT_TRUE(install.exists(dhcp() + "router_abc"));
  EXPECT_FALSE(install.exists(dhcp() + "router_198.51.100.1"));
  EXPECT_FALSE(install.exists(dhcp() + "router_198.51.100.2"));
  EXPECT_EQ(routers::get(*netInterfaces::findByIP(ipv4(192, 0, 2, 1))), ipv4(192, 0, 2, 9));
  EXPECT_EQ(routers::list().count, 2u);
}

TEST_F(rangesTest, SetRouterChangesTheListAndTheFile) {
  routers::load();
  EXPECT_FALSE(routers::setRouter(ipv4(10, 0, 0, 1), ipv4(255, 255, 255, 0), ipv4(10, 0, 1, 1)));
  EXPECT_FALSE(install.exists(dhcp() + "router_10.0.0.1"));

  EXPECT_TRUE(routers::setRouter(ipv4(10, 0, 0, 1), ipv4(255, 255, 255, 0), ipv4(10, 0, 0, 2)));
  // A second router for the same interface replaces the first: the count stays 1 and the file
  // holds the later address.
  EXPECT_TRUE(routers::setRouter(ipv4(10, 0, 0, 1), ipv4(255, 255, 255, 0), ipv4(10, 0, 0, 3)));
  EXPECT_EQ(routers::list().count, 1u);
  EXPECT_EQ(install.readFile(dhcp() + "router_10.0.0.1"), "10.0.0.3");
  EXPECT_EQ(routers::get(lan()), ipv4(10, 0, 0, 3));

  // Naming the interface's own address as router removes the entry and its file, and get() falls
  // back to the gateway 10.0.0.254.
  EXPECT_TRUE(routers::setRouter(ipv4(10, 0, 0, 1), ipv4(255, 255, 255, 0), ipv4(10, 0, 0, 1)));
  EXPECT_EQ(routers::list().count, 0u);
  EXPECT_FALSE(install.exists(dhcp() + "router_10.0.0.1"));
  EXPECT_EQ(routers::get(lan()), ipv4(10, 0, 0, 254));

  // An entry is set first so that the next call, with router 0, has something to remove.
  EXPECT_TRUE(routers::setRouter(ipv4(10, 0, 0, 1), ipv4(255, 255, 255, 0), ipv4(10, 0, 0, 5)));
  EXPECT_TRUE(routers::setRouter(ipv4(10, 0, 0, 1), ipv4(255, 255, 255, 0), 0));
  EXPECT_EQ(routers::list().count, 0u);
}

}  // namespace
