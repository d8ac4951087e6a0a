// The main page on the headless engine: the skin files and the document head, the terminals and tools
// bodies, the utility page switch, the password field and the shared skin's own rules (behaviors, context
// menus, the images it names).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/stroka.h"
#include "common/textEncoding.h"
#include "common/versionController.h"
#include "platform/htmlayout/input.h"
#include "tests/support/testDriver.h"
#include "platform/win/files.h"
#include "tests/vxc/mainPageFixture.h"
#include "vxc/page/consoleState.h"
#include "vxc/demo/demoInstall.h"
#include "vxc/model/terminal.h"
#include "vxc/page/skinFiles.h"
#include "vxc/page/pagePieces.h"
#include "vxc/shell/mainPage.h"
#include "vxc/utilities/utilityPages.h"
#include "vxc/model/ui_terminals.h"

namespace {

using nettest::macOf;

std::string utf8(const std::u16string& s) { return wideToUtf8(s); }

// Fixture for the page tests: the helpers write skin and version files into the temporary install,
// and the tests then read back the live document through ui after loadMainDocument and
// buildMainPage have run.
class uiPageTest : public vxctest::mainPageFixture {
 protected:
  uiPageTest() : mainPageFixture(0x7C00) {}

  // The returned path is joined to a file name directly by the callers, so it has to end in a
  // separator.
  std::string skin() const { return install.folder(3); }
  void writeSkin(const char* name, const std::string& bytes) const { install.writeFile(skin() + name, bytes); }
  static std::u16string tempInstallConsole(const std::string& native) { return vxtest::TempInstall::console(native); }
  // Lays out one version folder under root, which must end in a slash. The version file is always
  // written; pc adds the boot file and the package list, pi adds pi2/start.elf, and with both
  // flags false the folder holds the version file alone.
  void addVersion(const std::string& root, const char* name, bool pc, bool pi) const {
    const std::string folder = root + name + "/";
    install.writeFile(folder + "version", std::string(name) + "\n");
    if (pc) {
      install.writeFile(folder + "varnex.pxe", "pxe");
      install.writeFile(folder + "packages", "list");
    }
    if (pi) install.writeFile(folder + "pi2/start.elf", "elf");
  }
  // Counts the recorded places that begin with "ui:". Searching backwards from position 0 can
  // match at the very start alone, so a place with "ui:" further inside adds nothing.
  int uiReports() const {
    int n = 0;
    for (const auto& p : recorder.places()) n += p.rfind("ui:", 0) == 0;
    return n;
  }
  // Gathers the ids of the matching elements in the order find_all gives them. An element without
  // an id still takes a slot as an empty string, so positions and counts stay true.
  std::vector<std::string> ids(const std::string& selector) const {
    std::vector<std::string> out;
    for (const auto& e : ui.find_all(selector)) out.push_back(utf8(e.attribute("id")));
    return out;
  }
  std::string styleText() const { return ui.find("style").utf8_text(); }
  // As the list's selection handler does: a reference taken for the call, which hands it over.
  void pick(const std::string& selector) const {
    // A selector that matches nothing leaves a null handle, which is passed on without taking a
    // reference. Otherwise the added reference belongs to onUtilitySelected, and pick must not
    // release it.
    HELEMENT option = ui.find(selector);
    if (option) HTMLayout_UseElement(option);
    onUtilitySelected(option);
  }
};

// ---- skin files ----

TEST_F(uiPageTest, SkinPathIsTheFolderFollowedDirectlyByTheName) {
  EXPECT_EQ(skinFilePath(u"main-tabs.css"), fileio::folder(fileio::skin) + u"main-tabs.css");
  // A separator inside the name is kept as it is; nothing is normalised or stripped.
  EXPECT_EQ(skinFilePath(u"x\\y.png"), fileio::folder(fileio::skin) + u"x\\y.png");
  // The closing backslash is what lets the folder and the name be joined without a separator
  // between them.
  EXPECT_EQ(fileio::folder(fileio::skin).str().back(), u'\\');
}

TEST_F(uiPageTest, SkinFilesAreReadWholeAsBytes) {
  struct readCase {
    const char* name;
    std::string bytes;
  };
  // The explicit length is needed because of the zero in the middle: without it the string would
  // stop after 11 bytes. The 16 bytes are the 15 written out plus the literal's own terminating
  // zero.
  std::string binary("\xEF\xBB\xBF/* \xD0\xA8 */\0\r\n\xFF", 16);
  // The sizes cover nothing at all, a short text, exactly 4096 bytes, and 8209 bytes, which is two
  // runs of 4096 with 17 left over, so a read done in blocks must handle a full last block and a
  // partial one.
  const readCase cases[] = {
      {"empty.css", ""},
      {"small.css", "a { color: red; }\n"},
      {"block.css", std::string(4096, 'b')},
      {"blocks.css", std::string(4096 * 2 + 17, 'c')},
      {"binary.css", binary},
  };
  for (const readCase& c : cases) writeSkin(c.name, c.bytes);
  for (const readCase& c : cases) {
    EXPECT_EQ(readSkinFile(vxfs::fromUtf8(c.name).c_str()), c.bytes) << c.name;
  }
  EXPECT_EQ(readSkinFile(u"missing.css"), "");
  // This count also covers the missing file above: an absent skin file reads as empty without a
  // report.
  EXPECT_EQ(uiReports(), 0);
}

TEST_F(uiPageTest, SkinFileThatCannotBeReadGivesNothingRatherThanPartOfIt) {
  // A folder that bears a style sheet's name exists on disk but has no bytes to read, so the
  // result must be empty as for a missing file.
  install.makeFolder(skin() + "folder.css/");
  EXPECT_EQ(readSkinFile(u"folder.css"), "");
  writeSkin("locked.css", "a{}");
  // The failure is armed after the file has been written, so it is the read that meets it. The
  // file does have content, which shows that the empty result comes from the refused open.
  vxfs::failNext(vxfs::Op::open, vxfs::consolePath(skin() + "locked.css"), EACCES);
  EXPECT_EQ(readSkinFile(u"locked.css"), "");
}

// ---- the main document ----

TEST_F(uiPageTest, MainDocumentHoldsTheFontFacesAndTheStyleSheetsInTheirOrder) {
  // The three sheets are written out of order and the rest are left missing. The numbers in their
  // text give the expected order, so the result cannot come from the order of creation.
  writeSkin("terminals_list_new.css", "/*13*/");
  writeSkin("common-body.css", "/*1*/");
  writeSkin("std-menu.css", "/*9*/");
  loadMainDocument();

  const std::string style = styleText();
  const std::string fonts =
      "@font-face\t\n { \nfont-family:\"Source Code Pro 4 Varnex\"; \nsrc: url(SourceCodePro-Regular.ttf); \n } \n"
      "@font-face\t\n { \nfont-family:\"Source Code Pro Bold 4 Varnex\"; \nsrc: url(SourceCodePro-Bold.ttf); \n } \n"
      "@font-face\t\n { \nfont-family:\"fontello\"; \nsrc: url(fontello.ttf); \n } \n";
  // The match is one unbroken run: the first sheet follows the last font face directly, and the
  // missing sheets leave no gap or placeholder between 1, 9 and 13.
  EXPECT_NE(style.find(fonts + "/*1*//*9*//*13*/"), std::string::npos) << style;
  EXPECT_TRUE(ui.exists("head > menu"));
  // Loading fills the head and leaves the body empty; buildMainPage is what puts elements there.
  EXPECT_EQ(ui.count("body > *"), 0u);
}

// No sheet is written here, so each one reads as empty. The font faces do not depend on files and
// must still appear, and the page must still build.
TEST_F(uiPageTest, EmptySkinFolderStillGivesAWorkingDocument) {
  loadMainDocument();
  EXPECT_NE(styleText().find("fontello.ttf"), std::string::npos);
  buildMainPage();
  EXPECT_TRUE(ui.exists("body div.main_frame"));
  EXPECT_TRUE(ui.exists("widget#terminals_widget"));
}

TEST_F(uiPageTest, EditMenusSitInTheHeadAndOutliveBodyRebuilds) {
  loadMainDocument();
  buildMainPage();
  // The second build uses the other mode, so the body is replaced with different content while the
  // head must keep its menus.
  console().consoleMode = toolsMode;
  buildMainPage();

  ASSERT_TRUE(ui.exists("head > menu > menu#input-edit.input-edit"));
  ASSERT_TRUE(ui.exists("head > menu > menu.text-edit"));
  EXPECT_EQ(ui.count("body menu.input-edit"), 0u);

  struct item {
    const char* command;
    const char* image;
    const char* label;
    const char* keys;
  };
  // One table serves both menus, since they differ just in the command prefix and the class of the
  // key text. A null image means the item must have no style attribute at all, not an empty one.
  const item items[] = {
      {"undo", "edit-undo.png", "Отменить", "Ctrl+Z"},   {"cut", "edit-cut.png", "Вырезать", "Ctrl+X"},
      {"copy", "edit-copy.png", "Копировать", "Ctrl+C"}, {"paste", "edit-paste.png", "Вставить", "Ctrl+V"},
      {"selectall", nullptr, "Выделить все", "Ctrl+A"},
  };
  const struct {
    const char* menu;
    const char* prefix;
    const char* keyClass;
  } menus[] = {{"menu#input-edit", "behavior:edit:", "waccesskey"}, {"menu.text-edit", "richtext:", "accesskey"}};
  for (const auto& m : menus) {
    const auto lis = ui.find_all(std::string(m.menu) + " > li");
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
      // The item's text is the label with the key text straight after it, for example
      // "ОтменитьCtrl+Z", because the key span is a child of the item.
      EXPECT_EQ(lis[i].utf8_text(), std::string(items[i].label) + items[i].keys);
    }
    // One rule after the first item and one after the fourth.
    const auto menu = ui.find(m.menu);
    // Each child adds the first letter of its tag, l for li and h for hr. The expected "lhlllhl"
    // reads as undo, rule, cut, copy, paste, rule, select all.
    std::string kinds;
    for (unsigned i = 0; i < menu.children_count(); ++i) kinds += menu.child(i).get_element_type()[0];
    EXPECT_EQ(kinds, "lhlllhl") << m.menu;
  }
}

