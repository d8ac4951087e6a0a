/*
 * Checks the two tables of terminals, one of all of them and one of those the list shows, in how
 * they add, order, filter, move, remove and search. A terminal enters through uiTerminals::add,
 * which puts it into the first table and, if the filter passes it, into the second at the place
 * given by the sort column. The global `uiListSettings` supplies both choices, and a change to it
 * reaches the visible table with the next add or reposition. The tables hold plain pointers, so
 * the terminals must outlive their entries.
 */
#include "platform/win/iphelper.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/terminalFixture.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using nettest::macOf;
using vxp::ipv4;
using term = ::terminal;

class uiTerminalsTest : public vxctest::terminalFixture {
 protected:
  // Keeps each terminal made by a test alive until TearDown, including the ones the tables refuse
  // or give up.
  std::vector<std::unique_ptr<term>> owned;

  // The tables are emptied before the terminals are deleted, so that they never point to freed
  // objects. The base class comes last and finds nothing left in them.
  void TearDown() override {
    uiTerminals::reset();
    owned.clear();
    vxctest::terminalFixture::TearDown();
  }

  // Builds a terminal without listing it, for tests that change it first or expect it to be
  // refused.
  term* make(const char* mac, const char* host = "", std::uint32_t ip = 0, const char16_t* comment = u"") {
    owned.push_back(std::make_unique<term>(macOf(mac), ip, host, comment));
    return owned.back().get();
  }
  term* added(const char* mac, const char* host = "", std::uint32_t ip = 0, const char16_t* comment = u"") {
    term* t = make(mac, host, ip, comment);
    EXPECT_TRUE(uiTerminals::add(t));
    return t;
  }
  static std::vector<std::string> visibleMACs() {
    std::vector<std::string> out;
    // The cursor starts before the first entry, so next() has to be called before get().
    terminalTable::cursor c(uiTerminals::visible());
    while (c.next()) {
      // Room for the 17 characters of a MAC and the closing zero.
      char text[18];
      out.push_back(c.get()->mac.toText(text));
    }
    return out;
  }
};

TEST_F(uiTerminalsTest, AddRefusesNullDuplicatesAndTheTerminalPastCapacity) {
  EXPECT_FALSE(uiTerminals::add(nullptr));
  term* first = added("00:1A:2B:00:00:01");
  // A different object with the same MAC: duplicates are recognised by the MAC and not by the
  // pointer.
  term* twin = make("00:1A:2B:00:00:01");
  recorder.clear();
  EXPECT_FALSE(uiTerminals::add(twin));
  EXPECT_EQ(reportsAt("ui_terminals:204"), 1);
  EXPECT_EQ(uiTerminals::all().count(), 1);
  EXPECT_EQ(uiTerminals::visible().count(), 1);
  EXPECT_EQ(uiTerminals::all().entry(0), first);

  // Starts at 2 because `first` already holds a place, which makes 1024 in all. The number fills
  // the last two bytes: 1024 gives 00:1A:2B:00:04:00.
  for (int i = 2; i <= terminalTable::capacity; ++i) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "00:1A:2B:00:%02X:%02X", i >> 8, i & 0xFF);
    added(mac);
  }
  EXPECT_EQ(uiTerminals::all().count(), 1024);
  recorder.clear();
  EXPECT_FALSE(uiTerminals::add(make("00:1A:2B:FF:FF:FF")));
  // A full list is logged as an ordinary line, unlike the duplicate above, which is reported as a
  // fault.
  EXPECT_EQ(linesWith("Terminal 00:1A:2B:FF:FF:FF is not listed: the list holds 1024 terminals."), 1);
  EXPECT_EQ(linesWith("INTERNAL ERROR"), 0);
  EXPECT_EQ(uiTerminals::all().count(), 1024);
  EXPECT_EQ(uiTerminals::visible().count(), 1024);
}

