// The screens of both monitors on the headless engine with the real version plug-ins: what the screens areas
// show per screen count, the hidden-screen rule, taking a dragged page back into the configuration, and the
// monitor-2 mode a save takes from the page.
#include "common/CLSI.h"
#include "common/fileio.h"
#include "common/terminalID.h"
#include "platform/win/files.h"
#include "tests/support/netns.h"
#include "tests/support/toolProcess.h"
#include "tests/support/utf16Bytes.h"
#include "tests/vxc/editor/screensFixture.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/videoPane.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/shell/mainEvents.h"
#include "vxc/shell/mainPage.h"
#include "vxc/terminals/terminalCommands.h"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using htmlayout::dom::element;
using vxctest::screensTest;

// Monitor 2 without screens still draws one list, but it stands for no screen, so the menu that
// adds a source to a screen gets no item: lists 1, menuItems 0. From one screen on, lists and menu
// items agree, as with 3 and 3 for three screens.
TEST_F(screensTest, AreaShowsOneListPerScreenTwoRowsForFourAndThePlaceholderWithoutScreens) {
  struct testCase {
    const char* name;
    std::vector<const char*> lines;
    bool monitor2;
    size_t lists;
    // A row reuses the id of the div around it, so the descendant selector below matches the inner
    // divs and leaves out the outer one.
    size_t rows;  // inner div#screens
    size_t menuItems;
  };
  const std::vector<testCase> cases = {
      {"monitor 2 without screens", {"key=1"}, true, 1, 0, 0},
      {"one screen", {"first screen", "connection rdp1"}, false, 1, 0, 1},
      {"three screens", {"first screen", "connection rdp1", "next screen", "next screen"}, false, 3, 0, 3},
      {"four screens",
       {"first screen", "next screen", "next screen", "next screen", "connection rdp2"},
       false,
       4,
       2,
       4},
      {"four on monitor 2",
       {"first screen", "M2_next screen", "M2_next screen", "M2_next screen", "M2_next screen"},
       true,
       4,
       2,
       4},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    select(c.lines);
    const std::string p = c.monitor2 ? "M2_" : "";
    EXPECT_EQ(ui.count("div#" + p + "screens ul"), c.lists);
    EXPECT_EQ(ui.count("div#" + p + "screens div#" + p + "screens"), c.rows);
    EXPECT_EQ(ui.count("menu#" + p + "add_source_connection2screen > li#" + p + "menuScreen"), c.menuItems);
    if (c.lists == 1 && c.menuItems == 0) {
      EXPECT_TRUE(ui.exists("div#M2_screens > div." + p + "screen1 > ul#" + p + "connections_list1[screen=\"1\"]"));
    }
  }
}

// The three entries separate having an option from having a timer. rdp1 on screen 1 has no
// options, rdp2 has an empty autostart_delay, and the entry on hidden screen 2 has
// autostart_delay=5. The empty value changes the icon and its alt text but not the class; the 5
// adds the class timer.
TEST_F(screensTest, ItemsShowOwnOptionsTimerAndHiddenScreens) {
  select({"first screen", "connection rdp1", "connection rdp2", "autostart_delay=", "next screen hidden",
          "connection rdp1", "autostart_delay=5", "title=x"});
  const auto items = ui.find_all("ul#connections_list1 > li");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(utf8(items[0].attribute("class")), "connectionVsCorrection");
  EXPECT_NE(items[0].get_html().find("connection.png"), std::string::npos);
  // The icon alone tells whether the entry has options of its own: a screen reader is told it in words.
  EXPECT_EQ(utf8(items[0].find_first("img").attribute("alt")), "Без собственных параметров");
  EXPECT_EQ(utf8(items[1].find_first("img").attribute("alt")), "С собственными параметрами");
  // An own option that is empty carries no timer, but it is an own option all the same.
  EXPECT_EQ(utf8(items[1].attribute("class")), "connectionVsCorrection");
  EXPECT_NE(items[1].get_html().find("connection_fix.png"), std::string::npos);
  const element second = ui.find("ul#connections_list2 > li");
  EXPECT_EQ(utf8(second.attribute("class")), "connectionVsCorrection timer");
  // Both attributes count from 1 and together give the place of the entry: this is entry 1 of
  // screen 2.
  EXPECT_EQ(utf8(second.attribute("screen")), "2");
  EXPECT_EQ(utf8(second.attribute("connection")), "1");
  EXPECT_TRUE(ui.exists("div.screen2.hiddenscreen"));
  EXPECT_TRUE(ui.has_state("button#screen_hidden2", STATE_CHECKED));
  EXPECT_FALSE(ui.has_state("button#screen_hidden1", STATE_CHECKED));
}

