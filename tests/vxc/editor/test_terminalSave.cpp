// Saving and restoring a terminal's configuration on the headless engine: each failed write keeps its
// marks, and Ctrl+S saves what the shown tab holds.
#include "common/configFile.h"
#include "platform/win/files.h"
#include "tests/support/fakeSpec.h"
#include "tests/support/plantedLink.h"
#include "tests/vxc/editor/editorFixture.h"
#include "vxc/editor/editorTabs.h"
#include "vxc/editor/terminalSave.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using htmlayout::dom::element;
using vxctest::editorTest;

TEST_F(editorTest, ConfigurationSaveThatCannotWriteKeepsTheMarksAndTheFile) {
  writeFile(path("config.vxc"), u"one=1\r\n");
  showPage();
  t->getConfig().options.set("two", u"2", nullptr);
  setConfigModified(true);

  for (vxfs::Op failing : {vxfs::Op::open, vxfs::Op::rename}) {
    boxes.clear();
    vxfs::failNext(failing, path("config.vxc"), EACCES);
    EXPECT_FALSE(saveTerminalConfig());
    EXPECT_TRUE(console().configModified);
    EXPECT_TRUE(saveLit("save_config"));
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().box.text, rightsError(path("config.vxc")));
    EXPECT_EQ(fileText(path("config.vxc")), "one=1\r\n");
    // The edit stays in the configuration on screen for the next save.
    EXPECT_EQ(utf8(t->getConfig().options.get("two", nullptr)), "2");
  }

  boxes.clear();
  EXPECT_TRUE(saveTerminalConfig());
  EXPECT_FALSE(console().configModified);
  EXPECT_NE(fileText(path("config.vxc")).find("two=2"), std::string::npos);
}

// The comments of config.vxc stay where they stood, and the save asks nothing: a comment that ends in "\" runs on
// over the next line, which stays a comment, and the terminal reads the same pairs as before.
TEST_F(editorTest, AConfigurationWithCommentsKeepsThemWithoutAsking) {
  writeFile(path("config.vxc"), u"# kiosk of the hall \\\r\nlost=1\r\none=1 # since May\r\n");
  showPage();
  t->getConfig().options.set("two", u"2", nullptr);
  setConfigModified(true);
  boxes.clear();
  EXPECT_TRUE(saveTerminalConfig());
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_FALSE(console().configModified);
  const std::string after = fileText(path("config.vxc"));
  EXPECT_NE(after.find("# kiosk of the hall \\\r\nlost=1\r\none=1 # since May\r\ntwo=2\r\n"), std::string::npos)
      << after;
  configFile read;
  ASSERT_TRUE(read.load(path("config.vxc").c_str(), nullptr));
  EXPECT_EQ(read.options.find("lost"), nullptr) << after;
  EXPECT_EQ(utf8(read.options.get("one", nullptr)), "1");
  EXPECT_EQ(utf8(read.options.get("two", nullptr)), "2");
}

// Refused at the outside-change question, a file that cannot be opened, a write that fails: the monitor-2
// mark stays with the others, and the save question still asks for them.
TEST_F(editorTest, ASaveThatWritesNothingKeepsEveryConfigurationMarkMonitor2Included) {
  enum class refusal { answeredNo, cannotOpen, writeFails };
  for (refusal how : {refusal::answeredNo, refusal::cannotOpen, refusal::writeFails}) {
    SCOPED_TRACE(int(how));
    writeFile(path("config.vxc"), u"one=1\r\n");
    showPage();
    boxes.clear();
    setConfigModified(true);
    setScreensConfigModified(true);
    setM2ScreensConfigModified(true);
    if (how == refusal::answeredNo) {
      t->getConfig().setFileTime(1);
      boxes.answer(vxwin::IDNO);
    }
    if (how == refusal::cannotOpen) vxfs::failNext(vxfs::Op::open, path("config.vxc"), EACCES);
    if (how == refusal::writeFails) vxfs::failNext(vxfs::Op::rename, path("config.vxc"), EACCES);
    EXPECT_FALSE(saveTerminalConfig());
    EXPECT_TRUE(console().configModified);
    EXPECT_TRUE(console().screensModified);
    EXPECT_TRUE(console().m2ScreensModified);
    EXPECT_TRUE(saveLit("M2_save_screens_config"));
    EXPECT_EQ(fileText(path("config.vxc")), "one=1\r\n");

    boxes.clear();
    boxes.answer(vxwin::IDCANCEL);
    EXPECT_FALSE(askSaveTerminalChanges());
    EXPECT_EQ(boxes.shown().size(), 1u);
    setConfigModified(false);
    setScreensConfigModified(false);
    setM2ScreensConfigModified(false);
  }
}