TEST_F(uiPageTest, ModeButtonsMarkTheCurrentMode) {
  // No mode is set before this call, so the currentmode class here depends on the fixture starting
  // in terminals mode. The name passed in becomes the button's id, the image's file name and the
  // start of its titleid.
  EXPECT_EQ(buildModeButton(terminalsMode, u"terminals"),
            u"<div><BUTTON class=currentmode id=\"terminals\"><img src=\"terminals.png\" "
            u"titleid=\"terminals-details\"></BUTTON></div>\n");
  struct modeCase {
    int consoleMode;
    const char* terminals;
    const char* tools;
  };
  // Mode 0 is the terminals mode and 1 the tools mode. In both rows exactly one button is marked
  // as current, and the other falls back to the plain class.
  for (const modeCase c : {modeCase{0, "currentmode", "mainbutton"}, modeCase{1, "mainbutton", "currentmode"}}) {
    console().consoleMode = static_cast<consoleModeNumber>(c.consoleMode);
    loadMainDocument();
    buildMainPage();
    EXPECT_EQ(utf8(ui.attribute("button#terminals", "class")), c.terminals);
    EXPECT_EQ(utf8(ui.attribute("button#tools", "class")), c.tools);
  }
}

// ---- the main page ----

TEST_F(uiPageTest, BootMediaButtonsFollowTheInstalledVersionKinds) {
  struct kindCase {
    bool pc, pi;
    std::vector<std::string> buttons;
  };
  // The two mode buttons are there in every case, and a boot button is added for each kind of
  // version found. With both kinds installed, USB comes before pi.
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
    if (c.pc || c.pi) addVersion(root, "6.2.79", c.pc, c.pi);
    // The version list is shared between the cases, so it is emptied before each scan; otherwise a
    // kind found in an earlier case could still show its button.
    installedVersions.reset();
    installedVersions.scan(tempInstallConsole(root).c_str());
    buildMainPage();
    // The path asks for a button two divs below the table. The column settings button sits one div
    // below it, so it stays out of this list and is checked on its own next.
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
  // The value 4 selects panel-text, which stands sixth in the strip, so the stored number is not a
  // position among the tabs.
  console().shownEditorTab = 4;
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
  // The last item has no id and shows up as an empty string. The child steps in the selector keep
  // submenu items out of this list; they are checked separately below.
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
  EXPECT_EQ(tabs, (std::vector<std::string>{"panel-noConfig", "panel-templates", "panel-video", "panel-workplace1",
                                            "panel-workplace2", "panel-text", "panel-dhcp", "panel-logs"}));
  // The panels put video before templates while the strip has them the other way round, so a tab
  // must be matched to its panel by name and not by index.
  EXPECT_EQ(panels, (std::vector<std::string>{"panel-noConfig", "panel-video", "panel-templates", "panel-workplace1",
                                              "panel-workplace2", "panel-text", "panel-dhcp", "panel-logs"}));
  // Two selected elements in all: one tab and its panel. A leftover selection on another pair
  // would raise the count.
  EXPECT_EQ(ui.count("div#main_tabs div[selected]"), 2u);
  EXPECT_TRUE(ui.has_attribute("div.strip > div[panel=panel-text]", "selected"));
  EXPECT_TRUE(ui.has_attribute("div#main_tabs > div[name=panel-text]", "selected"));
  // The second workplace tab is present in the strip but starts hidden.
  EXPECT_EQ(utf8(ui.attribute("div.strip > div[panel=panel-workplace2]", "style")), "display:none");
  EXPECT_TRUE(ui.exists("div#main_tabs + div.version.div_h"));
}

