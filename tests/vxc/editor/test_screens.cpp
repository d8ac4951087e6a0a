// The screens of both monitors and the video pane on the headless engine with the real version plug-ins:
// what the screens areas show per screen count, the hidden-screen rule, taking a dragged page back into the
// configuration, and what the video pane saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "common/CLSI.h"
#include "common/fileio.h"
#include "common/terminalID.h"
#include "platform/win/files.h"
#include "tests/support/netns.h"
#include "tests/support/toolProcess.h"
#include "tests/support/utf16Bytes.h"
#include "tests/vxc/editor/optionDialogFixture.h"
#include "vxc/page/consoleState.h"
#include "vxc/model/loadEverything.h"
#include "vxc/editor/screens.h"
#include "vxc/model/terminal.h"
#include "vxc/shell/mainPage.h"
#include "vxc/editor/ui_config.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/videoPane.h"
#include "vxc/page/editMarks.h"
#include "vxc/shell/mainEvents.h"
#include "vxc/terminals/terminalCommands.h"

namespace {

using htmlayout::dom::element;

constexpr char16_t kNameDialog[] = u"VXInputFileName";

class screensTest : public vxctest::optionDialogFixture {
 protected:
  ::terminal* t = nullptr;
  htmlayout::test::Driver ui;
  consoleState savedState;

  void SetUp() override {
    optionDialogFixture::SetUp();
    savedState = console();
    console() = consoleState{};
    for (const char* name : {"rdp1", "rdp2"}) {
      auto* c = new GUIConnectionsFile(name);
      c->set("server", u"10.0.0.1", nullptr);
      ASSERT_TRUE(c->save());
      ASSERT_TRUE(registerConnection(c));
    }
    t = new ::terminal(nettest::macOf("00:1A:2B:00:00:07"), 0x0100007F, "seven", u"");
    ASSERT_TRUE(uiTerminals::add(t));
    loadMainDocument();
    buildMainPage();
    ui.set_window(mainWindow);
  }
  void TearDown() override {
    vxfs::clearFaults();
    console() = savedState;
    menuScreenIndex = -1;
    menuConnectionFile.clear();
    optionDialogFixture::TearDown();
  }

  std::u16string path(const char* name) const {
    std::u16string p;
    EXPECT_TRUE(t->filePath(p, name));
    return p;
  }
  // The terminal with this "config.vxc" (lines joined by CR LF) and the given version, as a selection shows it.
  void select(const std::vector<const char*>& lines, const specPlugin* version = nullptr) {
    std::u16string text;
    for (const char* l : lines) text += vxfs::fromUtf8(l) + u"\r\n";
    install.writeFile(vxfs::nativePath(path("config.vxc")), vxtest::utf16le(text, true));
    loadTerminalDir(t);
    t->setSpec(const_cast<specPlugin*>(version));
    currentTerminal = t;
    baselineConfig.assign(t->getConfig());
    showTerminalConfigPanes();
    buildScreensArea(false);
    buildScreensArea(true);
  }
  std::string fileText() const {
    std::string bytes;
    if (!vxfs::readFile(path("config.vxc"), bytes)) return "<missing>";
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += char16_t(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return vxfs::toUtf8(text);
  }
  // The entries of each screen of a monitor as "name" (empty for a placeholder) with "+" for own options.
  std::vector<std::string> layout(bool monitor2) const {
    std::vector<std::string> out;
    const screenList& list = t->getConfig().screens(monitor2);
    for (const screen* s : list) {
      std::string row = s->hidden ? "hidden:" : "";
      for (const connectionEntry* e : s->connections) {
        row += (e->name.c_str() ? e->name.c_str() : "");
        if (e->options.count()) row += "+";
        row += ",";
      }
      out.push_back(row);
    }
    return out;
  }
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes.shown()) out.push_back(utf8(b.box.text));
    return out;
  }
};

// ---- the areas per screen count ----

