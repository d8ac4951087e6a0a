// The incompatible-version dialog in front of the option editor: nothing shown when everything fits, and its
// four ends (delete, another version, no version, abandon by button, Esc or close box), a dialog that cannot
// be shown, and the deletion in a whole configuration.
#include "tests/support/utf16Bytes.h"
#include "tests/vxc/editor/optionDialogFixture.h"
#include "vxc/editor/incompatibleVersionDlg.h"
#include "vxc/editor/optionsDialog.h"
#include "vxc/editor/templatesTab.h"
#include "vxc/editor/terminalOptionEditing.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/terminalSelection.h"
#include "vxc/model/GUIConfigFile.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/shell/mainPage.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Scripts windows from outside: a test hands inDialog a callback for a named window, then makes
// the call that opens it, and what the callback reads lands in captured locals that are asserted
// once the call returns. When a second window follows the first, its callback is registered before
// the step that brings it up. The first group of tests edits option lists directly under 7.1.15.
// The last fixture loads a terminal from disk and goes through the main page, so it shares
// currentTerminal, uiTerminals and console() with the code under test and has to undo them in
// order.
constexpr char16_t kIncompatibleDialog[] = u"RARodoveIncompatibleVersion";
constexpr char16_t kOptionsWindow[] = u"RARodoveOptions";

class incompatibleDialogTest : public vxctest::optionDialogFixture {};

// cancelButton, esc and closeBox must end alike, but they reach the dialog by different routes (a
// click, a key, WM_CLOSE), so each is tried separately.
enum class end { deleteParams, noVersion, otherVersion, cancelButton, esc, closeBox };

TEST_F(incompatibleDialogTest, EachEndDecidesWhetherAndHowTheEditorOpens) {
  struct endCase {
    const char* name;
    end how;
    bool editorOpens;
    bool compact;         // the editor shows the manual rows
    const char* numlock;  // afterwards, "" when deleted
  };
  // The same list gives three outcomes. Deleting removes numlock and opens the normal editor, a
  // version choice keeps numlock and opens the editor (with manual rows for "no version"), and
  // abandoning keeps numlock and opens nothing.
  const endCase cases[] = {
      {"delete", end::deleteParams, true, false, ""},
      {"no version", end::noVersion, true, true, "on"},
      {"a version that fits", end::otherVersion, true, false, "on"},
      {"abandon", end::cancelButton, false, false, "on"},
      {"Esc", end::esc, false, false, "on"},
      {"close box", end::closeBox, false, false, "on"},
  };
  for (const endCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new list for each case, since the deletion takes numlock out of it for good.
    optionList list;
    list.set("numlock", u"on", nullptr);  // 6.2.79 only
    list.set("timezone", u"Asia/Tokyo", nullptr);
    std::u16string text, title, button;
    bool editorOpened = false, compact = false, marks = false;
    inDialog(kIncompatibleDialog, [&](htmlayout::test::Driver& ui) {
      ASSERT_NE(ui.window(), nullptr);
      text = ui.text("table#contents");
      title = vxwin::getWindowText(ui.window());
      button = ui.text("button#deleteParams");
      // Registered before the switch below, because ending the dialog is what lets the editor open
      // inside the same call.
      if (c.editorOpens) {
        inDialog(kOptionsWindow, [&](htmlayout::test::Driver& editor) {
          editorOpened = editor.window() != nullptr;
          compact = optionsEditorState().compactLayout;
          // An enabled Apply button shows that the editor opened with a change already pending.
          marks = !editor.has_state("button#options_apply", STATE_DISABLED);
          // The close button gives the caller true even for an unchanged list, while Esc would
          // give false; the result check after the call relies on that.
          editor.click("button#options_cancel");
        });
      }
      switch (c.how) {
        case end::deleteParams: ui.click("button#deleteParams"); break;
        case end::noVersion: ui.choose("select#options_version", "option[value=noversion]"); break;
        case end::otherVersion: ui.choose("select#options_version", "option[value='6.2.79']"); break;
        case end::cancelButton: ui.click("button#cancelEditor"); break;
        case end::esc: ui.escape("body"); break;
        case end::closeBox: vxwin::sendMessage(ui.window(), vxwin::WM_CLOSE, 0, 0); break;
      }
    });
    boxes.clear();
    // Queued before the call because the save question appears while the call is still running. It
    // is raised in the delete case, where the list has changed.
    boxes.answer(vxwin::IDYES);
    // No configuration is passed, so the list alone is tested and the delete button has its short
    // label; with templates or connections refused too, the label names them as well.
    const bool result = optionsDialog_editOptions(list, nullptr, nullptr, optionsOfTemplate, v7, u"office", -1, -1,
                                                  false, false);
    EXPECT_EQ(editorOpened, c.editorOpens);
    EXPECT_EQ(compact, c.compact);
    // The title names the version that was asked for, 7.1.15, in all six cases, because it is read
    // before any end is taken.
    EXPECT_EQ(title, u"Невозможно установить версию Varnex 7.1.15");
    EXPECT_EQ(button, u"Удалить параметры");
    EXPECT_NE(text.find(u"Версия не может быть установлена."), std::u16string::npos);
    EXPECT_NE(text.find(u"Параметры, которых нет в версии Varnex 7.1.15:"), std::u16string::npos);
    EXPECT_NE(text.find(u"numlock"), std::u16string::npos);
    const option* numlock = list.find("numlock");
    EXPECT_EQ(numlock ? vxfs::toUtf8(numlock->value.c_str()) : std::string(), c.numlock);
    // Closing an editor whose list the deletion changed counts as a change; abandoning opens no editor at all.
    EXPECT_EQ(result, c.editorOpens);
    // Deleting is the one end that alters the list before the editor opens, so a pending change is
    // asserted for this case alone.
    if (c.how == end::deleteParams) {
      EXPECT_TRUE(marks);
    }
  }
}

