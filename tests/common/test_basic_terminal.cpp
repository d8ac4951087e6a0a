#include "common/basic_terminal.h"
#include "common/listViewSettings.h"
#include "platform/win/files.h"
#include "platform/win/iphelper.h"
#include "platform/win/registry.h"
#include "tests/support/netTestSupport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using nettest::macOf;
using vxp::ipv4;

class basicTerminalTest : public nettest::InstallTest {
 protected:
  std::string folderOf(const char* dotted) const { return terminal(dotted); }
  // UTF-16LE bytes, with the mark FF FE first when asked.
  static std::string wide(const std::u16string& text, bool mark) {
    std::string out = mark ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t c : text) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
    return out;
  }
};

struct row {
  const char* mac;
  std::uint32_t ip;
  const char* host;
  const char16_t* comment;
  std::uint8_t ticks;
  std::uint64_t access;
  const char16_t* login;
};

// One of every kind, and ordinary terminals that differ in each column.
const row kFleet[] = {
    {"FF:FF:FF:FF:FF:02", 0, "", u"", 0, 0, u""},
    {"00:00:00:00:00:05", ipv4(10, 0, 1, 1), "beta", u"Склад", 0, 500, u"petrov"},
    {"CD:CD:CD:CD:CD:CD", 0, "", u"", 0, 0, u""},
    {"00:00:00:00:00:03", ipv4(10, 0, 0, 2), "", u"ёлка", 3, 100, u""},
    {"5D:5D:5D:5D:5D:5D", 0, "", u"", 0, 0, u""},
    {"00:00:00:00:00:04", 0, "ALPHA", u"", 0, 900, u"Иванова"},
    {"FF:FF:FF:FF:FF:01", 0, "", u"", 0, 0, u""},
    {"BB:BB:BB:BB:BB:BB", 0, "", u"", 0, 0, u""},
    {"00:00:00:00:00:01", ipv4(10, 0, 0, 2), "alpha", u"елка", 0, 300, u"иванова"},
    {"00:00:00:00:00:02", 0xFFFFFFFFu, "Gamma", u"Елка", 1, 50, u""},
};

