// The main document and the main page on the headless engine: style sheets and font faces, edit menus, mode
// buttons, boot-media buttons, the terminals and tools modes, the caption of the host terminal.
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/stroka.h"
#include "common/textEncoding.h"
#include "common/versionController.h"
#include "platform/htmlayout/input.h"
#include "platform/win/files.h"
#include "tests/support/mainDocumentFixture.h"
#include "tests/support/testDriver.h"
#include "vxc/demo/demoInstall.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/pagePieces.h"
#include "vxc/page/skinFiles.h"
#include "vxc/shell/mainPage.h"
#include "vxc/utilities/utilityPages.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nettest::macOf;
using vxctest::uiPageTest;

// The sheets are written in the order 13, 1, 9 and expected back as 1, 9, 13, so a loader that
// followed the order of creation would fail here.
TEST_F(uiPageTest, MainDocumentHoldsTheFontFacesAndTheStyleSheetsInTheirOrder) {
  writeSkin("terminals_list_new.css", "/*13*/");
  writeSkin("common-body.css", "/*1*/");
  writeSkin("std-menu.css", "/*9*/");
  loadMainDocument();

  const std::string style = styleText();
  // This text is searched for as it stands, so the tabs, the line ends and the trailing spaces are
  // part of what is checked.
  const std::string fonts =
      "@font-face\t\n { \nfont-family:\"Source Code Pro 4 Varnex\"; \nsrc: url(SourceCodePro-Regular.ttf); \n } \n"
      "@font-face\t\n { \nfont-family:\"Source Code Pro Bold 4 Varnex\"; \nsrc: url(SourceCodePro-Bold.ttf); \n } \n"
      "@font-face\t\n { \nfont-family:\"fontello\"; \nsrc: url(fontello.ttf); \n } \n";
  // The faces and the sheets are looked up as one unbroken string. Sheets that were not written
  // must therefore leave nothing between 1, 9 and 13, not even a separator.
  EXPECT_NE(style.find(fonts + "/*1*//*9*//*13*/"), std::string::npos) << style;
  // Loading alone fills the head and leaves the body empty; the body's content comes later, from
  // buildMainPage().
  EXPECT_TRUE(ui.exists("head > menu"));
  EXPECT_EQ(ui.count("body > *"), 0u);
}

// The test writes no sheet at all. The font faces must still be in the style text, and the page
// must still get its frame and its list.
TEST_F(uiPageTest, EmptySkinFolderStillGivesAWorkingDocument) {
  loadMainDocument();
  EXPECT_NE(styleText().find("fontello.ttf"), std::string::npos);
  buildMainPage();
  EXPECT_TRUE(ui.exists("body div.main_frame"));
  EXPECT_TRUE(ui.exists("widget#terminals_widget"));
}

// The document is loaded once and the body built twice, the second time in the other mode, so
// menus kept in the body would be lost or doubled by the second build.
TEST_F(uiPageTest, EditMenusSitInTheHeadAndOutliveBodyRebuilds) {
  loadMainDocument();
  buildMainPage();
  console().consoleMode = toolsMode;
  buildMainPage();

  ASSERT_TRUE(ui.exists("head > menu > menu#input-edit.input-edit"));
  ASSERT_TRUE(ui.exists("head > menu > menu.text-edit"));
  EXPECT_EQ(ui.count("body menu.input-edit"), 0u);

  // A null image stands for an item that has no style attribute at all, which is checked apart
  // from an attribute with an empty value.
  struct item {
    const char* command;
    const char* image;
    const char* label;
    const char* keys;
  };
  const item items[] = {
      {"undo", "edit-undo.png", "Отменить", "Ctrl+Z"},   {"cut", "edit-cut.png", "Вырезать", "Ctrl+X"},
      {"copy", "edit-copy.png", "Копировать", "Ctrl+C"}, {"paste", "edit-paste.png", "Вставить", "Ctrl+V"},
      {"selectall", nullptr, "Выделить все", "Ctrl+A"},
  };
  // Both menus offer the same five items and differ in the command prefix and the class of the key
  // span: "copy" becomes "behavior:edit:copy" in the first and "richtext:copy" in the second.
  const struct {
    const char* menu;
    const char* prefix;
    const char* keyClass;
  } menus[] = {{"menu#input-edit", "behavior:edit:", "waccesskey"}, {"menu.text-edit", "richtext:", "accesskey"}};
  for (const auto& m : menus) {
    const auto lis = ui.find_all(std::string(m.menu) + " > li");
    // This has to stop the test on a mismatch, because the loop below indexes five items without a
    // further check.
    ASSERT_EQ(lis.size(), 5u) << m.menu;
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(utf8(lis[i].attribute("command")), std::string(m.prefix) + items[i].command);
      if (items[i].image) {
        EXPECT_EQ(utf8(lis[i].attribute("style")), std::string("foreground-image:url(") + items[i].image + ")");
      } else {
        EXPECT_EQ(lis[i].get_attribute("style"), nullptr);
      }
      const auto key = lis[i].find_first("span.%s", m.keyClass);
      ASSERT_TRUE(key.is_valid()) << m.menu << " " << i;
      EXPECT_EQ(key.utf8_text(), items[i].keys);
      // The item's text takes in its nested key span, so the two run together without a space:
      // "Отменить" and "Ctrl+Z" give "ОтменитьCtrl+Z".
      EXPECT_EQ(lis[i].utf8_text(), std::string(items[i].label) + items[i].keys);
    }
    // One rule after the first item and one after the fourth.
    const auto menu = ui.find(m.menu);
    // Each child adds the first letter of its tag, l for li and h for hr, so one string checks the
    // number of items and the places of the rules together.
    std::string kinds;
    for (unsigned i = 0; i < menu.children_count(); ++i) kinds += menu.child(i).get_element_type()[0];
    EXPECT_EQ(kinds, "lhlllhl") << m.menu;
  }
}