TEST_F(uiPageTest, EveryRebuildStartsOnTheFirstListedTerminal) {
  loadMainDocument();
  // Reports made while loading are dropped, so the count below belongs to the build alone.
  recorder.clear();
  buildMainPage();
  EXPECT_EQ(currentTerminal, nullptr);
  // With no terminal to select, the build leaves the current one null and makes at least one
  // report. Once terminals exist, the same build must report nothing.
  EXPECT_GE(uiReports(), 1);

  ::terminal* first = addTerminal("00:1A:2B:00:00:01", "alpha");
  addTerminal("00:1A:2B:00:00:02", "beta");
  recorder.clear();
  buildMainPage();
  // The current terminal was null before this build, so it is the rebuild that picks the first one
  // added.
  EXPECT_EQ(currentTerminal, first);
  EXPECT_EQ(uiReports(), 0);
  EXPECT_EQ(uiTerminals::visible().count(), 2);
}

TEST_F(uiPageTest, ToolsModeListsTheUtilitiesAndShowsTheCurrentOne) {
  console().consoleMode = toolsMode;
  console().currentUtility = hiddenTerminalsUtility;
  loadMainDocument();
  buildMainPage();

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
  // The order of this table is the order on screen. The numbers have a gap at 14, and cdboot,
  // number 0, comes last, so neither the row nor the count can stand in for a utility's number.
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
  // A wrong count stops the test here, because the loop below indexes both lists together.
  ASSERT_EQ(options.size(), std::size(expected));
  for (size_t i = 0; i < options.size(); ++i) {
    EXPECT_EQ(utf8(options[i].attribute("id")), expected[i].id);
    EXPECT_EQ(utf8(options[i].attribute("utilityID")), expected[i].number);
    EXPECT_EQ(options[i].utf8_text(), expected[i].title);
  }
  EXPECT_EQ(ids("widget#utility_widget > option[selected]"), std::vector<std::string>{"hiddenterminal"});
  EXPECT_NE(ui.text("div#utility_fill").find(u"Список скрытых терминалов"), std::u16string::npos);
  EXPECT_EQ(ui.count("div#utility_fill > div.utility_header"), 1u);
}