TEST_F(incompatibleDialogTest, AListThatFitsShowsNothing) {
  optionList list;
  list.set("timezone", u"Asia/Tokyo", nullptr);
  // Starts as true so that the test fails if the editor never opens and the callback never runs.
  bool dialogSeen = true;
  inDialog(kOptionsWindow, [&](htmlayout::test::Driver& editor) {
    // Asked from inside the editor, at the moment when a dialog shown in front of it would matter.
    dialogSeen = isOpen(kIncompatibleDialog);
    editor.escape("body");
  });
  optionsDialog_editOptions(list, nullptr, nullptr, optionsOfTemplate, v7, u"office", -1, -1, false, false);
  EXPECT_FALSE(dialogSeen);
}

TEST_F(incompatibleDialogTest, ADialogThatCannotBeShownAbandonsTheEditing) {
  optionList list;
  // An option that 7.1.15 lacks forces the call to try the dialog.
  list.set("numlock", u"on", nullptr);
  // A main window that is gone: no dialog can be owned by it.
  vxapp::setMainWindow(reinterpret_cast<HWND>(uintptr_t{0x7E00}));
  boxes.answer(vxwin::IDRETRY);
  const bool result = optionsDialog_editOptions(list, nullptr, nullptr, optionsOfTemplate, v7, u"office", -1, -1, false,
                                                false);
  // Put back before the assertions: a failing ASSERT leaves the test at once and would otherwise
  // leave the false handle set.
  vxapp::setMainWindow(mainWindow);
  EXPECT_FALSE(result);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.caption, u"INTERNAL ERROR");
  EXPECT_NE(boxes.shown()[0].box.text.find(u"Function: incompatibleVersionDlg"), std::u16string::npos);
  EXPECT_FALSE(isOpen(kOptionsWindow));
  // Failing to show the dialog counts as abandoning, so the refused option must still be in the
  // list.
  EXPECT_NE(list.find("numlock"), nullptr);
}

