// The terminal list of the main page: its rows and menu, the widget's live updates,
// the routing of the page's events, and the save question with the unsaved-change marks.
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/listViewSettings.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/journal.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "tests/support/mainPageFixture.h"
#include "tests/support/testDriver.h"
#include "tests/support/testValues.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/terminals/terminals_list.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using nettest::macOf;

using vxtest::utf8;

// "config.vxc" is UTF-16LE: the text as its bytes there.
std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// While one lives, a page asked to be shown at once (REDRAW_NOW) has its changes taken and `seen` called.
struct redrawWatch {
  explicit redrawWatch(void (*seen)(HWND)) {
    handler() = seen;
    htmlayout::set_redraw_now_handler([](HWND hwnd) {
      htmlayout::journal_take(hwnd);
      handler()(hwnd);
    });
  }
  ~redrawWatch() { htmlayout::set_redraw_now_handler(nullptr); }
  redrawWatch(const redrawWatch&) = delete;
  redrawWatch& operator=(const redrawWatch&) = delete;
  static void (*&handler())(HWND) {
    static void (*h)(HWND) = nullptr;
    return h;
  }
};

class listPageTest : public vxctest::mainPageFixture {
 protected:
  listPageTest() : mainPageFixture(0x7C10) {}
  ::terminal* add(const char* mac, const char* host, std::uint32_t ip = 0) { return addTerminal(mac, host, ip); }
  std::vector<std::string> rowIds() const {
    std::vector<std::string> out;
    for (const auto& e : ui.find_all("widget#terminals_widget > option")) out.push_back(utf8(e.attribute("tlgID")));
    return out;
  }
  std::string folderOf(const char* dotted) const { return install.folder(12) + dotted + "/"; }
};