TEST_F(uiPageTest, ModeButtonsMarkTheCurrentMode) {
  // The button's markup is built before a document is loaded. The test sets no mode first, so
  // "currentmode" here rests on the mode that the fixture starts with.
  EXPECT_EQ(buildModeButton(terminalsMode, u"terminals"),
            u"<div><BUTTON class=currentmode id=\"terminals\"><img src=\"terminals.png\" alt=\"\" "
            u"titleid=\"terminals-details\"></BUTTON></div>\n");
  struct modeCase {
    int consoleMode;
    const char* terminals;
    const char* tools;
  };
  // The modes are given as plain numbers and cast, which also pins their values: 0 has to mark the
  // terminals button and 1 the tools button.
  for (const modeCase c : {modeCase{0, "currentmode", "mainbutton"}, modeCase{1, "mainbutton", "currentmode"}}) {
    console().consoleMode = static_cast<consoleModeNumber>(c.consoleMode);
    loadMainDocument();
    buildMainPage();
    EXPECT_EQ(utf8(ui.attribute("button#terminals", "class")), c.terminals);
    EXPECT_EQ(utf8(ui.attribute("button#tools", "class")), c.tools);
  }
}

TEST_F(uiPageTest, BootMediaButtonsFollowTheInstalledVersionKinds) {
  struct kindCase {
    bool pc, pi;
    std::vector<std::string> buttons;
  };
  // The button lists are in page order. With both kinds installed, BOOT_USB comes before BOOT_pi,
  // and both follow the two mode buttons.
  const kindCase cases[] = {
      {false, false, {"terminals", "tools"}},
      {true, false, {"terminals", "tools", "BOOT_USB"}},
      {false, true, {"terminals", "tools", "BOOT_pi"}},
      {true, true, {"terminals", "tools", "BOOT_USB", "BOOT_pi"}},
  };
  loadMainDocument();
  int n = 0;
  for (const kindCase& c : cases) {
    // Each case scans a TFTP root of its own.
    const std::string root = install.folder(6) + "case" + std::to_string(n++) + "/";
    install.makeFolder(root);
    // With both flags false no version is added, so the first case scans an empty root.
    if (c.pc || c.pi) addVersion(root, "6.2.79", c.pc, c.pi);
    // The table is shared by all the cases, so it is emptied before the scan; otherwise versions
    // of an earlier case could still bring up their buttons.
    installedVersions.reset();
    installedVersions.scan(tempInstallConsole(root).c_str());
    buildMainPage();
    // The selector asks for buttons two levels below the column. The menu button sits one level
    // higher, so it stays out of this list and is checked on the next line.
    EXPECT_EQ(ids("div#col_table > div > div > button"), c.buttons) << c.pc << c.pi;
    EXPECT_TRUE(ui.exists("div#col_table > div.menu_div > button#menu_terminals"));
    if (c.pc) {
      EXPECT_EQ(utf8(ui.attribute("button#BOOT_USB", "class")), "mainbutton");
    }
    if (c.pi) {
      EXPECT_EQ(utf8(ui.attribute("button#BOOT_pi", "class")), "mainbutton");
    }
  }
}