TEST_F(screensTest, AreaShowsOneListPerScreenTwoRowsForFourAndThePlaceholderWithoutScreens) {
  struct testCase {
    const char* name;
    std::vector<const char*> lines;
    bool monitor2;
    size_t lists;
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

TEST_F(screensTest, ItemsShowOwnOptionsTimerAndHiddenScreens) {
  select({"first screen", "connection rdp1", "connection rdp2", "autostart_delay=", "next screen hidden",
          "connection rdp1", "autostart_delay=5", "title=x"});
  const auto items = ui.find_all("ul#connections_list1 > li");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(utf8(items[0].attribute("class")), "connectionVsCorrection");
  EXPECT_NE(items[0].get_html().find("connection.png"), std::string::npos);
  // An own option that is empty carries no timer, but it is an own option all the same.
  EXPECT_EQ(utf8(items[1].attribute("class")), "connectionVsCorrection");
  EXPECT_NE(items[1].get_html().find("connection_fix.png"), std::string::npos);
  const element second = ui.find("ul#connections_list2 > li");
  EXPECT_EQ(utf8(second.attribute("class")), "connectionVsCorrection timer");
  EXPECT_EQ(utf8(second.attribute("screen")), "2");
  EXPECT_EQ(utf8(second.attribute("connection")), "1");
  EXPECT_TRUE(ui.exists("div.screen2.hiddenscreen"));
  EXPECT_TRUE(ui.has_state("button#screen_hidden2", STATE_CHECKED));
  EXPECT_FALSE(ui.has_state("button#screen_hidden1", STATE_CHECKED));
}

// ---- adding and removing screens ----

TEST_F(screensTest, ScreenCountRules) {
  struct testCase {
    const char* name;
    std::vector<const char*> lines;
    bool monitor2;
    bool add;  // else remove the first screen
    std::vector<std::string> after;
    const char* box;
  };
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
    EXPECT_EQ(c.box == nullptr, c.monitor2 ? console().m2ScreensModified : console().screensModified);
    EXPECT_EQ(ui.count("div#" + p + "screens ul"), std::max<size_t>(1, c.after.size()));
    console().screensModified = console().m2ScreensModified = false;
  }
}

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

// ---- the page taken back into the configuration ----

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
  const std::string configOnce = layout(false)[0] + layout(false)[1];
  syncScreensFromPage();
  EXPECT_EQ(ui.find("div#screens").get_html(), pageOnce);
  EXPECT_EQ(layout(false)[0] + layout(false)[1], configOnce);
  EXPECT_EQ(utf8(ui.find("ul#connections_list2 > li").attribute("screen")), "2");
  EXPECT_EQ(utf8(ui.find("ul#connections_list1 > li").attribute("connection")), "1");

  // Monitor 2: a connection file dropped into its hidden second screen.
  console().editingMonitor2 = true;
  element dropped = element::create("li");
  dropped.set_attribute("file", u"rdp1");
  ASSERT_TRUE(ui.find("ul#M2_connections_list2").append(dropped));
  syncScreensFromPage();
  EXPECT_EQ(layout(true), (std::vector<std::string>{",", "hidden:rdp1,"}));
  EXPECT_TRUE(console().m2ScreensModified);

  // An item neither from the editor nor from the file list stops it all.
  element stray = element::create("li");
  ASSERT_TRUE(ui.find("ul#M2_connections_list1").append(stray));
  syncScreensFromPage();
  EXPECT_EQ(layout(true), (std::vector<std::string>{",", "hidden:rdp1,"}));
}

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

// ---- the monitor-2 mode a save takes from the page ----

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
    std::vector<std::string> monitor2After;
  };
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
    EXPECT_EQ(fileText().find("connection rdp1") != std::string::npos,
              std::count(c.lines.begin(), c.lines.end(), std::string_view("connection rdp1")) > 0);
    EXPECT_TRUE(boxTexts().empty());
  }
}

// ---- the video pane ----

class videoPaneTest : public screensTest {
 protected:
  void selectVideo(const std::vector<const char*>& lines) {
    select(lines, v6);
    console().shownEditorTab = 1;
    showVideoPane();
  }
  void pageShows(const char* option, const char16_t* value) {
    ASSERT_TRUE(ui.find(std::string("i#") + option + "_result").set_text(value));
  }
  void pageMode(const char16_t* mode) { ASSERT_TRUE(ui.find("div#type_result").set_attribute("type", mode)); }
};