// A full list is no fault: a terminal it turns away says hello every minute, and vxc.log tells it once, again
// only after it has been gone; a flood of new MACs costs a bounded number of lines.
TEST_F(uiTerminalsTest, ATerminalTheFullListTurnsAwayIsToldOnceUntilItHasBeenGone) {
  // Time moves only through advance(), so the periods below are exact and the test does not wait.
  vxwin::ManualClock clock;
  auto macText = [](const char* prefix, int i) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "%s:%02X:%02X", prefix, i >> 8 & 0xFF, i & 0xFF);
    return std::string(mac);
  };
  std::vector<term*> listed;
  for (int i = 0; i < terminalTable::capacity; ++i) listed.push_back(added(macText("00:1A:2B:00", i).c_str()));
  // Makes a new object for each hello, so a refused terminal can be recognised again only by its
  // MAC.
  auto hello = [&](const std::string& mac) { return uiTerminals::add(make(mac.c_str())); };
  auto told = [&](const std::string& mac) { return linesWith("Terminal " + mac + " is not listed"); };
  const std::string a = "02:00:00:00:00:0A", b = "02:00:00:00:00:0B";

  // Hellos a minute apart: the terminal is still there.
  for (int minute = 0; minute < 30; ++minute) {
    // Each hello counts as a new sign of life. The 30 minutes add up to far more than the period,
    // but no gap is longer than a minute, so there is one line only.
    EXPECT_FALSE(hello(a));
    clock.advance(60 * 1000);
  }
  EXPECT_FALSE(hello(b));
  EXPECT_EQ(told(a), 1);
  EXPECT_EQ(told(b), 1);
  EXPECT_EQ(recorder.lines().size(), 2u);

  // Gone for a period, then back: told again, once.
  clock.advance(refusedTerminalGoneMs - 1);
  EXPECT_FALSE(hello(b));
  EXPECT_EQ(told(b), 1);
  clock.advance(refusedTerminalGoneMs);
  EXPECT_FALSE(hello(b));
  EXPECT_FALSE(hello(b));
  EXPECT_EQ(told(b), 2);

  // A terminal that found a place and is turned away later is told at once.
  ASSERT_TRUE(uiTerminals::remove(listed.back()));
  EXPECT_TRUE(hello(a));
  EXPECT_FALSE(uiTerminals::add(listed.back()));
  // The list is full again at this point, so the check for duplicates has to come before the one
  // for capacity. Otherwise this hello would add a line and break the count of 2 below.
  EXPECT_FALSE(hello(a));  // a duplicate, not a full list
  // Looked up by MAC because hello() does not hand back the terminal it made.
  ASSERT_TRUE(uiTerminals::remove(uiTerminals::findByMAC(nettest::macOf(a.c_str()))));
  EXPECT_TRUE(uiTerminals::add(listed.back()));
  EXPECT_FALSE(hello(a));
  EXPECT_EQ(told(a), 2);
  EXPECT_EQ(told(macText("00:1A:2B:00", terminalTable::capacity - 1)), 1);

  // Many new terminals at once: each remembered one is told once, the rest share a line a period.
  recorder.clear();
  const int kept = refusedTerminalsKept - 2;  // a and b hold a place each, and are still there
  // Greets with 500 terminals more than there are free places to remember them. The hellos of `a`
  // and `b` keep their two places occupied and add no line.
  auto flood = [&] {
    EXPECT_FALSE(hello(a));
    EXPECT_FALSE(hello(b));
    for (int i = 0; i < kept + 500; ++i) EXPECT_FALSE(hello(macText("06:00:00:00", i)));
  };
  flood();
  EXPECT_EQ(linesWith("is not listed: the list"), kept);
  // The one line beyond the remembered terminals is the "not listed either" line checked next,
  // which names the first terminal without a place.
  EXPECT_EQ(linesWith("Terminal 06:00:00:00:") - kept, 1);
  EXPECT_EQ(linesWith("is not listed either"), 1);
  clock.advance(refusedTerminalGoneMs / 2);
  flood();
  // Only half a period has passed, so the remembered terminals are still there and the shared line
  // is not due again: the second flood adds nothing.
  EXPECT_EQ(recorder.lines().size(), std::size_t(kept) + 1);
  clock.advance(refusedTerminalGoneMs / 2);
  // The second half completes the period, so one more refusal brings out the summary. Its count
  // covers both floods, each with 500 terminals past the kept places, and its 180 s are the two
  // halves.
  EXPECT_FALSE(hello(macText("06:00:00:00", kept + 1)));
  EXPECT_EQ(linesWith("Further terminals not listed: 1000 refusals in 180 s, the last 06:00:"), 1);
  // The remembered terminals have a line each, then come the "either" line and the summary.
  EXPECT_EQ(recorder.lines().size(), std::size_t(kept) + 2);
  EXPECT_EQ(linesWith("INTERNAL ERROR"), 0);
}