TEST_F(uiPageTest, TerminalsModeBuildsTheListColumnAndTheEditorTabs) {
  // The tab is chosen before the build, since the selected pair is part of the markup that the
  // build makes.
  console().shownEditorTab = textTab;
  loadMainDocument();
  buildMainPage();

  EXPECT_TRUE(ui.exists("div.main_frame.div_h > div > div#col_table.div_h"));
  EXPECT_EQ(utf8(ui.attribute("button#menu_terminals", "type")), "menu");
  EXPECT_EQ(utf8(ui.attribute("button#menu_terminals", "title")), "Настройка колонок");
  EXPECT_TRUE(ui.exists("button#menu_terminals > div.icon_menu"));
  EXPECT_TRUE(ui.exists("button#menu_terminals > menu.checkmenu"));
  EXPECT_TRUE(ui.exists("b#ver_caption.ver_caption"));
  EXPECT_EQ(utf8(ui.attribute("widget#terminals_widget", "type")), "select");
  EXPECT_EQ(utf8(ui.text("button#add_terminal")), "Добавить");
  EXPECT_EQ(utf8(ui.text("button#find_terminal")), "Найти");
  EXPECT_EQ(utf8(ui.attribute("input#input_filter", "maxlength")), "64");
  // Only direct children are listed, so the submenu's items are checked separately below. The
  // empty string at the end is a tenth item that has no id.
  EXPECT_EQ(ids("menu#list_context > li"),
            (std::vector<std::string>{"webinterface", "terminal_vxrc", "terminal_reboot", "mac_copy", "terminal_new",
                                      "terminal_find", "terminal_copyto", "terminal_remove", "terminal_hide", ""}));
  EXPECT_EQ(ui.count("menu#list_context > caption"), 4u);
  EXPECT_EQ(ids("menu#list_context > li > menu > li"), (std::vector<std::string>{"DHCPignores", "DHCPlistens"}));
  EXPECT_EQ(ui.count("widget#utility_widget"), 0u);

  // The tabs, their panels and the one selected pair.
  EXPECT_EQ(utf8(ui.attribute("div#main_tabs.tabs", "tlgID")), "0");
  std::vector<std::string> tabs, panels;
  for (const auto& t : ui.find_all("div#main_tabs > div.strip > div")) tabs.push_back(utf8(t.attribute("panel")));
  for (const auto& p : ui.find_all("div#main_tabs > div[name]")) panels.push_back(utf8(p.attribute("name")));
  // The strip and the panels differ in order: templates precedes video among the tabs and follows
  // it among the panels. A tab therefore has to find its panel by name, not by position.
  EXPECT_EQ(tabs, (std::vector<std::string>{"panel-noConfig", "panel-templates", "panel-video", "panel-workplace1",
                                            "panel-workplace2", "panel-text", "panel-dhcp", "panel-logs"}));
  EXPECT_EQ(panels, (std::vector<std::string>{"panel-noConfig", "panel-video", "panel-templates", "panel-workplace1",
                                              "panel-workplace2", "panel-text", "panel-dhcp", "panel-logs"}));
  // Two marks in all, one on a tab and one on a panel. The next two lines show that both belong to
  // the text tab chosen above.
  EXPECT_EQ(ui.count("div#main_tabs div[selected]"), 2u);
  EXPECT_TRUE(ui.has_attribute("div.strip > div[panel=panel-text]", "selected"));
  EXPECT_TRUE(ui.has_attribute("div#main_tabs > div[name=panel-text]", "selected"));
  // The tab of the second workplace is in the strip but hidden, so it still counts in the list of
  // tabs above.
  EXPECT_EQ(utf8(ui.attribute("div.strip > div[panel=panel-workplace2]", "style")), "display:none");
  EXPECT_TRUE(ui.exists("div#main_tabs + div.version.div_h"));
}

TEST_F(uiPageTest, EveryRebuildStartsOnTheFirstListedTerminal) {
  loadMainDocument();
  // Reports made while the document was loading are dropped, so the count below belongs to the
  // build alone.
  recorder.clear();
  buildMainPage();
  // With an empty list there is no terminal to start on: the pointer stays null and the build
  // makes at least one report.
  EXPECT_EQ(currentTerminal, nullptr);
  EXPECT_GE(uiReports(), 1);

  ::terminal* first = addTerminal("00:1A:2B:00:00:01", "alpha");
  addTerminal("00:1A:2B:00:00:02", "beta");
  recorder.clear();
  buildMainPage();
  // The build before this one left the pointer null, so this value can come only from the second
  // build. With a terminal to start on, that build reports nothing.
  EXPECT_EQ(currentTerminal, first);
  EXPECT_EQ(uiReports(), 0);
  EXPECT_EQ(uiTerminals::visible().count(), 2);
}

