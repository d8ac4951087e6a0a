// The served address ranges: range lines, overlong parts, the range file, and the interface a range is served on.
#include "common/netInterfaces.h"
#include "common/sysiprange.h"
#include "tests/common/rangesFixture.h"

namespace {

using vxp::ipv4;

using vxtest::rangesTest;

TEST_F(rangesTest, RangeLines) {
  struct {
    const char* line;
    // What parseLine returns. It can be true with nothing appended: a well-formed range that is
    // not served here is no error.
    bool valid;
    bool appended;
    std::uint32_t first, last;
    int reportLine;  // 0: none
  } cases[] = {
      {"10.0.0.50-10.0.0.99", true, true, ipv4(10, 0, 0, 50), ipv4(10, 0, 0, 99), 0},
      {"10.0.0.50 - 10.0.0.99", true, true, ipv4(10, 0, 0, 50), ipv4(10, 0, 0, 99), 0},
      {"10.0.0.7", true, true, ipv4(10, 0, 0, 7), ipv4(10, 0, 0, 7), 0},
      {"10.0.0.7-", true, true, ipv4(10, 0, 0, 7), ipv4(10, 0, 0, 7), 0},
      {"10.0.0.7-0.0.0.0", true, true, ipv4(10, 0, 0, 7), ipv4(10, 0, 0, 7), 0},
      {"10.0.0.7---10.0.0.9", true, true, ipv4(10, 0, 0, 7), ipv4(10, 0, 0, 9), 0},
      {"-10.0.0.8", true, true, ipv4(10, 0, 0, 8), ipv4(10, 0, 0, 8), 0},
      {"0.0.0.0-10.0.0.8", true, true, ipv4(10, 0, 0, 8), ipv4(10, 0, 0, 8), 0},
      {"192.168.5.1-192.168.5.9", true, false, 0, 0, 0},  // on no served interface: dropped silently
      {"10.0.0.50-10.0.1.10", true, false, 0, 0, 0},      // leaves the subnet: warning only
      {"10.0.0.99-10.0.0.50", false, false, 0, 0, 158},
      {"0.0.0.0", false, false, 0, 0, 122},
      {"-", false, false, 0, 0, 122},
      {"-nonsense", false, false, 0, 0, 133},
      {"x-10.0.0.5", false, false, 0, 0, 144},
      {"10.0.0.5-x", false, false, 0, 0, 149},
  };
  for (const auto& c : cases) {
    // Without this, a report from an earlier line would satisfy, or spoil, the checks of the next
    // one.
    recorder.clear();
    std::list<ipRange> ranges;
    EXPECT_EQ(sysiprange::parseLine(c.line, &ranges), c.valid) << c.line;
    ASSERT_EQ(ranges.size(), c.appended ? 1u : 0u) << c.line;
    if (c.appended) {
      EXPECT_EQ(ranges.front().first, c.first) << c.line;
      EXPECT_EQ(ranges.front().last, c.last) << c.line;
    }
    if (c.reportLine) EXPECT_TRUE(reported("sysiprange:" + std::to_string(c.reportLine))) << c.line;
    else EXPECT_TRUE(recorder.reports().empty()) << c.line;
  }
  EXPECT_EQ(linesWith("Range '10.0.0.50-10.0.1.10' contains IPs is from different subnets."), 0);  // cleared
  recorder.clear();
  std::list<ipRange> ranges;
  // Parsed once more on its own because the table accepts this line without looking at its
  // warning: the first end lies in 10.0.0.x, the last in 10.0.1.x.
  sysiprange::parseLine("10.0.0.50-10.0.1.10", &ranges);
  EXPECT_EQ(linesWith("WARNING! sysiprange: Range '10.0.0.50-10.0.1.10' contains IPs is from different subnets."), 1);
}

TEST_F(rangesTest, OverlongPartsAreRefused) {
  // 64 digits are too long for one part. Each side has its own report, 39 for the first and 59 for
  // the second, and 112 follows when the line is given up. No list is needed for a line that is
  // refused.
  std::string longPart(64, '1');
  EXPECT_FALSE(sysiprange::parseLine((longPart + "-10.0.0.5").c_str(), nullptr));
  EXPECT_EQ(recorder.places(), (std::vector<std::string>{"sysiprange:39", "sysiprange:112"}));
  recorder.clear();
  EXPECT_FALSE(sysiprange::parseLine(("10.0.0.5-" + longPart).c_str(), nullptr));
  EXPECT_EQ(recorder.places(), (std::vector<std::string>{"sysiprange:59", "sysiprange:112"}));
}

TEST_F(rangesTest, LoadAppendsTheGoodLinesOfTheFile) {
  std::list<ipRange> ranges;
  sysiprange::load(ranges);  // no file: nothing, silently
  EXPECT_TRUE(ranges.empty());
  EXPECT_TRUE(recorder.reports().empty());

  // The "#" line is passed over without a report, and "bad" is reported but does not stop the
  // reading, so the range after it is still loaded.
  install.writeFile(dhcp() + "ip_range", "# pools\n10.0.0.10-10.0.0.20\nbad\n192.0.2.100-192.0.2.150\n");
  // A range already in the list must survive: 1 here and 2 good lines make the 3 expected below.
  ranges.push_back({ipv4(10, 0, 0, 2), ipv4(10, 0, 0, 2)});
  sysiprange::load(ranges);
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges.back().last, ipv4(192, 0, 2, 150));
  EXPECT_EQ(recorder.places(), std::vector<std::string>{"sysiprange:122"});
}

TEST_F(rangesTest, ContainsNeedsAServedInterface) {
  EXPECT_EQ(sysiprange::contains({ipv4(10, 0, 0, 9), ipv4(10, 0, 0, 9)}), netInterfaces::findByIP(ipv4(10, 0, 0, 1)));
  // The interface still exists, but with no listening socket it is not served, so the same range
  // now finds nothing.
  listenSockets.closeAll();
  EXPECT_EQ(sysiprange::contains({ipv4(10, 0, 0, 9), ipv4(10, 0, 0, 9)}), nullptr);
  // A socket entry whose address belongs to no interface is reported at 99 and gives no match; the
  // search must not use the null interface found for it.
  listenSockets.sockets.push_back({ipv4(203, 0, 113, 1), -1});  // served, but no such interface
  EXPECT_EQ(sysiprange::contains({ipv4(10, 0, 0, 9), ipv4(10, 0, 0, 9)}), nullptr);
  EXPECT_TRUE(reported("sysiprange:99"));
}

}  // namespace