TEST_F(uiTerminalsTest, HiddenTerminalIsInAllTerminalsOnlyUntilTheFilterShowsIt) {
  added("00:1A:2B:00:00:01");
  term* hidden = make("00:1A:2B:00:00:02");
  hidden->hidden = 1;
  ASSERT_TRUE(uiTerminals::add(hidden));
  EXPECT_EQ(uiTerminals::all().indexOf(hidden), 1);
  EXPECT_EQ(uiTerminals::visible().indexOf(hidden), -1);
  // Sorts by column 1 and filters by 5, the filter that lets hidden terminals through. The
  // terminal enters the visible table without being added again.
  uiTerminals::rebuildVisible(ui_list_settings(1, 5));
  EXPECT_EQ(uiTerminals::visible().indexOf(hidden), 1);
}

TEST_F(uiTerminalsTest, EqualEntriesKeepTheirInsertionOrder) {
  // Two objects of one MAC compare equal under every column (the tables never hold both through add).
  term* a = make("00:1A:2B:00:00:05");
  term* b = make("00:1A:2B:00:00:05");
  term* c = make("00:1A:2B:00:00:01");
  // The three terminals differ in nothing but the MAC, so it decides the order even under sort
  // column 4. They go in through insertVisible because add would refuse the second object.
  const ui_list_settings s(4, 5);
  EXPECT_EQ(uiTerminals::insertVisible(a, s), 0);
  EXPECT_EQ(uiTerminals::insertVisible(b, s), 1);
  // The lower MAC goes to the front and shifts the other two to 1 and 2, with `a` still ahead of
  // `b`.
  EXPECT_EQ(uiTerminals::insertVisible(c, s), 0);
  EXPECT_EQ(uiTerminals::visible().entry(1), a);
  EXPECT_EQ(uiTerminals::visible().entry(2), b);
}

TEST_F(uiTerminalsTest, RepositionReportsWhereATerminalWent) {
  uiListSettings = ui_list_settings(3, 1);
  term* a = added("00:1A:2B:00:00:01", "alpha");
  term* m = added("00:1A:2B:00:00:02", "mike");
  term* z = added("00:1A:2B:00:00:03", "zulu");
  // A marker that is never followed: if it is still there after a call, reposition did not write
  // to `before`.
  term* before = reinterpret_cast<term*>(1);

  EXPECT_EQ(uiTerminals::reposition(m, &before), 0);  // nothing changed
  EXPECT_EQ(before, reinterpret_cast<term*>(1));

  // Changing the field does not move the entry; the table keeps its old order until reposition is
  // called.
  std::snprintf(z->host, sizeof z->host, "aaron");  // now first
  // The result is 1 when the terminal moved, -1 when it left the visible table and 0 when nothing
  // changed. After a move `before` is the terminal now in front of it, or null at the top.
  EXPECT_EQ(uiTerminals::reposition(z, &before), 1);
  EXPECT_EQ(before, nullptr);
  EXPECT_EQ(visibleMACs(), (std::vector<std::string>{"00:1A:2B:00:00:03", "00:1A:2B:00:00:01", "00:1A:2B:00:00:02"}));

  std::snprintf(a->host, sizeof a->host, "zz");  // now last, after mike
  EXPECT_EQ(uiTerminals::reposition(a, &before), 1);
  EXPECT_EQ(before, m);

  m->hidden = 1;  // the filter refuses it now
  EXPECT_EQ(uiTerminals::reposition(m, &before), -1);
  EXPECT_EQ(uiTerminals::visible().indexOf(m), -1);
  EXPECT_EQ(uiTerminals::reposition(m, &before), 0);  // invisible before and after
  // The table now holds aaron and zz. Null has two meanings here: `z` has nobody in front of it,
  // and `m` is not visible at all.
  EXPECT_EQ(uiTerminals::previousVisible(a), z);
  EXPECT_EQ(uiTerminals::previousVisible(z), nullptr);
  EXPECT_EQ(uiTerminals::previousVisible(m), nullptr);
}