TEST_F(uiPageTest, ToolsModeListsTheUtilitiesAndShowsTheCurrentOne) {
  console().consoleMode = toolsMode;
  console().currentUtility = hiddenTerminalsUtility;
  loadMainDocument();
  buildMainPage();

  // These elements belong to the terminals mode and must be missing here, while the caption
  // checked after the loop is present in both modes.
  for (const char* absent : {"button#menu_terminals", "widget#terminals_widget", "button#add_terminal",
                             "button#find_terminal", "menu#list_context", "div#main_tabs"}) {
    EXPECT_FALSE(ui.exists(absent)) << absent;
  }
  EXPECT_TRUE(ui.exists("b#ver_caption"));

  struct utility {
    const char* id;
    const char* number;
    const char* title;
  };
  // The rows are in the order shown on the page, which is not numeric throughout: 14 does not
  // occur, and number 0 comes last.
  const utility expected[] = {
      {"vxrc", "1", "Хранение паролей удаленного управления"},
      {"setuppass", "2", "Пароль на Setup и HTTPS"},
      {"tftpservice", "3", "Служба TFTP"},
      {"httpservice", "4", "Служба HTTP"},
      {"httpsservice", "5", "Управление сервером по HTTPS"},
      {"dhcpservice", "6", "Служба DHCP"},
      {"interfaces", "7", "Интерфейсы"},
      {"dhcpranges", "8", "Диапазоны адресов DHCP"},
      {"ignorelist", "9", "Список терминалов, игнорируемых службой ZAZODI"},
      {"seconddhcp", "10", "Поиск DHCP-серверов в сети"},
      {"hiddenterminal", "11", "Список скрытых терминалов"},
      {"speed", "12", "Тест скорости RDP"},
      {"versions", "13", "Версии терминалов"},
      {"groupslist", "15", "Список групп терминалов"},
      {"httpboot", "16", "Загрузка по TFTP/HTTP"},
      {"updateImages", "17", "Файлы для обновления"},
      {"cdboot", "0", "Загрузка с CD"},
  };
  const auto options = ui.find_all("widget#utility_widget.terminals_widget.utility_widget > option");
  // Equal sizes are required before the loop, which uses one index for both lists.
  ASSERT_EQ(options.size(), std::size(expected));
  for (size_t i = 0; i < options.size(); ++i) {
    EXPECT_EQ(utf8(options[i].attribute("id")), expected[i].id);
    EXPECT_EQ(utf8(options[i].attribute("utilityID")), expected[i].number);
    EXPECT_EQ(options[i].utf8_text(), expected[i].title);
  }
  // Comparing the whole list, not just looking for the id, also proves that no second option is
  // selected.
  EXPECT_EQ(ids("widget#utility_widget > option[selected]"), std::vector<std::string>{"hiddenterminal"});
  EXPECT_NE(ui.text("div#utility_fill").find(u"Список скрытых терминалов"), std::u16string::npos);
  EXPECT_EQ(ui.count("div#utility_fill > div.utility_header"), 1u);
}

TEST_F(uiPageTest, TheCaptionOfTheHostTerminalIsTextNotMarkup) {
  // Six bytes are exactly the characters of the text, without its terminating zero. The version
  // ends there because the rest of the field is still zero.
  std::memcpy(console().rdpTerminalVersion, "<i>7.1", 6);
  const std::uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  std::memcpy(console().rdpTerminalMac, mac, 6);
  loadMainDocument();
  buildMainPage();
  // Put in as markup, the "<i>" would become an element and vanish from the text. It has to show
  // as typed, and the caption must have no child elements.
  EXPECT_EQ(utf8(ui.text("b#ver_caption")), "Varnex v.<i>7.1 on 00.1A.2B.3C.4D.5E");
  EXPECT_EQ(ui.count("b#ver_caption > *"), 0u);

  // A version text that fills its whole field has no terminating zero of its own.
  std::memset(console().rdpTerminalVersion, '9', sizeof console().rdpTerminalVersion);
  // The address is left as it was and the page is rebuilt in the same document, so only the
  // version part of the caption may change.
  buildMainPage();
  // The field holds 16 characters. Reading has to stop at its size, since a search for a zero
  // would run on into whatever memory follows.
  EXPECT_EQ(utf8(ui.text("b#ver_caption")), "Varnex v." + std::string(16, '9') + " on 00.1A.2B.3C.4D.5E");
}

}  // namespace