TEST_F(listPageTest, rowsShowWhatTheSettingsAskAndEscapeWhatTerminalsReport) {
  ::terminal* t = add("00:1A:2B:00:00:01", "<b>evil</b>", 0x0700000A);
  std::u16string comment = u"Касса & \"1\"";
  t->setComment(comment.c_str());
  timeWindow w;
  w.now();
  const std::string both = utf8(termlistRow(*t, w));
  EXPECT_NE(both.find("&lt;b&gt;evil&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(both.find("<b>evil"), std::string::npos);
  EXPECT_NE(both.find("Касса &amp; &quot;1&quot;"), std::string::npos);
  EXPECT_NE(both.find("href=\"http://10.0.0.7\""), std::string::npos);  // MAC and IP together: the links
  EXPECT_NE(both.find("href=\"vxrc:10.0.0.7\""), std::string::npos);
  EXPECT_NE(both.find("class = \"MAC_item sortProperty\""), std::string::npos);
  uiListSettings.setShowMAC(false);
  const std::string ipOnly = utf8(termlistRow(*t, w));
  EXPECT_EQ(ipOnly.find("href="), std::string::npos);
  // Without the MAC column the list sorts by the address.
  EXPECT_NE(ipOnly.find("<div name=\"IP_item\" class=\"IP_item sortProperty\">10.0.0.7</div>"), std::string::npos);

  // A terminal without address, host, comment or login has none of those items, but its time line.
  ::terminal* bare = add("00:1A:2B:00:00:02", "");
  const std::string empty = utf8(termlistRow(*bare, w));
  for (const char* item : {"IP_item", "host_item", "comment_item", "lastlogin_item"})
    EXPECT_EQ(empty.find(item), std::string::npos) << item;
  EXPECT_NE(empty.find("class=\"accesstime\""), std::string::npos);

  // A hidden terminal that is online stays "hidden_item"; the boot CD has its image and no sort mark.
  t->setHidden(true);
  t->setOnlineTicks(3);
  EXPECT_EQ(utf8(termlistOption(*t, false, w)).rfind("<option class=\"hidden_item\"", 0), 0u);
  ::terminal* cd = add("CD:CD:CD:CD:CD:CD", "");
  uiListSettings.setShowMAC(true);
  const std::string cdItem = utf8(termlistOption(*cd, true, w));
  EXPECT_NE(cdItem.find("cdrom.png"), std::string::npos);
  EXPECT_NE(cdItem.find(" current  tmplt "), std::string::npos);
  EXPECT_EQ(cdItem.find("sortProperty"), std::string::npos);
}

TEST_F(listPageTest, accessTimeReadsTheFolderWithoutMakingIt) {
  ::terminal* t = add("00:1A:2B:00:00:05", "gone");
  timeWindow w;
  w.now();
  EXPECT_EQ(formatAccessTime(*t, w), u"");  // no folder: empty, and none is made
  EXPECT_FALSE(install.exists(folderOf("00.1A.2B.00.00.05")));
  install.makeFolder(folderOf("00.1A.2B.00.00.05"));
  EXPECT_EQ(formatAccessTime(*t, w), u"Сегодня");
  const std::int64_t day = 86400ll * 1000000000ll;
  const std::int64_t nowNs = std::int64_t(w.nowFileTime - 116444736000000000ull) * 100;
  ASSERT_TRUE(vxfs::setLastWriteTime(vxfs::consolePath(folderOf("00.1A.2B.00.00.05")), nowNs - day));
  EXPECT_EQ(formatAccessTime(*t, w), u"Вчера");
  ASSERT_TRUE(vxfs::setLastWriteTime(vxfs::consolePath(folderOf("00.1A.2B.00.00.05")), nowNs - 30 * day));
  const std::u16string older = formatAccessTime(*t, w);
  EXPECT_FALSE(older.empty());
  EXPECT_NE(older, u"Вчера");
}

TEST_F(listPageTest, theMenuOffersOnlyShownColumnsForSorting) {
  uiListSettings.showMAC = uiListSettings.showIP = uiListSettings.showNote = uiListSettings.showLastlogin = false;
  uiListSettings.setSortColumn(3);
  const std::string menu = utf8(termlistMenu());
  EXPECT_NE(menu.find("id=\"sort_host\" selected>Host"), std::string::npos);
  EXPECT_NE(menu.find("id=\"sort_time\">"), std::string::npos);
  for (const char* hidden : {"sort_mac", "sort_ip", "sort_comment", "sort_lastlogin"})
    EXPECT_EQ(menu.find(hidden), std::string::npos) << hidden;
  EXPECT_NE(menu.find("<option value=\"1\" selected>"), std::string::npos);
}

TEST_F(listPageTest, rebuildSelectionAndLiveUpdatesKeepTheListInOrder) {
  uiListSettings.setSortColumn(3);
  add("00:1A:2B:00:00:01", "bravo");
  ::terminal* c = add("00:1A:2B:00:00:02", "charlie");
  openMainPage();
  EXPECT_EQ(rowIds(), (std::vector<std::string>{"00:1A:2B:00:00:01", "00:1A:2B:00:00:02"}));
  EXPECT_EQ(utf8(ui.attribute("div#main_tabs", "tlgID")), "00:1A:2B:00:00:01");  // the first one is loaded

  // A newcomer goes to its place; a known terminal whose host changed moves and keeps its element.
  owned.push_back(std::make_unique<::terminal>(macOf("00:1A:2B:00:00:03"), 0, "alpha", u""));
  terminals_list::addTerminal(owned.back().get());
  EXPECT_EQ(rowIds().front(), "00:1A:2B:00:00:03");
  const auto before = ui.find("option[tlgID=\"00:1A:2B:00:00:02\"]");
  std::snprintf(c->host, sizeof c->host, "aaa");
  terminals_list::updateTerminal(c);
  EXPECT_EQ(rowIds(), (std::vector<std::string>{"00:1A:2B:00:00:02", "00:1A:2B:00:00:03", "00:1A:2B:00:00:01"}));
  EXPECT_TRUE(ui.find("option[tlgID=\"00:1A:2B:00:00:02\"]") == before);
  EXPECT_NE(utf8(ui.text("option[tlgID=\"00:1A:2B:00:00:02\"]")).find("aaa"), std::string::npos);

  // Hidden under filter 1: the item goes.
  c->setHidden(true);
  terminals_list::updateTerminal(c);
  EXPECT_EQ(ui.count("option[tlgID=\"00:1A:2B:00:00:02\"]"), 0u);

  // A click on a row loads that terminal.
  ASSERT_TRUE(ui.click("option[tlgID=\"00:1A:2B:00:00:03\"]"));
  ui.pump();
  EXPECT_EQ(utf8(ui.attribute("div#main_tabs", "tlgID")), "00:1A:2B:00:00:03");
  EXPECT_EQ(currentTerminal, owned.back().get());
}

// A row the user clicks is drawn before the editor loads its terminal (the page asks for it at once); a row the
// console chooses, as for a terminal just added, comes with the editor.
TEST_F(listPageTest, aClickedRowIsDrawnBeforeTheEditorAndAChosenOneWithIt) {
  add("00:1A:2B:00:00:01", "alpha");
  add("00:1A:2B:00:00:02", "bravo");
  add("00:1A:2B:00:00:03", "charlie");
  openMainPage();
  static std::vector<std::string> shownAt;  // the editor's terminal when the page asked
  const redrawWatch watch([](HWND hwnd) {
    const char16_t* id = htmlayout::dom::element::root_element(hwnd).find_first("div#main_tabs").get_attribute("tlgID");
    shownAt.push_back(id ? vxfs::toUtf8(id) : std::string());
  });

  shownAt.clear();
  ASSERT_TRUE(ui.click("option[tlgID=\"00:1A:2B:00:00:02\"]"));
  ui.pump();
  EXPECT_EQ(shownAt, std::vector<std::string>{"00:1A:2B:00:00:01"}) << "drawn while the old terminal is shown";
  EXPECT_EQ(utf8(ui.attribute("div#main_tabs", "tlgID")), "00:1A:2B:00:00:02");

  shownAt.clear();
  terminals_list::selectItem(ui.find("option[tlgID=\"00:1A:2B:00:00:03\"]").get_handle());
  ui.pump();
  EXPECT_TRUE(shownAt.empty());
  EXPECT_EQ(utf8(ui.attribute("div#main_tabs", "tlgID")), "00:1A:2B:00:00:03");
}

// The utilities go to the page before the hidden list's rows are noted (a thousand rows' markup): the page
// is asked to show them once, with the list hidden and the utilities' list in place.
TEST_F(listPageTest, theToolsAreShownBeforeTheHiddenRowsAreNoted) {
  add("00:1A:2B:00:00:01", "alpha");
  add("00:1A:2B:00:00:02", "bravo");
  openMainPage();
  static std::vector<std::pair<bool, bool>> shownAt;  // list hidden, utilities listed, when the page asked
  const redrawWatch watch([](HWND hwnd) {
    const auto root = htmlayout::dom::element::root_element(hwnd);
    shownAt.emplace_back(root.find_first("widget#terminals_widget").get_attribute("hidden") != nullptr,
                         root.find_first("widget#utility_widget").is_valid());
  });

  shownAt.clear();
  ASSERT_TRUE(ui.click("button#tools"));
  ui.pump();
  EXPECT_EQ(shownAt, (std::vector<std::pair<bool, bool>>{{true, true}}));
  shownAt.clear();
  ASSERT_TRUE(ui.click("button#terminals"));
  ui.pump();
  EXPECT_TRUE(shownAt.empty()) << "the way back is sent as a whole";
}

TEST_F(listPageTest, theListMenuChangesColumnsSortAndFilterAndStoresThem) {
  add("00:1A:2B:00:00:01", "zulu");
  add("00:1A:2B:00:00:02", "alpha");
  openMainPage();
  ASSERT_TRUE(ui.click("button#menu_terminals"));
  ASSERT_TRUE(ui.click("button#showIP"));  // off
  EXPECT_FALSE(uiListSettings.showIP);
  EXPECT_EQ(ui.count("select#sort_terminals option#sort_ip"), 0u);  // the menu was rebuilt
  ASSERT_TRUE(ui.choose("select#sort_terminals", "option#sort_host"));
  ASSERT_TRUE(ui.escape());
  ui.pump();
  EXPECT_EQ(uiListSettings.sortColumn, 3u);
  EXPECT_EQ(rowIds().front(), "00:1A:2B:00:00:02");
  ui_list_settings stored;
  stored.load();
  EXPECT_EQ(stored.sortColumn, 3u);
  EXPECT_FALSE(stored.showIP);
}

TEST_F(listPageTest, theModeButtonsAskTheSaveQuestionFirst) {
  ::terminal* t = add("00:1A:2B:00:00:01", "alpha");
  openMainPage();
  ASSERT_EQ(currentTerminal, t);
  console().configModified = true;
  boxes.answer(vxwin::IDCANCEL).answer(vxwin::IDCANCEL);
  ASSERT_TRUE(ui.click("button#tools"));
  EXPECT_EQ(console().consoleMode, 0);  // Cancel: stays
  ASSERT_TRUE(ui.click("button#terminals"));
  EXPECT_EQ(boxes.shown().size(), 2u);  // the terminals button asks too
  EXPECT_TRUE(console().configModified);
  console().configModified = false;
  ASSERT_TRUE(ui.click("button#tools"));
  EXPECT_EQ(console().consoleMode, 1);
  EXPECT_TRUE(ui.exists("widget#utility_widget"));
  EXPECT_TRUE(ui.has_state("widget#utility_widget", STATE_FOCUS));  // the keys go on in the list now shown
  ASSERT_TRUE(ui.click("button#terminals"));
  EXPECT_EQ(console().consoleMode, 0);
  EXPECT_TRUE(ui.has_state("widget#terminals_widget", STATE_FOCUS));
  EXPECT_EQ(boxes.shown().size(), 2u);
}

// Back from the utilities, the rows set aside come back (the same elements) with only the first one chosen, and
// only its links on.
TEST_F(listPageTest, theKeptListComesBackWithOnlyTheFirstRowChosen) {
  add("00:1A:2B:00:00:01", "alpha", 0x0100000A);
  add("00:1A:2B:00:00:02", "bravo", 0x0200000A);
  add("00:1A:2B:00:00:03", "charlie", 0x0300000A);
  openMainPage();
  ASSERT_TRUE(ui.click("option[tlgID=\"00:1A:2B:00:00:03\"]"));
  ASSERT_TRUE(ui.has_state("option[tlgID=\"00:1A:2B:00:00:03\"]", STATE_CURRENT));
  ASSERT_EQ(ui.count("option[tlgID=\"00:1A:2B:00:00:03\"] a:disabled"), 0u);
  const auto before = ui.find("option[tlgID=\"00:1A:2B:00:00:03\"]");
  ASSERT_TRUE(ui.click("button#tools"));
  ASSERT_TRUE(ui.click("button#terminals"));
  EXPECT_TRUE(ui.find("option[tlgID=\"00:1A:2B:00:00:03\"]") == before);
  EXPECT_EQ(ui.count("widget#terminals_widget > option:current"), 1u);
  EXPECT_EQ(ui.count("widget#terminals_widget > option:checked"), 1u);
  EXPECT_TRUE(ui.has_state("option[tlgID=\"00:1A:2B:00:00:01\"]", STATE_CURRENT | STATE_CHECKED));
  EXPECT_EQ(ui.count("option[tlgID=\"00:1A:2B:00:00:03\"] a:disabled"), 2u);
  EXPECT_EQ(ui.count("option[tlgID=\"00:1A:2B:00:00:01\"] a:disabled"), 0u);
}

// Only the row of the terminal the editor shows has its links (the web interface and remote control) on, whatever
// draws the rows again: an announcement, the list made again (a sort, a filter), the way back from the utilities, a
// cancelled choice of another row.
TEST_F(listPageTest, theCurrentRowKeepsItsLinksOnWhateverDrawsItAgain) {
  const char* const macs[] = {"00:1A:2B:00:00:01", "00:1A:2B:00:00:02", "00:1A:2B:00:00:03"};
  ::terminal* a = add(macs[0], "alpha", 0x0100000A);
  ::terminal* b = add(macs[1], "bravo", 0x0200000A);
  ::terminal* c = add(macs[2], "charlie", 0x0300000A);
  // Stored, so that loading a chosen terminal keeps its address and with it its links.
  for (::terminal* t : {a, b, c}) ASSERT_TRUE(t->save());
  // Per row, in the order of `macs`: how many of its two links are on.
  auto linksOn = [&] {
    std::vector<std::size_t> out;
    for (const char* mac : macs) {
      const std::string row = std::string("option[tlgID=\"") + mac + "\"] a";
      out.push_back(ui.count(row) - ui.count(row + ":disabled"));
    }
    return out;
  };
  openMainPage();
  EXPECT_EQ(linksOn(), (std::vector<std::size_t>{2, 0, 0})) << "at start";

  struct testCase {
    const char* name;
    std::function<void()> redraw;
    std::vector<std::size_t> on;
  };
  const testCase cases[] = {
      {"another row chosen", [&] { ASSERT_TRUE(ui.click("option[tlgID=\"00:1A:2B:00:00:03\"]")); }, {0, 0, 2}},
      {"its announcement draws its row again",
       [&] {
         std::snprintf(c->host, sizeof c->host, "charlie-2");
         terminals_list::updateTerminal(c);
       },
       {0, 0, 2}},
      {"another row's announcement", [&] { terminals_list::updateTerminal(a); }, {0, 0, 2}},
      {"the list sorted again",
       [&] {
         ASSERT_TRUE(ui.click("button#menu_terminals"));
         ASSERT_TRUE(ui.choose("select#sort_terminals", "option#sort_host"));
         ASSERT_TRUE(ui.escape());
       },
       {0, 0, 2}},
      {"the list made again",
       [&] {
         terminals_list::rebuild();
         terminals_list::findItem(currentTerminal);
       },
       {0, 0, 2}},
      {"another row chosen while the question is cancelled",
       [&] {
         setTextConfigModified(true);
         boxes.answer(vxwin::IDCANCEL);
         ASSERT_TRUE(ui.click("option[tlgID=\"00:1A:2B:00:00:02\"]"));
         ui.pump();
         setTextConfigModified(false);
       },
       {0, 0, 2}},
      {"back from the utilities: the first row is chosen",
       [&] {
         ASSERT_TRUE(ui.click("button#tools"));
         ASSERT_TRUE(ui.click("button#terminals"));
       },
       {2, 0, 0}},
  };
  for (const testCase& t : cases) {
    SCOPED_TRACE(t.name);
    t.redraw();
    ui.pump();
    EXPECT_EQ(linksOn(), t.on);
  }
  EXPECT_EQ(currentTerminal, a);
}

// Terminals that changed while the list was set aside (a new host name, the online mark) get their rows made
// again in place on the way back, as a list made anew would show them; the rows are the same elements. A
// terminal that left the list meanwhile makes the list anew.
TEST_F(listPageTest, theKeptListComesBackWithTheRowsOfChangedTerminalsMadeAgain) {
  add("00:1A:2B:00:00:01", "alpha", 0x0100000A);
  ::terminal* b = add("00:1A:2B:00:00:02", "bravo", 0x0200000A);
  ::terminal* c = add("00:1A:2B:00:00:03", "charlie", 0x0300000A);
  uiListSettings.setShowOnline(true);
  openMainPage();
  auto row = [&](const char* mac) { return ui.find(std::string("option[tlgID=\"") + mac + "\"]"); };
  auto shown = [&] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : ui.find_all("widget#terminals_widget > option"))
      out.emplace_back(utf8(e.attribute("class")), utf8(e.text()));
    return out;
  };
  const auto rowA = row("00:1A:2B:00:00:01");
  const auto rowB = row("00:1A:2B:00:00:02");
  const auto rowC = row("00:1A:2B:00:00:03");
  ASSERT_TRUE(ui.click("button#tools"));
  std::snprintf(b->host, sizeof b->host, "%s", "bravo-2");
  c->setOnlineTicks(3);
  ASSERT_TRUE(ui.click("button#terminals"));
  EXPECT_TRUE(row("00:1A:2B:00:00:01") == rowA);
  EXPECT_TRUE(row("00:1A:2B:00:00:02") == rowB);
  EXPECT_TRUE(row("00:1A:2B:00:00:03") == rowC);
  EXPECT_NE(utf8(rowB.text()).find("bravo-2"), std::string::npos);
  EXPECT_EQ(utf8(rowC.attribute("class")), "online");
  EXPECT_EQ(utf8(rowA.attribute("class")), "");
  // The rows of the terminals that changed are what a list made anew shows. (The first row's terminal is
  // loaded into the editor on the way back: what it reads from its folder is not what the test gave it.)
  auto changedRows = [&] {
    auto rows = shown();
    return std::vector<std::pair<std::string, std::string>>(rows.begin() + 1, rows.end());
  };
  const auto cameBack = changedRows();
  terminals_list::rebuild();  // nothing set aside: made anew
  EXPECT_FALSE(row("00:1A:2B:00:00:02") == rowB);
  EXPECT_EQ(changedRows(), cameBack);

  // Hidden under the filter that leaves hidden terminals out: two rows, made anew.
  const auto before = row("00:1A:2B:00:00:01");
  ASSERT_TRUE(ui.click("button#tools"));
  b->setHidden(true);
  ASSERT_TRUE(ui.click("button#terminals"));
  EXPECT_EQ(rowIds(), (std::vector<std::string>{"00:1A:2B:00:00:01", "00:1A:2B:00:00:03"}));
  EXPECT_FALSE(row("00:1A:2B:00:00:01") == before);
}