TEST_F(incompatibleDialogTest, DeletingInAConfigurationDropsRefusedTemplatesAndConnectionsButKeepsEntries) {
  auto* refused = new GUITemplatesFile("TB");
  refused->set("numlock", u"on", nullptr);  // unknown to 7.1.15
  registerTemplate(refused);
  auto* fits = new GUITemplatesFile("TA");
  fits->set("timezone", u"UTC", nullptr);
  registerTemplate(fits);
  auto* cx = new GUIConnectionsFile("Cx");
  cx->set("protocol", u"xdmcp", nullptr);  // 6.2.79 only
  registerConnection(cx);

  GUIConfigFile config;
  // TB is listed twice so that the deletion has to drop both mentions: three names go in and TA
  // alone is left.
  for (const char* name : {"TB", "TA", "TB"}) config.addTemplateName(name);
  // Resolving comes after both templates are registered, since the names are looked up at this
  // point.
  config.resolveTemplates();
  config.options.set("bpp", u"8", nullptr);  // 7.1.15 has no 8-bit colour
  config.options.set("timezone", u"Asia/Tokyo", nullptr);
  auto* entry = new connectionEntry("Cx");
  entry->connection = cx;
  entry->options.set("server", u"ts.example", nullptr);
  // Empties the first screen, so the count of one checked at the end speaks of this entry alone.
  config.screensM1.item[0]->connections.deleteAll();
  config.screensM1.item[0]->connections.push(entry);

  // The editor works on this list beside the configuration it came from; the deletion has to reach
  // both, which is why bpp is looked up in each afterwards.
  optionList list(config.options);
  std::u16string text;
  inDialog(kIncompatibleDialog, [&](htmlayout::test::Driver& ui) {
    text = ui.text("table#contents");
    EXPECT_EQ(ui.text("button#deleteParams"), u"Удалить параметры и шаблоны\\соединения");
    inDialog(kOptionsWindow, [&](htmlayout::test::Driver& editor) { editor.click("button#options_cancel"); });
    ui.click("button#deleteParams");
  });
  boxes.answer(vxwin::IDYES);
  EXPECT_TRUE(optionsDialog_editOptions(list, &config, nullptr, optionsOfTerminal, v7, u"t", -1, -1, false, false));
  // 7.1.15 knows bpp but not the value 8, so it belongs under the heading for wrong values and is
  // shown with its value, unlike numlock in the first test, which is an unknown option.
  EXPECT_NE(text.find(u"Параметры с неверным значением:"), std::u16string::npos);
  EXPECT_NE(text.find(u"bpp=8"), std::u16string::npos);
  EXPECT_NE(text.find(u"В списке шаблонов указаны шаблоны с несовместимыми параметрами:"), std::u16string::npos);
  EXPECT_NE(text.find(u"Экран 1 Соединение Cx:"), std::u16string::npos);
  EXPECT_NE(text.find(u"В соединении Cx указаны несовместимые параметры."), std::u16string::npos);

  ASSERT_EQ(config.templateNames.count, 1u);
  EXPECT_STREQ(config.templateNames.item[0]->c_str(), "TA");
  EXPECT_EQ(config.options.find("bpp"), nullptr);
  EXPECT_NE(config.options.find("timezone"), nullptr);
  // The entry survives the loss of its connection file: its name is emptied and its pointer
  // cleared, while its own server option stays.
  ASSERT_EQ(config.screensM1.item[0]->connections.count, 1u);
  const connectionEntry* kept = config.screensM1.item[0]->connections.item[0];
  EXPECT_TRUE(kept->name.empty());
  EXPECT_EQ(kept->connection, nullptr);
  EXPECT_NE(kept->options.find("server"), nullptr);
  EXPECT_EQ(list.find("bpp"), nullptr);
}

// Every way the terminal's version changes while its options are edited leaves the version file, the main page's
// version select and the terminal's row saying the same version, whatever closes the editor afterwards.
class versionOnThePageTest : public vxctest::optionDialogFixture {
 protected:
  consoleState savedState;
  std::unique_ptr<::terminal> t;

  void SetUp() override {
    optionDialogFixture::SetUp();
    savedState = console();
    console() = consoleState{};
    // rowShows cuts the version out of the row's text, so the terminal list has to be showing it.
    uiListSettings.showVersion = true;
  }
  // currentTerminal and uiTerminals hold plain pointers to the terminal owned by t, so both are
  // cleared before t is destroyed.
  void TearDown() override {
    currentTerminal = nullptr;
    uiTerminals::reset();
    t.reset();
    console() = savedState;
    optionDialogFixture::TearDown();
  }
  // A terminal of version 6.2.79 with the configuration given, shown on the main page.
  void showTerminal(const std::u16string& config) {
    t = std::make_unique<::terminal>(nettest::macOf("00:1A:2B:00:00:01"), 0x0100000A, "alpha", u"");
    // The terminal is saved first, then its version and configuration files are written with known
    // contents and loaded back, so that the page starts from what is on disk.
    ASSERT_TRUE(t->save());
    std::u16string folder;
    ASSERT_TRUE(t->filePath(folder));
    install.writeFile(vxfs::nativePath(folder) + "/version", "6.2.79\n");
    install.writeFile(vxfs::nativePath(folder) + "/config.vxc", vxtest::utf16le(config, true));
    loadTerminal(t.get());
    ASSERT_EQ(t->getSpec(), v6);
    ASSERT_TRUE(uiTerminals::add(t.get()));
    loadMainDocument();
    buildMainPage();
    // The page is already built here; the configuration panes are filled last because they show
    // the current terminal.
    currentTerminal = t.get();
    baselineConfig.assign(t->getConfig());
    showTerminalConfigPanes();
  }
  std::string versionFile() const {
    std::u16string path;
    EXPECT_TRUE(t->filePath(path, "version"));
    std::string text;
    return vxfs::readFile(path, text) ? text.substr(0, text.find_first_of("\r\n")) : "<none>";
  }
  std::string selectShows() const {
    htmlayout::test::Driver page(mainWindow);
    return utf8(page.attribute("select#options_version option:checked", "value"));
  }
  std::string rowShows() const {
    htmlayout::test::Driver page(mainWindow);
    const std::string row = utf8(page.text("widget#terminals_widget > option[tlgID=\"00:1A:2B:00:00:01\"]"));
    const std::size_t v = row.find("v.");
    return v == std::string::npos ? "<none>" : row.substr(v + 2, 6);
  }
};