TEST_F(uiPageTest, PickingAUtilityShowsItsPageOnlyWhenItChanges) {
  console().consoleMode = toolsMode;
  loadMainDocument();
  buildMainPage();

  // Taken once the page is built, so that the references added by each pick must all have been
  // given back by the end of the test.
  const size_t refs = htmlayout::debug_total_refs();
  // The shown page is not rebuilt when its own option is picked again.
  ui.find("div#utility_fill").set_text(u"marker");
  // Relies on vxrc being the utility shown at the start. The marker would be overwritten if the
  // page were built again.
  pick("option#vxrc");
  EXPECT_EQ(ui.text("div#utility_fill"), u"marker");

  pick("option#cdboot");
  EXPECT_EQ(console().currentUtility, 0);
  EXPECT_NE(ui.text("div#utility_fill").find(u"Генератор образов компакт-дисков Varnex"), std::u16string::npos);

  // An element without a number changes nothing.
  ui.find("div#utility_fill").set_text(u"marker");
  // The caption exists but has no utilityID, while the next selector matches nothing and passes a
  // null handle. Both must leave the page and the current number as they were.
  pick("b#ver_caption");
  pick("b#nothing");
  EXPECT_EQ(console().currentUtility, 0);
  EXPECT_EQ(ui.text("div#utility_fill"), u"marker");
  EXPECT_EQ(htmlayout::debug_total_refs(), refs);
}