// The mode buttons switch within the page's frame: the terminal list stays in the page, hidden, while the
// utilities are shown, and comes back the same element with the same rows. Apart from the hidden list each mode's
// page is the one a full build makes; after a full build in tools mode the list set aside comes back as well.
TEST_F(listPageTest, theToolsHideTheListInPlaceAndEachModeShowsWhatAFullBuildShows) {
  add("00:1A:2B:00:00:01", "alpha", 0x0100000A);
  add("00:1A:2B:00:00:02", "bravo", 0x0200000A);
  openMainPage();
  const auto list = ui.find("widget#terminals_widget");
  const auto rowB = ui.find("option[tlgID=\"00:1A:2B:00:00:02\"]");
  // The markup of the page's elements (the line breaks between them left out: a switch keeps those it finds).
  auto tight = [](const std::string& markup) { return std::regex_replace(markup, std::regex(">\\s+<"), "><"); };
  auto page = [&] { return tight(ui.html("body")); };
  const std::string terminalsPage = page();
  auto withoutList = [&](std::string markup) {
    const std::string hidden = tight(ui.html("widget#terminals_widget"));
    const size_t at = markup.find(hidden);
    if (at != std::string::npos) markup.erase(at, hidden.size());
    return markup;
  };

  ASSERT_TRUE(ui.click("button#tools"));
  ASSERT_EQ(console().consoleMode, 1);
  EXPECT_TRUE(ui.find("widget#terminals_widget") == list);
  EXPECT_TRUE(list.get_attribute("hidden") != nullptr);
  EXPECT_TRUE(ui.find("option[tlgID=\"00:1A:2B:00:00:02\"]") == rowB);
  EXPECT_FALSE(ui.exists("button#add_terminal"));
  EXPECT_FALSE(ui.exists("menu#list_context"));
  EXPECT_FALSE(ui.exists("button#menu_terminals"));
  EXPECT_EQ(utf8(ui.find("button#tools").attribute("class")), "currentmode");
  EXPECT_EQ(utf8(ui.find("button#terminals").attribute("class")), "mainbutton");
  const std::string switched = withoutList(page());
  buildMainPage();  // tools mode, built anew: the list is set aside
  ui.pump();
  EXPECT_FALSE(ui.exists("widget#terminals_widget"));
  EXPECT_EQ(switched, page());

  // Back after the full build: the list set aside takes its place again, and the page is the first one.
  ASSERT_TRUE(ui.click("button#terminals"));
  EXPECT_TRUE(ui.find("widget#terminals_widget") == list);
  EXPECT_EQ(page(), terminalsPage);
  // Through the tools and back within the frame: the same list, rows and page.
  const auto tabs = ui.find("div#main_tabs");
  ASSERT_TRUE(ui.click("button#tools"));
  EXPECT_FALSE(ui.exists("div#main_tabs"));
  ASSERT_TRUE(ui.click("button#terminals"));
  EXPECT_EQ(console().consoleMode, 0);
  EXPECT_TRUE(ui.find("div#main_tabs") == tabs);
  EXPECT_TRUE(ui.find("widget#terminals_widget") == list);
  EXPECT_TRUE(list.get_attribute("hidden") == nullptr);
  EXPECT_TRUE(ui.find("option[tlgID=\"00:1A:2B:00:00:02\"]") == rowB);
  EXPECT_EQ(page(), terminalsPage);
  // The column keeps no more nodes however often the modes take turns.
  const std::string column = ui.html("frameset > div > div:first-child");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ui.click("button#tools"));
    ASSERT_TRUE(ui.click("button#terminals"));
  }
  EXPECT_EQ(ui.html("frameset > div > div:first-child"), column);

  // The editor held while the utilities were shown is loaded again, as one just made.
  ASSERT_TRUE(ui.click("button#tools"));
  tabs.find_first("b#terminal_ip").set_text(u"stale");
  ASSERT_TRUE(ui.click("button#terminals"));
  EXPECT_TRUE(ui.find("div#main_tabs") == tabs);
  EXPECT_EQ(utf8(ui.find("b#terminal_ip").text()), "-");

  // What the editor is made from changed while the utilities were shown: it is made anew, as a full build makes it.
  ASSERT_TRUE(ui.click("button#tools"));
  uiListSettings.serverTime = !uiListSettings.serverTime;
  ASSERT_TRUE(ui.click("button#terminals"));
  EXPECT_FALSE(ui.find("div#main_tabs") == tabs);
  const std::string remade = page();
  buildMainPage();
  ui.pump();
  EXPECT_EQ(page(), remade);
  uiListSettings.serverTime = !uiListSettings.serverTime;
}