// Ctrl+S saves the pane on screen: in the text tab the typed text through its own save, which keeps it; the
// configuration's save, run meanwhile, leaves the typed text and its mark alone.
TEST_F(editorTest, CtrlSInTheTextTabSavesTheTypedTextAndNoOtherSaveDropsIt) {
  writeFile(path("config.vxc"), u"one=1\r\n");
  showPage();
  ui.pump();  // the list's own selection of the page build, before the window's handler sees events
  HTMLayoutWindowAttachEventHandler(page, mainEventProc, nullptr, HANDLE_KEY | HANDLE_BEHAVIOR_EVENT);
  onConfigTabChanged(ui.find("div[panel=panel-text]"));
  ASSERT_TRUE(ui.type("plaintext#textConfig", u"kbd_layout=de\r\n"));
  ASSERT_TRUE(console().textConfigModified);
  const std::u16string typed = view();

  EXPECT_TRUE(saveTerminalConfig());
  EXPECT_EQ(view(), typed);
  EXPECT_TRUE(console().textConfigModified);
  EXPECT_TRUE(saveLit("save_textconfig"));

  ASSERT_TRUE(ui.ctrl('s', "plaintext#textConfig"));
  EXPECT_NE(fileText(path("config.vxc")).find("kbd_layout=de"), std::string::npos);
  EXPECT_EQ(utf8(t->getConfig().options.get("kbd_layout", nullptr)), "de");
  EXPECT_NE(view().find(u"kbd_layout=de"), std::u16string::npos);
  EXPECT_FALSE(console().textConfigModified);
  EXPECT_FALSE(saveLit("save_textconfig"));

  // In another tab Ctrl+S saves the configuration.
  onConfigTabChanged(ui.find("div[panel=panel-templates]"));
  t->getConfig().options.set("two", u"2", nullptr);
  setConfigModified(true);
  ASSERT_TRUE(ui.ctrl('s', "plaintext#textConfig"));
  EXPECT_FALSE(console().configModified);
  EXPECT_NE(fileText(path("config.vxc")).find("two=2"), std::string::npos);
  EXPECT_NE(fileText(path("config.vxc")).find("kbd_layout=de"), std::string::npos);
}

// Ctrl+S in the DHCP tab saves the DHCP pane, not the configuration; in the logs tab and in the pane of a
// terminal without configuration there is nothing to save, and no "config.vxc" appears behind the pane that
// offers to make one.
TEST_F(editorTest, CtrlSInTheDhcpLogsAndNoConfigurationTabsSavesWhatTheTabShowsAndNothingElse) {
  showPage();
  ui.pump();
  HTMLayoutWindowAttachEventHandler(page, mainEventProc, nullptr, HANDLE_KEY | HANDLE_BEHAVIOR_EVENT);
  ASSERT_EQ(t->configState(), 0);
  for (const char* panel : {"panel-noConfig", "panel-logs", "panel-dhcp"}) {
    SCOPED_TRACE(panel);
    onConfigTabChanged(ui.find(std::string("div[panel=") + panel + "]"));
    ASSERT_TRUE(ui.ctrl('s'));
    EXPECT_EQ(fileText(path("config.vxc")), "<missing>");
    EXPECT_EQ(t->configState(), 0);
  }

  refreshTerminalDhcpPane();
  ASSERT_TRUE(ui.type("input#terminal_comment", u"Склад"));
  ASSERT_TRUE(console().dhcpPaneModified);
  ASSERT_TRUE(ui.ctrl('s', "input#terminal_comment"));
  EXPECT_FALSE(console().dhcpPaneModified);
  EXPECT_FALSE(saveLit("terminals_dhcp_save"));
  EXPECT_EQ(std::u16string(t->getComment()), u"Склад");
  EXPECT_EQ(fileText(path("config.vxc")), "<missing>");
}

TEST_F(editorTest, RestoreWritesTheBaselineBackOnlyWhenTheOutsideChangeTestAllowsIt) {
  writeFile(path("config.vxc"), u"one=1\r\n");
  showPage();
  t->getConfig().options.set("two", u"2", nullptr);
  setConfigModified(true);
  restoreTerminalConfig();
  EXPECT_FALSE(console().configModified);
  EXPECT_EQ(t->getConfig().options.find("two"), nullptr);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_NE(fileText(path("config.vxc")).find("one=1"), std::string::npos);
  EXPECT_EQ(fileText(path("config.vxc")).find("two=2"), std::string::npos);

  // Another program wrote the file since: No keeps its text, Yes puts the baseline back.
  for (int answer : {vxwin::IDNO, vxwin::IDYES}) {
    writeFile(path("config.vxc"), u"other=3\r\n");
    t->getConfig().setFileTime(1);
    baselineConfig.setFileTime(1);
    boxes.answer(answer);
    restoreTerminalConfig();
    EXPECT_EQ(fileText(path("config.vxc")).find("other=3") != std::string::npos, answer == vxwin::IDNO);
    EXPECT_EQ(fileText(path("config.vxc")).find("one=1") != std::string::npos, answer == vxwin::IDYES);
  }
  EXPECT_EQ(boxes.shown().size(), 2u);
}

// A restore writes the baseline over the file with the comments the file holds, and asks nothing of them; the
// edit is gone. Over a file changed outside it asks first, and the comments kept are those of that file.
TEST_F(editorTest, ARestoreKeepsTheCommentsOfTheFileItWritesOver) {
  const struct {
    const char* name;
    bool changedOutside;
    const char* after;
  } cases[] = {{"the console's own file", false, "# kiosk of the hall\r\none=1\r\n"},
               {"changed outside", true, "# by hand\r\none=1\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path("config.vxc"), u"# kiosk of the hall\r\none=1\r\n");
    showPage();
    t->getConfig().options.set("two", u"2", nullptr);
    setConfigModified(true);
    boxes.clear();
    if (c.changedOutside) {
      writeFile(path("config.vxc"), u"# by hand\r\nother=3\r\n");
      t->getConfig().setFileTime(1);
      baselineConfig.setFileTime(1);
      boxes.answer(vxwin::IDYES);  // write over it all the same
    }
    restoreTerminalConfig();
    EXPECT_EQ(boxes.shown().size(), c.changedOutside ? 1u : 0u);
    EXPECT_NE(fileText(path("config.vxc")).find(c.after), std::string::npos) << fileText(path("config.vxc"));
    EXPECT_NE(t->getConfig().options.find("one"), nullptr);
    EXPECT_EQ(t->getConfig().options.find("two"), nullptr);
    EXPECT_FALSE(console().configModified);
  }
}

}  // namespace