TEST_F(versionOnThePageTest, TheFileTheSelectAndTheRowAgreeAfterEveryWayTheEditorEnds) {
  enum class inDlg { none, noVersion, deleteParams, cancelButton, esc, closeBox };
  struct testCase {
    const char* name;
    const char16_t* config;
    inDlg dialog;         // how the dialog that 7.1.15 brings up ends, for a configuration it refuses
    bool editorEsc;       // the editor is still open afterwards and Esc closes it
    const char* version;  // on the page: "noversion" for none
    const char* file;
  };
  // A version counts from the moment it is picked: Esc in the editor afterwards drops option
  // changes but leaves 7.1.15 on the page and in the file. Abandoning the dialog keeps 6.2.79 and
  // closes the editor too.
  const testCase cases[] = {
      {"7.1.15 fits, Esc", u"timezone=UTC\r\n", inDlg::none, true, "7.1.15", "7.1.15"},
      {"the dialog: no version, Esc", u"numlock=on\r\n", inDlg::noVersion, true, "noversion", "<none>"},
      {"the dialog: delete, Esc", u"numlock=on\r\n", inDlg::deleteParams, true, "7.1.15", "7.1.15"},
      {"the dialog abandoned by its button", u"numlock=on\r\n", inDlg::cancelButton, false, "6.2.79", "6.2.79"},
      {"the dialog abandoned by Esc", u"numlock=on\r\n", inDlg::esc, false, "6.2.79", "6.2.79"},
      {"the dialog's close box", u"numlock=on\r\n", inDlg::closeBox, false, "6.2.79", "6.2.79"},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    showTerminal(c.config);
    ASSERT_EQ(selectShows(), "6.2.79");
    ASSERT_EQ(rowShows(), "6.2.79");
    inDialog(kOptionsWindow, [&](htmlayout::test::Driver& editor) {
      // This callback has to be in place before the version is chosen below, as that choice brings
      // the dialog up.
      if (c.dialog != inDlg::none) {
        inDialog(kIncompatibleDialog, [&](htmlayout::test::Driver& ui) {
          switch (c.dialog) {
            case inDlg::noVersion: ui.choose("select#options_version", "option[value=noversion]"); break;
            case inDlg::deleteParams: ui.click("button#deleteParams"); break;
            case inDlg::cancelButton: ui.click("button#cancelEditor"); break;
            case inDlg::esc: ui.escape("body"); break;
            case inDlg::closeBox: vxwin::sendMessage(ui.window(), vxwin::WM_CLOSE, 0, 0); break;
            case inDlg::none: break;
          }
        });
      }
      editor.choose("select#options_version", "option[value='7.1.15']");
      // After an abandoned dialog the editor is already gone, so there is no window left to send
      // Esc to.
      if (c.editorEsc) editor.escape("body");
    });
    boxes.clear();
    editTerminalConfigOption();
    EXPECT_FALSE(isOpen(kOptionsWindow));
    EXPECT_EQ(versionFile(), c.file);
    EXPECT_EQ(selectShows(), c.version);
    EXPECT_EQ(rowShows(), std::string(c.version) == "noversion" ? "<none>" : c.version);
    // The next showTerminal replaces t and destroys the old terminal, so the pointers to it go
    // first.
    currentTerminal = nullptr;
    uiTerminals::reset();
  }

  // The main page's own select: the row follows it too.
  showTerminal(u"timezone=UTC\r\n");
  htmlayout::test::Driver page(mainWindow);
  ASSERT_TRUE(page.choose("select#options_version", "option[value='7.1.15']"));
  // Choosing in the page only moves the select; the test calls the handler itself to have the
  // choice taken up.
  onVersionChanged();
  EXPECT_EQ(versionFile(), "7.1.15");
  EXPECT_EQ(selectShows(), "7.1.15");
  EXPECT_EQ(rowShows(), "7.1.15");
}

}  // namespace