TEST_F(uiTerminalsTest, VisibleTableFollowsANewSortColumnInsteadOfMixingOrders) {
  added("00:1A:2B:00:00:01", "zulu");
  added("00:1A:2B:00:00:02", "mike");
  added("00:1A:2B:00:00:03", "alpha");
  EXPECT_EQ(visibleMACs(), (std::vector<std::string>{"00:1A:2B:00:00:01", "00:1A:2B:00:00:02", "00:1A:2B:00:00:03"}));

  // The user picks the host column; the next terminal seen must not land in a table still sorted by MAC.
  uiListSettings.setSortColumn(3);
  term* newcomer = added("00:1A:2B:00:00:04", "kilo");
  EXPECT_EQ(visibleMACs(), (std::vector<std::string>{"00:1A:2B:00:00:03", "00:1A:2B:00:00:04", "00:1A:2B:00:00:02",
                                                     "00:1A:2B:00:00:01"}));
  EXPECT_EQ(uiTerminals::visible().indexOf(newcomer), 1);

  // The same through a reposition, with a change of the filter as well.
  uiListSettings = ui_list_settings(1, 5);
  term* before = nullptr;
  // The newcomer goes from index 1 to index 3, because the order by MAC is restored before its
  // move is judged.
  EXPECT_EQ(uiTerminals::reposition(newcomer, &before), 1);
  EXPECT_EQ(visibleMACs(), (std::vector<std::string>{"00:1A:2B:00:00:01", "00:1A:2B:00:00:02", "00:1A:2B:00:00:03",
                                                     "00:1A:2B:00:00:04"}));
  EXPECT_EQ(uiTerminals::visible().count(), 4);
}

TEST_F(uiTerminalsTest, AWiderFilterShowsTheTerminalsItNowPassesWithTheNextOneSeen) {
  term* hidden = make("00:1A:2B:00:00:01");
  hidden->hidden = 1;
  uiTerminals::add(hidden);
  ASSERT_EQ(uiTerminals::visible().count(), 0);
  // The hidden terminal does not appear at once; it comes in when the next add finds that the
  // filter has changed.
  uiListSettings.setFilterColumn(5);
  added("00:1A:2B:00:00:02");
  EXPECT_EQ(visibleMACs(), (std::vector<std::string>{"00:1A:2B:00:00:01", "00:1A:2B:00:00:02"}));
}

TEST_F(uiTerminalsTest, RemoveTakesATerminalOutOfBothTables) {
  term* shown = added("00:1A:2B:00:00:01");
  term* hidden = make("00:1A:2B:00:00:02");
  hidden->hidden = 1;
  uiTerminals::add(hidden);
  // Being in one table is enough for success; only a terminal found in neither gives false.
  EXPECT_TRUE(uiTerminals::remove(hidden));  // only in all terminals
  EXPECT_TRUE(uiTerminals::remove(shown));
  EXPECT_FALSE(uiTerminals::remove(shown));  // in neither
  EXPECT_EQ(uiTerminals::all().count(), 0);
  EXPECT_EQ(uiTerminals::visible().count(), 0);
  EXPECT_EQ(uiTerminals::current(), nullptr);
  EXPECT_TRUE(reported("ui_terminals:316"));
}