TEST_F(uiPageTest, UtilityNumbersWithoutAPageShowError) {
  console().consoleMode = toolsMode;
  loadMainDocument();
  // These are the gap in the list, the number just past the highest one, 17, and a negative one.
  // None of them has an option, so none is marked as selected.
  for (int number : {14, 18, -1}) {
    console().currentUtility = static_cast<utilityNumber>(number);
    EXPECT_EQ(buildUtilityPageHtml(), u"ERROR") << number;
    buildMainPage();
    EXPECT_EQ(ui.text("div#utility_fill"), u"ERROR") << number;
    EXPECT_EQ(ui.count("widget#utility_widget > option[selected]"), 0u);
  }
}

TEST_F(uiPageTest, TheCaptionOfTheHostTerminalIsTextNotMarkup) {
  // Copies the six characters without the literal's terminating zero, so the end of the text
  // depends on the bytes after it in the field already being zero.
  std::memcpy(console().rdpTerminalVersion, "<i>7.1", 6);
  const std::uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  std::memcpy(console().rdpTerminalMac, mac, 6);
  loadMainDocument();
  buildMainPage();
  EXPECT_EQ(utf8(ui.text("b#ver_caption")), "Varnex v.<i>7.1 on 00.1A.2B.3C.4D.5E");
  // No child elements means that the <i> in the version was escaped and not parsed as a tag.
  EXPECT_EQ(ui.count("b#ver_caption > *"), 0u);

  // A version text that fills its whole field has no terminating zero of its own.
  std::memset(console().rdpTerminalVersion, '9', sizeof console().rdpTerminalVersion);
  buildMainPage();
  EXPECT_EQ(utf8(ui.text("b#ver_caption")), "Varnex v." + std::string(16, '9') + " on 00.1A.2B.3C.4D.5E");
}

// ---- small shared pieces ----