std::vector<std::unique_ptr<basic_terminal>> fleet() {
  std::vector<std::unique_ptr<basic_terminal>> out;
  for (const row& r : kFleet) {
    auto t = std::make_unique<basic_terminal>(macOf(r.mac), r.ip, r.host, r.comment);
    // The constructor refuses automatic names only; hosts here are plain.
    std::snprintf(t->host, sizeof t->host, "%s", r.host);
    t->onlineTicks = r.ticks;
    t->accessTime = r.access;
    std::u16string login(r.login);
    std::copy(login.begin(), login.end(), t->lastLogin);
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<std::string> sortedBy(std::uint32_t column) {
  auto terminals = fleet();
  std::vector<basic_terminal*> order;
  for (auto& t : terminals) order.push_back(t.get());
  std::stable_sort(order.begin(), order.end(), terminalOrderByColumn{column});
  std::vector<std::string> macs;
  for (auto* t : order) {
    char text[18];
    macs.push_back(t->mac.toText(text));
    // Every pair must be ordered consistently both ways round.
    for (auto* u : order) EXPECT_EQ(basic_terminal::compare(*t, *u, column), -basic_terminal::compare(*u, *t, column));
  }
  return macs;
}

const std::vector<std::string> kPseudoTail = {"BB:BB:BB:BB:BB:BB", "CD:CD:CD:CD:CD:CD", "5D:5D:5D:5D:5D:5D",
                                              "FF:FF:FF:FF:FF:01", "FF:FF:FF:FF:FF:02"};

std::vector<std::string> withTail(std::vector<std::string> head) {
  head.insert(head.end(), kPseudoTail.begin(), kPseudoTail.end());
  return head;
}

TEST(basicTerminalOrder, EveryColumnOrdersKindsThenItsKeyThenMAC) {
  const struct {
    std::uint32_t column;
    std::vector<std::string> expected;
  } cases[] = {
      {1, withTail({"00:00:00:00:00:01", "00:00:00:00:00:02", "00:00:00:00:00:03", "00:00:00:00:00:04",
                    "00:00:00:00:00:05"})},
      // 10.0.0.2 twice (by MAC), 10.0.1.1, then no address and the broadcast address alike, by MAC.
      {2, withTail({"00:00:00:00:00:01", "00:00:00:00:00:03", "00:00:00:00:00:05", "00:00:00:00:00:02",
                    "00:00:00:00:00:04"})},
      // alpha and ALPHA are equal and go by MAC; an empty host goes last.
      {3, withTail({"00:00:00:00:00:01", "00:00:00:00:00:04", "00:00:00:00:00:05", "00:00:00:00:00:02",
                    "00:00:00:00:00:03"})},
      // "елка" and "Елка" differ only in case; "ёлка" differs in its accent and follows them.
      {4, withTail({"00:00:00:00:00:01", "00:00:00:00:00:02", "00:00:00:00:00:03", "00:00:00:00:00:05",
                    "00:00:00:00:00:04"})},
      // Online first (equal among themselves), then offline from the latest access to the oldest.
      {5, withTail({"00:00:00:00:00:02", "00:00:00:00:00:03", "00:00:00:00:00:04", "00:00:00:00:00:05",
                    "00:00:00:00:00:01"})},
      // Logins: "Иванова" equals "иванова" (by MAC), then petrov by the Russian collation, then empties.
      {6, withTail({"00:00:00:00:00:01", "00:00:00:00:00:04", "00:00:00:00:00:05", "00:00:00:00:00:02",
                    "00:00:00:00:00:03"})},
      {7, withTail({"00:00:00:00:00:01", "00:00:00:00:00:02", "00:00:00:00:00:03", "00:00:00:00:00:04",
                    "00:00:00:00:00:05"})},
  };
  for (const auto& c : cases) EXPECT_EQ(sortedBy(c.column), c.expected) << "column " << c.column;
}

TEST(basicTerminalOrder, LinguisticComparisonIgnoresCaseButNotLetters) {
  EXPECT_EQ(compareLinguisticNoCase(u"Склад", u"склад"), 0);
  EXPECT_EQ(compareLinguisticNoCase(u"RECEPTION", u"reception"), 0);
  EXPECT_LT(compareLinguisticNoCase(u"елка", u"ёлка"), 0);
  // Cyrillic order, not code-unit order: "Ё" (U+0401) sorts with "Е", before "Ж" (U+0416).
  EXPECT_LT(compareLinguisticNoCase(u"Ёж", u"Жук"), 0);
  EXPECT_LT(compareLinguisticNoCase(u"яблоко", u"Яма"), 0);
}

TEST_F(basicTerminalTest, FilterModesAcrossKindsAndStates) {
  basic_terminal plain(macOf("00:1A:2B:00:00:01"));
  basic_terminal hidden(macOf("00:1A:2B:00:00:02"));
  hidden.hidden = 1;
  basic_terminal genuine(macOf("00:1A:2B:00:00:03"));
  genuine.isvarnex = 1;
  basic_terminal hiddenGenuine(macOf("00:1A:2B:00:00:04"));
  hiddenGenuine.isvarnex = 1;
  hiddenGenuine.hidden = 1;
  basic_terminal configured(macOf("00:1A:2B:00:00:05"));
  install.writeFile(folderOf("00.1A.2B.00.00.05") + "config.vxc", "\xFF\xFE");
  basic_terminal setAside(macOf("00:1A:2B:00:00:06"));
  install.writeFile(folderOf("00.1A.2B.00.00.06") + "config.vxc.broken", "# broken\r\n");
  basic_terminal cd(macOf("CD:CD:CD:CD:CD:CD"));
  cd.hidden = 1;
  basic_terminal group(macOf("FF:FF:FF:FF:FF:07"));

  const struct {
    const basic_terminal* t;
    const char* name;
    bool passes[6];  // modes 1, 2, 3, 5, and the undefined 4 and 0
  } cases[] = {
      {&plain, "plain", {true, false, false, true, false, false}},
      {&hidden, "hidden", {false, false, false, true, false, false}},
      {&genuine, "genuine", {true, true, false, true, false, false}},
      {&hiddenGenuine, "hidden genuine", {false, false, false, true, false, false}},
      {&configured, "configured", {true, false, true, true, false, false}},
      {&setAside, "broken configuration", {true, false, false, true, false, false}},
      {&cd, "boot CD", {true, true, true, true, true, true}},
      {&group, "group", {true, true, true, true, true, true}},
  };
  const std::uint32_t modes[] = {1, 2, 3, 5, 4, 0};
  for (const auto& c : cases)
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(basic_terminal::passesFilter(c.t, modes[i]), c.passes[i]) << c.name << ", mode " << modes[i];
  // The undefined modes were reported for the ordinary terminals only.
  int reports = 0;
  for (const auto& p : recorder.places()) reports += p == "basic_terminal:270";
  EXPECT_EQ(reports, 12);
  // Filtering by configuration never made a folder.
  EXPECT_FALSE(install.exists(folderOf("00.1A.2B.00.00.01")));
  EXPECT_FALSE(install.exists(folderOf("CD.CD.CD.CD.CD.CD")));
}

TEST_F(basicTerminalTest, ConfigStateLooksForTheFileThenTheSetAsideOne) {
  basic_terminal t(macOf("00:1A:2B:00:00:09"));
  EXPECT_EQ(t.configState(), 0);
  EXPECT_FALSE(install.exists(folderOf("00.1A.2B.00.00.09")));
  install.writeFile(folderOf("00.1A.2B.00.00.09") + "config.vxc.broken", "x");
  EXPECT_EQ(t.configState(), 2);
  install.writeFile(folderOf("00.1A.2B.00.00.09") + "config.vxc", "\xFF\xFE");
  EXPECT_EQ(t.configState(), 1);
}

// The answer is kept while the folder's time stands, once that time was a second old when it was found.
TEST_F(basicTerminalTest, ConfigStateIsLookedUpAgainWhenANameComesOrGoes) {
  const char* dotted = "00.1A.2B.00.00.0A";
  const std::string folder = folderOf(dotted);
  const std::u16string native = vxtest::TempInstall::console(folder);
  basic_terminal t(macOf("00:1A:2B:00:00:0A"));
  install.makeFolder(folder);
  const std::int64_t hourAgo = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count() -
                               3600LL * 1000000000LL;
  auto settle = [&] { ASSERT_TRUE(vxfs::setLastWriteTime(native, hourAgo)); };

  settle();
  EXPECT_EQ(t.configState(), 0);
  install.writeFile(folder + "config.vxc.broken", "x");
  EXPECT_EQ(t.configState(), 2);
  install.writeFile(folder + "config.vxc", "\xFF\xFE");
  EXPECT_EQ(t.configState(), 1);
  settle();
  EXPECT_EQ(t.configState(), 1);
  std::filesystem::remove(folder + "config.vxc");
  EXPECT_EQ(t.configState(), 2);
  std::filesystem::remove(folder + "config.vxc.broken");
  EXPECT_EQ(t.configState(), 0);

  // A look taken while the folder's time was fresh is not kept: a change in the same tick would leave that
  // time as it was (made so here by setting it back).
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  ASSERT_TRUE(vxfs::setLastWriteTime(native, now));
  EXPECT_EQ(t.configState(), 0);
  install.writeFile(folder + "config.vxc", "\xFF\xFE");
  ASSERT_TRUE(vxfs::setLastWriteTime(native, now));
  EXPECT_EQ(t.configState(), 1);
}

TEST_F(basicTerminalTest, FolderFilesAreFoundWithoutCaseAndAConfigFolderCountsAsPresent) {
  const char* dotted = "00.1A.2B.00.00.0D";
  basic_terminal t(macOf("00:1A:2B:00:00:0D"));
  install.writeFile(folderOf(dotted) + "CONFIG.VXC.BROKEN", "x");
  EXPECT_EQ(t.configState(), 2);
  install.makeFolder(folderOf(dotted) + "config.vxc");
  EXPECT_EQ(t.configState(), 1);  // present, whatever it is

  basic_terminal other(macOf("00:1A:2B:00:00:0E"));
  install.writeFile(folderOf("00.1A.2B.00.00.0E") + "Config.Vxc", "\xFF\xFE");
  EXPECT_EQ(other.configState(), 1);
  install.writeFile(folderOf("00.1A.2B.00.00.0E") + "Hidden", "1");
  install.writeFile(folderOf("00.1A.2B.00.00.0E") + "COMMENT", wide(u"Склад", true));
  EXPECT_TRUE(other.loadHidden());
  EXPECT_TRUE(other.loadComment());
  EXPECT_TRUE(other.isHidden());
  EXPECT_EQ(std::u16string(other.comment), u"Склад");
  // Saving goes to the files that are there; clearing removes them.
  other.setComment(u"Касса");
  EXPECT_TRUE(other.saveComment());
  EXPECT_EQ(install.readFile(folderOf("00.1A.2B.00.00.0E") + "COMMENT"), wide(u"Касса", true));
  EXPECT_FALSE(install.exists(folderOf("00.1A.2B.00.00.0E") + "comment"));
  other.hidden = 0;
  other.comment[0] = 0;
  EXPECT_TRUE(other.saveHidden());
  EXPECT_TRUE(other.saveComment());
  EXPECT_FALSE(install.exists(folderOf("00.1A.2B.00.00.0E") + "Hidden"));
  EXPECT_FALSE(install.exists(folderOf("00.1A.2B.00.00.0E") + "COMMENT"));
}

TEST_F(basicTerminalTest, CommentAndHiddenFilesRoundTripAndEmptyValuesRemoveThem) {
  const char* dotted = "00.1A.2B.00.00.0A";
  basic_terminal t(macOf("00:1A:2B:00:00:0A"));
  // Neither file exists yet: clearing them is no failure.
  EXPECT_TRUE(t.saveComment());
  EXPECT_TRUE(t.saveHidden());
  EXPECT_FALSE(install.exists(folderOf(dotted) + "comment"));
  EXPECT_FALSE(install.exists(folderOf(dotted) + "hidden"));

  ASSERT_TRUE(t.setComment(u"Касса №2"));
  t.hidden = 1;
  EXPECT_TRUE(t.saveComment());
  EXPECT_TRUE(t.saveHidden());
  EXPECT_EQ(install.readFile(folderOf(dotted) + "comment"),
            std::string("\xFF\xFE\x1A\x04\x30\x04\x41\x04\x41\x04\x30\x04\x20\x00\x16\x21\x32\x00", 18));
  EXPECT_EQ(install.readFile(folderOf(dotted) + "hidden"), "1");

  basic_terminal back(macOf("00:1A:2B:00:00:0A"));
  EXPECT_TRUE(back.loadComment());
  EXPECT_TRUE(back.loadHidden());
  EXPECT_EQ(std::u16string(back.comment), u"Касса №2");
  EXPECT_TRUE(back.isHidden());

  back.comment[0] = 0;
  back.hidden = 0;
  EXPECT_TRUE(back.saveComment());
  EXPECT_TRUE(back.saveHidden());
  EXPECT_FALSE(install.exists(folderOf(dotted) + "comment"));
  EXPECT_FALSE(install.exists(folderOf(dotted) + "hidden"));
  EXPECT_TRUE(recorder.places().empty());
}

TEST_F(basicTerminalTest, CommentIsCutAt63UnitsAndReadAsOneLine) {
  basic_terminal t(macOf("00:1A:2B:00:00:0B"));
  const std::u16string longText(80, u'ж');
  EXPECT_FALSE(t.setComment(longText.c_str()));
  EXPECT_EQ(std::u16string(t.comment), longText.substr(0, 63));

  // A comment file written by hand, UTF-16 with its mark and a line break: the list shows the first line.
  install.writeFile(folderOf("00.1A.2B.00.00.0B") + "comment", wide(u"Reception\r\nsecond line\r\n", true));
  EXPECT_TRUE(t.loadComment());
  EXPECT_EQ(std::u16string(t.comment), u"Reception");
}

TEST_F(basicTerminalTest, CommentFileIsReadByTheRulesOfTheLastLoginFile) {
  // UTF-16LE with or without the mark (other programs write Russian text without one), at most 62
  // characters after the mark and 63 without it, ending at LF, CR or BEL; a file of one byte is refused.
  const std::u16string seventy(70, u'ж');
  struct {
    const char* what;
    std::string bytes;
    std::u16string comment;
  } rows[] = {
      {"Russian without a mark", wide(u"Касса №2", false), u"Касса №2"},
      {"with the mark, 70 characters", wide(seventy, true), seventy.substr(0, 62)},
      {"without the mark, 70 characters", wide(seventy, false), seventy.substr(0, 63)},
      {"BEL ends the line", wide(u"Склад\x07хвост", true), u"Склад"},
      {"CR ends the line", wide(u"Склад\rхвост", false), u"Склад"},
      {"one byte", "A", u""},
      {"only the mark", "\xFF\xFE", u""},
  };
  basic_terminal t(macOf("00:1A:2B:00:00:0C"));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    t.setComment(u"before");
    install.writeFile(folderOf("00.1A.2B.00.00.0C") + "comment", r.bytes);
    EXPECT_TRUE(t.loadComment());
    EXPECT_EQ(std::u16string(t.comment), r.comment);
  }
}

TEST_F(basicTerminalTest, FileOperationsOnAnInvalidMACAreRefused) {
  basic_terminal t(macOf("00:00:00:00:00:00"));
  EXPECT_FALSE(t.loadComment());
  EXPECT_FALSE(t.saveHidden());
  EXPECT_EQ(t.configState(), 0);
  EXPECT_TRUE(reported("basic_terminal:120"));
  EXPECT_TRUE(reported("basic_terminal:170"));
  EXPECT_TRUE(reported("basic_terminal:190"));
}

TEST(basicTerminalTime, WindowReachesBackOneDayOverALeapDay) {
  // 2024-03-01 00:30:00.250 UTC.
  const std::uint64_t t = (1709253000ull + 11644473600ull) * 10000000ull + 2500000ull;
  timeWindow w;
  w.setFrom(t);
  EXPECT_EQ(w.nowFileTime, t);
  EXPECT_EQ(w.nowTime.year, 2024);
  EXPECT_EQ(w.nowTime.month, 3);
  EXPECT_EQ(w.nowTime.day, 1);
  EXPECT_EQ(w.nowTime.hour, 0);
  EXPECT_EQ(w.nowTime.minute, 30);
  EXPECT_EQ(w.nowTime.milliseconds, 250);
  EXPECT_EQ(w.nowTime.dayOfWeek, 5);  // a Friday
  EXPECT_EQ(w.dayAgo.year, 2024);
  EXPECT_EQ(w.dayAgo.month, 2);
  EXPECT_EQ(w.dayAgo.day, 29);
  EXPECT_EQ(w.dayAgo.hour, 0);
  EXPECT_EQ(w.dayAgo.minute, 30);
  EXPECT_EQ(w.dayAgo.dayOfWeek, 4);

  const systemTime epoch = fileTimeToSystemTime(0);
  EXPECT_EQ(epoch.year, 1601);
  EXPECT_EQ(epoch.month, 1);
  EXPECT_EQ(epoch.day, 1);
  EXPECT_EQ(epoch.dayOfWeek, 1);  // a Monday
}

TEST_F(basicTerminalTest, ListSettingsReadTheirRegistryValuesAndRefuseAMissingFilter) {
  ui_list_settings s;
  s.load();
  EXPECT_EQ(s.sortColumn, 1u);  // nothing stored yet
  EXPECT_EQ(s.filterColumn, 1u);
  for (std::uint32_t stored : {4u, 0u, 9u}) {
    setConsoleDword("sortColumn", 5);
    setConsoleDword("filterColumn", stored);
    s.load();
    EXPECT_EQ(s.sortColumn, 5u);
    EXPECT_EQ(s.filterColumn, 1u) << stored;
  }
  s.setFilterColumn(3);
  s.save();
  ui_list_settings back;
  back.load();
  EXPECT_EQ(back.filterColumn, 3u);
  EXPECT_EQ(std::u16string(filterLabel(3)), u"Только настроенные Varnex (с конфигом)");
  EXPECT_EQ(filterLabel(4), nullptr);
}

}  // namespace