TEST_F(videoPaneTest, PaneComesFromThePlugInAndOnlyChangedValuesAreSaved) {
  selectVideo({"video=1024x768", "first screen"});
  ASSERT_TRUE(ui.exists("div[name=panel-video] div#div_video_params"));
  EXPECT_FALSE(isVideoPaneModified());
  // Only the case of Latin letters differs: no change.
  pageShows("video", u"1024X768");
  EXPECT_FALSE(isVideoPaneModified());
  EXPECT_FALSE(saveVideoSettings());
  pageShows("bpp", u"16");
  EXPECT_TRUE(isVideoPaneModified());
  EXPECT_TRUE(saveVideoSettings());
  const std::string text = fileText();
  EXPECT_NE(text.find("bpp=16"), std::string::npos);
  EXPECT_NE(text.find("video=1024x768"), std::string::npos);
  EXPECT_EQ(text.find("display="), std::string::npos);
  EXPECT_EQ(text.find("M2_position"), std::string::npos);
  EXPECT_FALSE(isVideoPaneModified());
}

TEST_F(videoPaneTest, MonitorTwoModeFromThePage) {
  selectVideo({"M2_display=1280x1024", "M2_position=left", "first screen"});
  EXPECT_EQ(t->getConfig().secondMonitorMode(), 1);
  pageMode(u"2");
  EXPECT_TRUE(saveVideoSettings());
  EXPECT_EQ(t->getConfig().screens(true).count, 1u);
  ui.find("div#type_result").set_attribute("type", u"0");
  EXPECT_TRUE(saveVideoSettings());
  EXPECT_EQ(t->getConfig().screens(true).count, 0u);
  EXPECT_EQ(t->getConfig().options.find("M2_display"), nullptr);
  EXPECT_EQ(t->getConfig().options.find("M2_position"), nullptr);
  EXPECT_EQ(fileText().find("M2_"), std::string::npos);
}

// Ctrl+S in the video tab saves what the pane shows; a save of the configuration run while the pane holds an
// edit (the save question's Yes saves the configuration first) leaves the edit on screen for the video save.
TEST_F(videoPaneTest, CtrlSSavesTheVideoTabAndTheConfigurationSaveLeavesAnEditedPane) {
  HTMLayoutWindowAttachEventHandler(mainWindow, mainEventProc, nullptr, HANDLE_KEY | HANDLE_BEHAVIOR_EVENT);
  selectVideo({"bpp=24", "first screen"});
  pageShows("bpp", u"8");
  ASSERT_TRUE(isVideoPaneModified());
  ASSERT_TRUE(ui.ctrl('s', "div#div_video_params"));
  EXPECT_NE(fileText().find("bpp=8"), std::string::npos) << fileText();
  EXPECT_EQ(utf8(ui.find("i#bpp_result").text()), "8");
  EXPECT_FALSE(isVideoPaneModified());

  pageShows("bpp", u"16");
  t->getConfig().options.set("screensaver", u"5", nullptr);
  setConfigModified(true);
  boxes.answer(vxwin::IDYES);
  EXPECT_TRUE(askSaveTerminalChanges());
  const std::string text = fileText();
  EXPECT_NE(text.find("bpp=16"), std::string::npos) << text;
  EXPECT_NE(text.find("screensaver=5"), std::string::npos) << text;
  EXPECT_EQ(utf8(ui.find("i#bpp_result").text()), "16");
  EXPECT_FALSE(isVideoPaneModified());
}

// A save that writes nothing (the write fails, or the outside-change question is answered No) is reported,
// leaves the configuration as the file has it and keeps the edit on screen, still counted as changed; the
// next save writes it.
TEST_F(videoPaneTest, ASaveThatWritesNothingKeepsTheEditOnScreenAndCountedAsChanged) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused at the question" : "the write fails");
    selectVideo({"bpp=24", "first screen"});
    pageShows("bpp", u"16");
    boxes.clear();
    if (refused) {
      t->getConfig().setFileTime(1);
      boxes.answer(vxwin::IDNO);
    } else {
      vxfs::failNext(vxfs::Op::rename, path("config.vxc"), EACCES);
    }
    EXPECT_FALSE(saveVideoSettings());
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(fileText().find("bpp=24"), std::string::npos);
    EXPECT_EQ(utf8(t->getConfig().options.get("bpp", nullptr)), "24");
    EXPECT_EQ(utf8(ui.find("i#bpp_result").text()), "16");
    EXPECT_TRUE(isVideoPaneModified());

    boxes.clear();
    boxes.answer(vxwin::IDYES);
    EXPECT_TRUE(saveVideoSettings());
    EXPECT_NE(fileText().find("bpp=16"), std::string::npos);
    EXPECT_FALSE(isVideoPaneModified());
  }
}