// The save question's answers on a terminal with unsaved configuration edits.
TEST_F(listPageTest, theSaveQuestionSavesRestoresOrStays) {
  ::terminal* t = add("00:1A:2B:00:00:01", "alpha");
  add("00:1A:2B:00:00:02", "bravo");
  install.makeFolder(folderOf("00.1A.2B.00.00.01"));
  openMainPage();
  ASSERT_EQ(currentTerminal, t);
  // The workplace pane's radio pair, which saving reads for the monitor-2 mode.
  ui.find("div[name=panel-workplace1]")
      .set_html(std::string("<div id=div_btns><button type=radio id=radio_extend_desktop checked></button></div>"));
  const std::string file = folderOf("00.1A.2B.00.00.01") + "config.vxc";

  // Cancel: nothing happens, the marks and the selection stay.
  setConfigModified(true);
  boxes.answer(vxwin::IDCANCEL);
  EXPECT_FALSE(askSaveTerminalChanges());
  EXPECT_TRUE(console().configModified);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Внимание");
  EXPECT_EQ(boxes.shown()[0].box.text,
            u"Конфигурационный файл терминала 00:1A:2B:00:00:01 изменен. Сохранить (YES) или отменить (NO) сделанные "
            u"изменения?");

  // Yes: the configuration is written and the marks go.
  t->getConfig().setOption("Resolution", u"1024x768", nullptr, -1, -1, false);
  boxes.answer(vxwin::IDYES);
  EXPECT_TRUE(askSaveTerminalChanges());
  EXPECT_FALSE(console().configModified);
  EXPECT_NE(install.readFile(file).find(utf16le("Resolution=1024x768")), std::string::npos);

  // No: back to the state of the last save, written to the file that exists.
  t->getConfig().setOption("Resolution", u"800x600", nullptr, -1, -1, false);
  setConfigModified(true);
  boxes.answer(vxwin::IDNO);
  EXPECT_TRUE(askSaveTerminalChanges());
  EXPECT_EQ(std::u16string(t->getConfig().getOption("Resolution", -1, -1, false)), u"1024x768");
  EXPECT_NE(install.readFile(file).find(utf16le("Resolution=1024x768")), std::string::npos);

  // Yes whose write fails: the marks and the old baseline stay, so the edits are not lost.
  t->getConfig().setOption("Resolution", u"640x480", nullptr, -1, -1, false);
  setConfigModified(true);
  vxfs::failNext(vxfs::Op::rename, vxfs::consolePath(file));
  boxes.answer(vxwin::IDYES).answer(vxwin::IDOK);  // the question, then the save error box
  EXPECT_FALSE(askSaveTerminalChanges());
  EXPECT_TRUE(console().configModified);
  EXPECT_EQ(std::u16string(baselineConfig.getOption("Resolution", -1, -1, false)), u"1024x768");
}

TEST_F(listPageTest, aCancelledQuestionOnAnotherRowKeepsTheEditedTerminal) {
  ::terminal* a = add("00:1A:2B:00:00:01", "alpha");
  add("00:1A:2B:00:00:02", "bravo");
  openMainPage();
  setTextConfigModified(true);
  boxes.answer(vxwin::IDCANCEL);
  ASSERT_TRUE(ui.click("option[tlgID=\"00:1A:2B:00:00:02\"]"));
  ui.pump();
  EXPECT_EQ(currentTerminal, a);
  EXPECT_EQ(utf8(ui.attribute("div#main_tabs", "tlgID")), "00:1A:2B:00:00:01");
  EXPECT_EQ(boxes.shown().size(), 1u);  // asked once, not again for the reselection
  EXPECT_TRUE(console().textConfigModified);
}

}  // namespace