TEST_F(uiTerminalsTest, TableAccessCursorAndSortedCopy) {
  term* b = added("00:1A:2B:00:00:02");
  term* cd = added("CD:CD:CD:CD:CD:CD");
  term* a = added("00:1A:2B:00:00:01");
  // Three entries have the indexes 0 to 2, so 3 is just past the end. Both calls give null and a
  // report instead of reading outside the table.
  EXPECT_EQ(uiTerminals::all().at(3), nullptr);
  EXPECT_EQ(uiTerminals::all().at(-1), nullptr);
  EXPECT_EQ(reportsAt("ui_terminals:166"), 2);

  // A loop that removes the entry at the cursor steps back and visits the position again.
  terminalTable copy;
  // The copy comes out in MAC order although the terminals were added as 02, CD, 01. Removing from
  // it below leaves the real tables alone, which is why current() still gives `a` at the end.
  uiTerminals::copySorted(copy);
  ASSERT_EQ(copy.count(), 3);
  EXPECT_EQ(copy.entry(0), a);
  EXPECT_EQ(copy.entry(1), b);
  EXPECT_EQ(copy.entry(2), cd);
  terminalTable::cursor c(copy);
  std::vector<term*> seen;
  while (c.next()) {
    seen.push_back(c.get());
    if (c.get() != cd) {
      // Removal moves the next entry into the freed position. With `a` gone from 0, `b` is at 0;
      // back() steps in front of it so that next() lands there. Without that step `b` would be
      // skipped.
      copy.removeAt(c.position());
      c.back();
    }
  }
  EXPECT_EQ(seen, (std::vector<term*>{a, b, cd}));
  EXPECT_EQ(copy.count(), 1);
  terminalTable::cursor fresh(copy);
  // A cursor that has not moved yet has nothing to step back from, and this is reported.
  fresh.back();
  EXPECT_EQ(reportsAt("ui_terminals:173"), 1);
  EXPECT_EQ(uiTerminals::current(), a);
}

TEST_F(uiTerminalsTest, SearchesTryMACThenAddressThenHostThenComment) {
  term* t1 = added("00:1A:2B:00:00:01", "desk-1", ipv4(10, 0, 0, 5), u"Reception");
  term* t2 = added("00:1A:2B:00:00:02", "Desk-2", ipv4(10, 0, 0, 6), u"Склад");

  struct query {
    const char* name;
    const char* mac;
    std::uint32_t ip;
    const char* host;
    const char16_t* comment;
    term* found;
    term* matched;  // findTerminalMatch, without the comment
  } cases[] = {
      {"MAC", "00:1A:2B:00:00:02", 0, "", u"", t2, t2},
      // A valid MAC that nobody has decides: no fall-back to the address.
      {"unknown MAC", "00:1A:2B:00:00:09", ipv4(10, 0, 0, 5), "", u"", nullptr, nullptr},
      {"address", "00:00:00:00:00:00", ipv4(10, 0, 0, 6), "", u"", t2, t2},
      {"host, case-free", "00:00:00:00:00:00", 0, "DESK-2", u"", t2, t2},
      {"comment, Latin case-free", "00:00:00:00:00:00", 0, "", u"reCEPtion", t1, nullptr},
      {"nothing", "00:00:00:00:00:00", 0, "", u"", nullptr, nullptr},
  };
  for (const auto& q : cases) {
    basic_terminal query(macOf(q.mac), q.ip, q.host, q.comment);
    std::snprintf(query.host, sizeof query.host, "%s", q.host);
    EXPECT_EQ(findTerminal(query), q.found) << q.name;
    term* out = reinterpret_cast<term*>(1);
    // Without a MAC, address or host, findTerminalMatch does not touch its output, so the marker
    // stays, as in the comment row. With a criterion that fits nobody it writes null, as in the
    // unknown MAC row.
    const bool hasCriteria = query.mac.isValid() || q.ip || q.host[0];
    EXPECT_EQ(findTerminalMatch(query, out), q.matched != nullptr) << q.name;
    EXPECT_EQ(out, hasCriteria ? q.matched : reinterpret_cast<term*>(1)) << q.name;
  }

  // The text must be exactly 17 characters with colons between the bytes, and the case of the
  // letters does not matter. The dotted form used for folder names is not accepted.
  EXPECT_EQ(findTerminalByMACText(u"00:1a:2b:00:00:01"), t1);
  EXPECT_EQ(findTerminalByMACText(u"00:1A:2B:00:00:0"), nullptr);  // 16 characters
  EXPECT_EQ(findTerminalByMACText(u"00.1A.2B.00.00.01"), nullptr);
  EXPECT_EQ(findTerminalByMACText(u"00:1A:2B:00:00:011"), nullptr);
}

}  // namespace