// layout gives one string per screen, with a comma after each entry, so an empty screen reads as a
// lone comma. A first screen with rdp1 and an empty second one read as "rdp1," and ",".
TEST_F(screensTest, ScreenCountRules) {
  struct testCase {
    const char* name;
    std::vector<const char*> lines;
    bool monitor2;
    bool add;  // else remove the first screen
    std::vector<std::string> after;
    // Null where the change has to go through. A text means a refusal, and the modified flag must
    // then stay unset.
    const char* box;
  };
  // Monitor 2 starts from no screens but shows a placeholder, so one add takes it from 0 to 2. On
  // monitor 1 a configuration with just key=1 already counts as one empty screen. Removing a sole
  // filled screen leaves an empty one and is a change; removing that empty one is refused.
  const std::vector<testCase> cases = {
      {"monitor 2 without screens gets two", {"key=1"}, true, true, {",", ","}, nullptr},
      {"a second screen", {"first screen", "connection rdp1"}, false, true, {"rdp1,", ","}, nullptr},
      {"no fifth screen",
       {"first screen", "next screen", "next screen", "next screen"},
       false,
       true,
       {",", ",", ",", ","},
       "Добавить более 4 экранов невозможно."},
      {"the only non-empty screen leaves an empty one",
       {"first screen", "connection rdp1"},
       false,
       false,
       {","},
       nullptr},
      {"the last empty screen stays", {"key=1"}, false, false, {","}, "Экранов больше нет."},
      {"monitor 2 without screens", {"key=1"}, true, false, {}, "Экранов больше нет."},
      {"a monitor-2 screen", {"first screen", "M2_next screen", "M2_next screen"}, true, false, {","}, nullptr},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    select(c.lines);
    console().editingMonitor2 = c.monitor2;
    boxes.clear();
    const std::string p = c.monitor2 ? "M2_" : "";
    if (c.add) addScreen();
    else removeScreen(ui.find("div#" + p + "screens div." + p + "screen1"));
    EXPECT_EQ(layout(c.monitor2), c.after);
    EXPECT_EQ(boxTexts(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    // One of two things has to happen: a box, or the modified flag of the monitor being edited. A
    // refusal that set the flag would report an edit that never took place.
    EXPECT_EQ(c.box == nullptr, c.monitor2 ? console().m2ScreensModified : console().screensModified);
    // The maximum covers monitor 2 without screens, where layout is empty and the page still keeps
    // its placeholder list.
    EXPECT_EQ(ui.count("div#" + p + "screens ul"), std::max<size_t>(1, c.after.size()));
    console().screensModified = console().m2ScreensModified = false;
  }
}

// The limit is tested through both ways of adding. It counts filled entries: a hidden screen with
// just its empty placeholder takes rdp2 in its place and reads "hidden:rdp2,", while one that
// holds rdp1 keeps it and shows the box. A shown screen appends, giving "rdp1,rdp2,".
TEST_F(screensTest, HiddenScreenTakesOnlyOneConnection) {
  struct testCase {
    const char* name;
    std::vector<const char*> lines;
    bool byHand;
    std::vector<std::string> after;
    bool refused;
  };
  const std::vector<testCase> cases = {
      {"from the menu, a hidden screen with a connection",
       {"first screen hidden", "connection rdp1"},
       false,
       {"hidden:rdp1,"},
       true},
      {"by hand, a hidden screen with a connection",
       {"first screen hidden", "connection rdp1"},
       true,
       {"hidden:rdp1,"},
       true},
      {"from the menu, a hidden screen with its placeholder", {"first screen hidden"}, false, {"hidden:rdp2,"}, false},
      {"from the menu, a shown screen", {"first screen", "connection rdp1"}, false, {"rdp1,rdp2,"}, false},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    select(c.lines, v6);
    boxes.clear();
    if (c.byHand) {
      addManualConnection(ui.find("div.screen1"));
    } else {
      // This path learns the screen from a shared index that counts from 0, and the connection
      // from the item's file attribute. The index must be set before the call, as the item names
      // no screen.
      menuScreenIndex = 0;
      element item = element::create("li");
      item.set_attribute("file", u"rdp2");
      addConnectionFromMenu(item);
    }
    EXPECT_EQ(layout(false), c.after);
    EXPECT_EQ(boxTexts(), c.refused ? std::vector<std::string>{"Скрытый экран может содержать не более 1 соединения"}
                                    : std::vector<std::string>{});
  }
}

// The opposite division of labour to the menu of a screen: the connection comes from the shared
// menuConnectionFile, and the item names the screen, counted from 1. The connection replaces the
// empty entry of screen 2, and removing it brings the empty entry back.
TEST_F(screensTest, ConnectionAddedToAScreenFromTheSourceMenuAndRemovedAgain) {
  select({"first screen", "connection rdp1", "next screen"});
  menuConnectionFile = u"rdp2";
  element item = element::create("li");
  item.set_attribute("screen", u"2");
  addConnectionToScreenFromMenu(item);
  EXPECT_EQ(layout(false), (std::vector<std::string>{"rdp1,", "rdp2,"}));
  EXPECT_EQ(t->getConfig().getRecord(1, false)->connections.at(0)->connection, findConnection("rdp2"));
  removeConnectionFromScreen(ui.find("ul#connections_list2 > li"));
  EXPECT_EQ(layout(false), (std::vector<std::string>{"rdp1,", ","}));
}

// Dragging changes the page alone; syncScreensFromPage then takes the lists over into the
// configuration. A plus sign in layout marks an entry with options of its own, so "rdp1+," on
// screen 2 shows that title=own travelled with the item and that the empty entry addScreen had put
// there is gone.
TEST_F(screensTest, DraggedItemsAreTakenBackWithTheirOwnOptionsAndASecondSyncChangesNothing) {
  select(
      {"first screen", "connection rdp1", "title=own", "connection rdp2", "M2_next screen", "M2_next screen hidden"});
  // Monitor 1: the item with its own options is dragged from screen 1 into a new screen 2.
  addScreen();
  element moved = ui.find("ul#connections_list1 > li");
  ASSERT_TRUE(moved.detach());
  ASSERT_TRUE(ui.find("ul#connections_list2").insert(moved, 0));
  syncScreensFromPage();
  EXPECT_EQ(layout(false), (std::vector<std::string>{"rdp2,", "rdp1+,"}));
  const std::string pageOnce = ui.find("div#screens").get_html();
  // Kept for comparison with a second pass: without a drag in between, page and configuration must
  // both come out the same.
  const std::string configOnce = layout(false)[0] + layout(false)[1];
  syncScreensFromPage();
  EXPECT_EQ(ui.find("div#screens").get_html(), pageOnce);
  EXPECT_EQ(layout(false)[0] + layout(false)[1], configOnce);
  // The numbers on the page have to follow the move. The dragged item now says screen 2, and rdp2,
  // which was the second entry of its list, is now entry 1.
  EXPECT_EQ(utf8(ui.find("ul#connections_list2 > li").attribute("screen")), "2");
  EXPECT_EQ(utf8(ui.find("ul#connections_list1 > li").attribute("connection")), "1");

  // Monitor 2: a connection file dropped into its hidden second screen.
  console().editingMonitor2 = true;
  // With just a file attribute the item looks like one from the file list. The placeholder already
  // in the hidden screen has to give way to it, or the screen would end up with two entries.
  element dropped = element::create("li");
  dropped.set_attribute("file", u"rdp1");
  ASSERT_TRUE(ui.find("ul#M2_connections_list2").append(dropped));
  syncScreensFromPage();
  EXPECT_EQ(layout(true), (std::vector<std::string>{",", "hidden:rdp1,"}));
  EXPECT_TRUE(console().m2ScreensModified);

  // An item neither from the editor nor from the file list stops it all.
  element stray = element::create("li");
  // This item has no file and no place among the screens, so no entry can be made from it. The
  // sync must leave both screens of the configuration as they were instead of taking over a part
  // of the page.
  ASSERT_TRUE(ui.find("ul#M2_connections_list1").append(stray));
  syncScreensFromPage();
  EXPECT_EQ(layout(true), (std::vector<std::string>{",", "hidden:rdp1,"}));
}

// The screen's div, its list or an item in that list all lead to the same index, which counts from
// 0, so the class screen3 gives 2. An element outside the screens gives false, which has to be
// checked before the index is used.
TEST_F(screensTest, ScreenAndSourceUnderAnElement) {
  select({"first screen", "connection rdp1", "next screen", "next screen"});
  std::int32_t index = -1;
  EXPECT_TRUE(screenIndexAt(index, ui.find("div.screen3")));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(screenIndexAt(index, ui.find("ul#connections_list1 > li")));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(screenIndexAt(index, ui.find("ul#connections_list2")));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(screenIndexAt(index, ui.find("div#trash")));
  std::u16string file;
  const auto sources = ui.find_all("ul#connections > li#connection");
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_TRUE(sourceConnectionFileAt(file, sources[1]));
  EXPECT_EQ(file, u"rdp2");
}

// A save of the configuration takes the monitor-2 mode from the control this kind of terminal shows: the
// "joined displays" radio of an x86 terminal, the separate-session box of a Pi. The other kind's control keeps
// whatever the terminal shown before left in it, and with the monitor-2 tab hidden neither is on screen.
TEST_F(screensTest, ASaveTakesTheMonitor2ModeFromTheControlTheTerminalKindShows) {
  enum class action { none, joinDisplays, separateSession, noSeparateSession };
  struct testCase {
    const char* name;
    const char* platformBefore;  // the terminal shown before, which leaves the controls as it had them
    std::vector<const char*> before;
    const char* platform;
    std::vector<const char*> lines;
    action user;
    // Empty means no screens on monitor 2, and the written file must then contain no M2_ at all. A
    // lone comma means one screen without a connection, which is written.
    std::vector<std::string> monitor2After;
  };
  // Where the user does nothing, the configuration has to win over leftover controls: the Pi keeps
  // "rdp2," and the x86 terminal without monitor 2 gains nothing. Where the user switches, the
  // control wins: joining drops the screens, and a separate session on a Pi without monitor-2
  // screens creates an empty one.
  const std::vector<testCase> cases = {
      {"a Pi keeps its monitor-2 screens whatever the hidden radio says",
       "x86",
       {"M2_display=1280x1024", "first screen"},
       "Pi64bit",
       {"first screen", "connection rdp1", "M2_next screen", "connection rdp2"},
       action::none,
       {"rdp2,"}},
      {"a Pi whose separate session is switched off loses them",
       "x86",
       {"first screen", "M2_next screen"},
       "Pi2B",
       {"first screen", "M2_next screen", "connection rdp2"},
       action::noSeparateSession,
       {}},
      {"a Pi whose separate session is switched on gets an empty screen",
       "x86",
       {"first screen", "M2_next screen"},
       "Pi64bit",
       {"M2_display=1280x1024", "first screen"},
       action::separateSession,
       {","}},
      {"an x86 terminal without monitor 2 gets no screen from the radios another terminal left",
       "x86",
       {"first screen", "M2_next screen"},
       "x86",
       {"first screen", "connection rdp1"},
       action::none,
       {}},
      {"an x86 terminal keeps its screens whatever the hidden box says",
       "Pi64bit",
       {"M2_display=1280x1024", "first screen"},
       "x86",
       {"first screen", "M2_next screen", "connection rdp2"},
       action::none,
       {"rdp2,"}},
      {"an x86 terminal whose displays are joined loses them",
       "x86",
       {"first screen"},
       "x86",
       {"first screen", "M2_next screen", "connection rdp2"},
       action::joinDisplays,
       {}},
  };
  auto setPlatform = [&](const char* name) { t->platform = platformCode(name); };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The platform goes in ahead of each select, because the kind of terminal decides which
    // control the page shows. The first pair sets up the leftovers, the second loads the terminal
    // that is saved.
    setPlatform(c.platformBefore);
    select(c.before);
    setPlatform(c.platform);
    select(c.lines);
    element extend = ui.find("button#radio_extend_desktop");
    element second = ui.find("button#radio_second_monitor");
    element separate = ui.find("button#check_second_monitor");
    switch (c.user) {
      case action::none: break;
      case action::joinDisplays:
        extend.set_state(STATE_CHECKED, 0);
        second.set_state(0, STATE_CHECKED);
        break;
      case action::separateSession: separate.set_state(STATE_CHECKED, 0); break;
      case action::noSeparateSession: separate.set_state(0, STATE_CHECKED); break;
    }
    boxes.clear();
    EXPECT_TRUE(saveTerminalConfig());
    EXPECT_EQ(layout(true), c.monitor2After);
    EXPECT_EQ(fileText().find("M2_") != std::string::npos, !c.monitor2After.empty()) << fileText();
    // Monitor 1 has to come through whatever happens to monitor 2. The lines are C strings, and
    // counting with a string_view compares their text, where a plain literal would compare
    // addresses.
    EXPECT_EQ(fileText().find("connection rdp1") != std::string::npos,
              std::count(c.lines.begin(), c.lines.end(), std::string_view("connection rdp1")) > 0);
    EXPECT_TRUE(boxTexts().empty());
  }
}

}  // namespace
