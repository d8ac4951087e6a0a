/*
 * Checks how the bind address list is read from its registry value and which addresses it then
 * accepts. The tests write raw bytes to the value, load the list, and compare both the addresses
 * and the log lines. The list is reached without an object, so its content outlives a single
 * fixture, and a test has to load or clear it before relying on it. An empty list is a valid state
 * with an acceptance rule of its own.
 */
#include "common/bindIPsList.h"
#include "platform/win/iphelper.h"
#include "platform/win/registry.h"
#include "tests/support/netTestSupport.h"

#include <cstring>

namespace {

using vxp::ipv4;

class bindIPsListTest : public nettest::InstallTest {
 protected:
  // Stores the bytes exactly as given, embedded NULs included, since the size comes from the view.
  // A failed ASSERT here leaves only this helper, and the calling test goes on.
  void setValue(std::uint32_t type, std::string_view bytes) {
    reg::Key key = reg::invalidKey;
    ASSERT_EQ(reg::createKey(reg::hklm, std::string_view("Software\\Varnex"), &key), reg::ok);
    ASSERT_EQ(reg::setValue(key, std::string_view("BindIP"), type, bytes.data(), std::uint32_t(bytes.size())), reg::ok);
    reg::closeKey(key);
  }
  // Reloads first, then copies by index, so comparisons also check the order of the addresses.
  std::vector<std::uint32_t> loaded() {
    bindIPsList::load();
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < bindIPsList::count(); ++i) out.push_back(bindIPsList::at(i));
    return out;
  }
};

using addresses = std::vector<std::uint32_t>;

TEST_F(bindIPsListTest, ByteLayouts) {
  using namespace std::string_view_literals;
  struct {
    const char* what;
    std::uint32_t type;
    std::string_view bytes;
    addresses expected;
    int incorrectLines;
  } cases[] = {
      {"multi-string of two",
       reg::multiSz,
       "10.0.0.5\0"
       "192.168.1.7\0\0"sv,
       {ipv4(10, 0, 0, 5), ipv4(192, 168, 1, 7)},
       0},
      {"all interfaces", reg::multiSz, "\0"sv, {}, 0},
      {"lines of a plain text", reg::sz, "10.0.0.5\r\n10.0.0.6"sv, {ipv4(10, 0, 0, 5), ipv4(10, 0, 0, 6)}, 0},
      {"blanks before an address", reg::multiSz, " \t10.0.0.5\0\0"sv, {ipv4(10, 0, 0, 5)}, 0},
      {"bad second entry", reg::multiSz, "10.0.0.5\0abc\0\0"sv, {ipv4(10, 0, 0, 5)}, 1},
      {"comma between addresses", reg::sz, "10.0.0.5,10.0.0.6"sv, {ipv4(10, 0, 0, 5)}, 1},
      // An 8-bit first entry of one character leaves a NUL as the second byte; it is not UTF-16 for that.
      {"8-bit, a first entry of one character",
       reg::multiSz,
       "1\0"
       "10.0.0.5\0\0"sv,
       {},
       1},
      {"stored as UTF-16",
       reg::multiSz,
       "1\0"
       "0\0.\0"
       "0\0.\0"
       "0\0.\0"
       "9\0\0\0\0\0"sv,
       {ipv4(10, 0, 0, 9)},
       0},
  };
  for (const auto& c : cases) {
    // The line counts below are exact, so what the previous case logged must go first.
    recorder.clear();
    setValue(c.type, c.bytes);
    EXPECT_EQ(loaded(), c.expected) << c.what;
    EXPECT_EQ(linesWith("Incorrect line in BindIP list: "), c.incorrectLines) << c.what;
    // One such line is logged for each address taken. The colon right after the name keeps the
    // incorrect-line message out of this count.
    EXPECT_EQ(linesWith("BindIP: "), int(c.expected.size())) << c.what;
  }
}

TEST_F(bindIPsListTest, AnEightBitValueWithANulSecondByteShowsItsOwnText) {
  using namespace std::string_view_literals;
  setValue(reg::multiSz, "1\0"
                         "10.0.0.5\0\0"sv);
  loaded();
  // The last dot belongs to the message, so the entry shown is "1" alone. Read as UTF-16, the
  // bytes after it would have appeared as other characters.
  EXPECT_EQ(linesWith("Incorrect line in BindIP list: 1."), 1);
}

TEST_F(bindIPsListTest, IncorrectLineShowsTheRestOfTheEntry) {
  setValue(reg::sz, "10.0.0.5,10.0.0.6");
  loaded();
  EXPECT_EQ(linesWith("Incorrect line in BindIP list: ,10.0.0.6."), 1);
}

TEST_F(bindIPsListTest, MissingOrOversizedValueGivesEmptyList) {
  EXPECT_TRUE(loaded().empty());
  EXPECT_EQ(linesWith("No BindIP key found in registry."), 1);

  std::string big;
  while (big.size() < 261) big += "10.0.0.1";
  // 33 copies of eight characters make 264, cut here to 261 bytes. A value this long is treated
  // and logged like a missing one.
  big.resize(261);
  setValue(reg::binary, big);
  recorder.clear();
  EXPECT_TRUE(loaded().empty());
  EXPECT_EQ(linesWith("No BindIP key found in registry."), 1);
}

TEST_F(bindIPsListTest, AcceptsPrivateAddressesWhenEmpty) {
  // Clears what an earlier test may have loaded, because the private-range rule holds only for an
  // empty list. 172.31 is the last second-octet value of the private 172 block, so 172.32 is
  // refused.
  bindIPsList::clear();
  EXPECT_TRUE(bindIPsList::accepts(ipv4(172, 31, 0, 1)));
  EXPECT_TRUE(bindIPsList::accepts(ipv4(10, 1, 2, 3)));
  EXPECT_TRUE(bindIPsList::accepts(ipv4(192, 168, 0, 1)));
  EXPECT_FALSE(bindIPsList::accepts(ipv4(172, 32, 0, 1)));
  EXPECT_FALSE(bindIPsList::accepts(ipv4(8, 8, 8, 8)));

  setValue(reg::multiSz, std::string_view("8.8.8.8\0\0", 9));
  loaded();
  EXPECT_TRUE(bindIPsList::accepts(ipv4(8, 8, 8, 8)));
  EXPECT_FALSE(bindIPsList::accepts(ipv4(10, 0, 0, 1)));
  EXPECT_EQ(bindIPsList::indexOf(ipv4(8, 8, 8, 8)), 0);
  EXPECT_EQ(bindIPsList::indexOf(ipv4(8, 8, 4, 4)), -1);
  // An index past the end gives 0 and a report, so 0 is not an address from the list.
  EXPECT_EQ(bindIPsList::at(5), 0u);
  EXPECT_TRUE(reported("bindIPsList:14"));
}

}  // namespace