TEST_F(videoPaneTest, PaneWithoutPlugInAndTabsThatNeverCountAsModified) {
  select({"first screen"});
  showVideoPane();
  EXPECT_EQ(utf8(ui.find("div[name=panel-video]").text()), "Нет данных.");
  EXPECT_TRUE(saveVideoSettings());

  selectVideo({"first screen"});
  pageShows("bpp", u"16");
  console().shownEditorTab = 7;
  EXPECT_FALSE(isVideoPaneModified());
  console().shownEditorTab = 1;
  ui.find("div[panel=panel-video]").set_style_attribute("display", u"none");
  EXPECT_FALSE(isVideoPaneModified());
  ui.find("div[panel=panel-video]").set_style_attribute("display", u"block");
  EXPECT_TRUE(isVideoPaneModified());

  // A terminal made current before the pane was drawn for it is not compared with another one's values.
  auto* added = new ::terminal(nettest::macOf("00:1A:2B:00:00:08"), 0, "eight", u"");
  ASSERT_TRUE(uiTerminals::add(added));
  added->setSpec(const_cast<specPlugin*>(v6));
  currentTerminal = added;
  EXPECT_FALSE(isVideoPaneModified());
  currentTerminal = t;
  uiTerminals::remove(added);
  delete added;
}

TEST_F(videoPaneTest, SaveAsTemplateStoresThreeOrFiveOptionsAndNothingWhenTheFileFails) {
  struct testCase {
    const char* name;
    const char16_t* mode;
    bool fail;
    size_t options;  // 0: no template
  };
  const testCase cases[] = {{"mode 0", u"0", false, 3}, {"mode 1", u"1", false, 5}, {"write fails", u"0", true, 0}};
  selectVideo({"first screen"});
  int n = 0;
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "video" + std::to_string(++n);
    pageMode(c.mode);
    if (c.fail)
      vxfs::failNext(vxfs::Op::rename, fileio::folder(fileio::templates) + vxfs::fromUtf8(name) + u".vxc", EACCES);
    inDialog(kNameDialog, [name](htmlayout::test::Driver& d) {
      ASSERT_TRUE(d.set_value("input#fileName", vxfs::fromUtf8(name)));
      d.click("button#fileName_ok");
    });
    boxes.clear();
    EXPECT_EQ(saveVideoToTemplate(), !c.fail);
    const GUITemplatesFile* made = findTemplate(name.c_str());
    if (c.options == 0) {
      EXPECT_EQ(made, nullptr);
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].box.text, u"Невозможно сохранить файл " + vxfs::fromUtf8(name) +
                                               u". Убедитесь, что у вас достаточно прав для доступа к файлу.");
    } else {
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->count(), c.options);
    }
  }
  EXPECT_EQ(t->getConfig().options.count(), 0u);
}

TEST_F(videoPaneTest, ModeListIsAskedFromTheSimulatedTerminal) {
  const std::string tool = vxtest::toolPath("vxsim_terminal");
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_terminal is not built in this build folder";
  selectVideo({"first screen"});
  const int rc = vxtest::runInPrivateNetwork([&] {
    setTerminalReplyTimeoutForTests(600);
    const auto modes = [&] {
      std::string out;
      for (const auto& o : ui.find_all("select#vp_video option")) out += utf8(o.attribute("value")) + " ";
      return out;
    };
    const std::string before = modes();
    // Nobody answers: the command's warning, and the list stays.
    boxes.clear();
    askTerminalVideoModes(ui.find("button#VS_AskTerminal"));
    if (boxes.shown().size() != 1 || modes() != before) return 1;
    vxtest::ToolProcess server({tool, "commands", "--count", "1", "--port", "514"});
    if (server.line() != "ready") return 2;
    boxes.clear();
    askTerminalVideoModes(ui.find("button#VS_AskTerminal"));
    if (!boxes.shown().empty()) return 3;
    if (modes() != "auto 1024x768 1280x1024 1920x1080 ") return 4;
    if (server.wait(60000) != 0) return 5;
    // Without a known address nothing is sent at all.
    t->ip = 0;
    askTerminalVideoModes(ui.find("button#VS_AskTerminal"));
    return boxes.shown().empty() ? 0 : 6;
  });
  if (rc == vxtest::noNamespace) GTEST_SKIP() << "needs root for a private network namespace";
  EXPECT_EQ(rc, 0);
}

}  // namespace