TEST_F(uiPageTest, PasswordInputIsBuiltPieceByPiece) {
  // The whole markup is compared, spacing included. Start index 1 goes to the field and 2 to the
  // enter button, while the view button gets -1 and so is skipped by the Tab key. The last
  // argument sets the visible size; the maximum length stays 16.
  EXPECT_EQ(html_passwordInput(u"", u"pass", u"1", u"pass_view", u"pass", u"pass_enter", u"Пароль", u"20"),
            u"<div style=\"flow:vertical;\"><div .div_h style=\"width:min-intrinsic;\"><div .div_h "
            u"style=\"width:min-intrinsic;background-color:white;height:1em; border:1px solid  #8380A0;\">"
            u"<input style=\"border:1px solid white\" novalue=\"Пароль\" maxLength=16 size=20 id=\"pass\"  "
            u"tabindex=1 type=\"password\" filter=' ~~' value=''></input><button id=\"pass_view\" input=\"pass\" "
            u"tabindex=-1 class=\"command viewbutton\" style=\"background-color:white;height:1em\"></button></div>"
            u"<button id=\"pass_enter\" tabindex=2 class=\"command enterbutton\"></button></div></div>");
  // An empty id for the enter button leaves that button out. A visible size of 8 does not shorten
  // the maximum length.
  const std::u16string noEnter = html_passwordInput(u"x", u"a", u"3", u"v", u"a", u"", u"", u"8");
  EXPECT_EQ(noEnter.find(u"enterbutton"), std::u16string::npos);
  EXPECT_NE(noEnter.find(u"maxLength=16 size=8"), std::u16string::npos);
}

TEST_F(uiPageTest, PasswordInputKeepsQuotesInTheValueAsText) {
  // The value holds both kinds of quote and a tag, so it could end the attribute early or add an
  // element if it were inserted unescaped.
  const std::u16string value = u"it's \"<b>\"";
  const std::string html = "<html><body>" +
                           utf8(html_passwordInput(value, u"pw", u"1", u"pw_view", u"pw", u"", u"a\"b", u"16")) +
                           "</body></html>";
  ASSERT_TRUE(
      HTMLayoutLoadHtml(page, reinterpret_cast<const uint8_t*>(html.data()), static_cast<unsigned>(html.size())));
  // The value is read back after parsing, so escaping must be undone exactly: neither a lost
  // character nor a visible entity would compare equal.
  EXPECT_EQ(ui.find("input#pw").get_value(), value);
  EXPECT_EQ(ui.attribute("input#pw", "novalue"), u"a\"b");
  EXPECT_EQ(ui.count("b"), 0u);
  EXPECT_TRUE(ui.exists("button#pw_view"));
}

TEST(uiText, UnsignedDecimalHasNoSignPaddingOrSeparators) {
  const struct {
    std::uint32_t value;
    const char16_t* text;
  } cases[] = {{0, u"0"}, {7, u"7"}, {10, u"10"}, {1000000, u"1000000"}, {4294967295u, u"4294967295"}};
  for (const auto& c : cases) {
    // Eleven units hold the longest case, the ten digits of 4294967295, and the terminating zero.
    char16_t out[11];
    // The filler makes a missing terminator visible: the string built below would then run on into
    // the # characters.
    std::fill(std::begin(out), std::end(out), u'#');
    uintToWideDecimal(out, c.value);
    EXPECT_EQ(std::u16string(out), c.text);
  }
}

TEST(uiText, WideStrokaTakesANarrowOneByteByByte) {
  // Starts with a longer text, so the assignment has to replace both the length and the content.
  stroka<char16_t> wide(u"previous text");
  const stroka<char> narrow("A\xE9z");
  wide = narrow;
  ASSERT_EQ(wide.length, 3u);
  EXPECT_EQ(wide.text[0], u'A');
  // As a signed char the byte E9 is -23, and widening it keeps the sign, which gives 0xFFE9. The
  // byte is not decoded through a code page, so text beyond ASCII does not become the matching
  // letter.
  EXPECT_EQ(wide.text[1], static_cast<char16_t>(0xFFE9));
  EXPECT_EQ(wide.text[2], u'z');
  EXPECT_EQ(wide.text[3], 0);
  wide = stroka<char>();
  EXPECT_TRUE(wide.empty());
  // The pointer itself is compared: an emptied string points at the shared empty literal, so its
  // text can still be read and is not null.
  EXPECT_EQ(wide.text, stroka<char16_t>::emptyLiteral());
}

// ---- the project's skin ----

TEST_F(uiPageTest, ShippedSkinGivesTheTabsAndTheListTheirBehaviors) {
  // The skin has to be in place before the document is loaded, since that is when the sheets are
  // read into it.
  installBuiltSkin();
  loadMainDocument();
  buildMainPage();

  ASSERT_TRUE(ui.click("div.strip > div[panel=panel-dhcp]"));
  EXPECT_TRUE(ui.has_attribute("div#main_tabs > div[name=panel-dhcp]", "selected"));
  // Picking a tab must also clear the panel shown before, so that two panels are not shown
  // together.
  EXPECT_FALSE(ui.has_attribute("div#main_tabs > div[name=panel-templates]", "selected"));
  EXPECT_TRUE(ui.has_state("div.strip > div[panel=panel-dhcp]", STATE_CURRENT));

  ASSERT_TRUE(ui.context_click("widget#terminals_widget"));
  EXPECT_TRUE(ui.has_state("menu#list_context", STATE_POPUP));
  ASSERT_TRUE(ui.escape());
  EXPECT_FALSE(ui.has_state("menu#list_context", STATE_POPUP));
}

TEST_F(uiPageTest, TheListSettingsMenuOpensOnItsButtonAndEscapeClosesIt) {
  // No skin is installed here, so this menu must open and close without the shipped sheets, unlike
  // the tabs and the list in the test above.
  loadMainDocument();
  buildMainPage();
  ASSERT_TRUE(ui.click("button#menu_terminals"));
  EXPECT_TRUE(ui.has_state("menu.checkmenu", STATE_POPUP));
  EXPECT_TRUE(ui.exists("menu.checkmenu button#showMAC"));
  ASSERT_TRUE(ui.escape());
  EXPECT_FALSE(ui.has_state("menu.checkmenu", STATE_POPUP));
}

TEST_F(uiPageTest, ShippedSkinHasEveryImageItAndThePagesName) {
  const std::string folder = builtSkinFolder();
  ASSERT_FALSE(folder.empty());
  std::set<std::string> names;
  std::vector<vxfs::DirEntry> entries;
  ASSERT_TRUE(vxfs::list(vxfs::consolePath(folder), u"*", entries));
  for (const auto& e : entries) names.insert(vxfs::toUtf8(e.name));

  // Listed by hand are the sheets and images expected whether or not a sheet names them. Images
  // named in the sheets are added below, and the set merges repeats.
  std::set<std::string> wanted = {
      "common-body.css",
      "command-button.css",
      "main-button.css",
      "main-select.css",
      "main-tabs.css",
      "video.css",
      "main-logging.css",
      "utility-main.css",
      "std-menu.css",
      "config-main.css",
      "config-templates.css",
      "config-connections.css",
      "terminals_list_new.css",
      "terminals.png",
      "tools.png",
      "BOOT_USB.png",
      "BOOT_pi.png",
      "edit-undo.png",
      "edit-cut.png",
      "edit-copy.png",
      "edit-paste.png",
      "terminal_for_list.png",
      "x86.png",
      "uefi.png",
      "pi.png",
      "pi_64.png",
      "windows.png",
      "cdrom.png",
      "usb.png",
      "group.png",
      "config.png",
      "config_broken.png",
      "config_none.png",
      "template.png",
      "connections.png",
  };
  // Captures the name inside url(), with or without quotes: url("pi.png") and url(pi.png) both
  // give pi.png.
  const std::regex url(R"(url\(\s*['"]?([^'")]+)['"]?\s*\))");
  for (const auto& name : names) {
    // The length is tested first because size() - 4 would wrap round for a shorter name, and
    // compare would then throw.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".css") != 0) continue;
    std::string css;
    ASSERT_TRUE(vxfs::readFile(vxfs::consolePath(folder + name), css));
    for (std::sregex_iterator it(css.begin(), css.end(), url), end; it != end; ++it) wanted.insert((*it)[1]);
  }
  // A missing file does not stop the loop, so one run names them all. The comparison is
  // case-sensitive, even where the file system is not.
  for (const auto& name : wanted) EXPECT_TRUE(names.count(name)) << name;
}

}  // namespace
