// Saving and restoring a terminal's configuration on the headless engine: each failed write keeps its
// marks, and Ctrl+S saves what the shown tab holds.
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

// The writer does not carry the comments of config.vxc over: the save asks first; "Нет" writes nothing and keeps
// the marks, "Да" writes and says so in vxc.log. The "#" that closes a value ending in "\" is the writer's own.
TEST_F(editorTest, AConfigurationWithCommentsIsRewrittenOnlyOnceTheUserAgrees) {
  // The comment that ends in "\" runs on over the next line, which the reader does not take either.
  const std::u16string before = u"# kiosk of the hall \\\r\nlost=1\r\none=1 # since May\r\n";
  writeFile(path("config.vxc"), before);
  showPage();
  t->getConfig().options.set("two", u"2", nullptr);
  setConfigModified(true);
  boxes.clear();
  boxes.answer(vxwin::IDNO);
  EXPECT_FALSE(saveTerminalConfig());
  ASSERT_EQ(boxes.shown().size(), 1u);
  const std::u16string question = boxes.shown()[0].box.text;
  EXPECT_EQ(question.rfind(u"В файле config.vxc есть строки, которых нет на странице (комментарии):\n", 0), 0u)
      << utf8(question);
  EXPECT_NE(
      question.find(u"# kiosk of the hall \\\nlost=1\none=1 # since May\nПри сохранении они будут удалены. Сохранить?"),
      std::u16string::npos)
      << utf8(question);
  EXPECT_EQ(fileText(path("config.vxc")), utf8(before));
  EXPECT_TRUE(console().configModified);
  EXPECT_TRUE(saveLit("save_config"));
  EXPECT_EQ(utf8(t->getConfig().options.get("two", nullptr)), "2");

  boxes.clear();
  boxes.answer(vxwin::IDYES);
  EXPECT_TRUE(saveTerminalConfig());
  EXPECT_EQ(boxes.shown().size(), 1u);
  EXPECT_FALSE(console().configModified);
  std::string after = fileText(path("config.vxc"));
  EXPECT_NE(after.find("one=1"), std::string::npos);
  EXPECT_EQ(after.find("lost"), std::string::npos);
  EXPECT_NE(after.find("two=2"), std::string::npos);
  EXPECT_EQ(after.find('#'), std::string::npos);

  // A value ending in "\" as the writer closes it: nothing to ask.
  writeFile(path("config.vxc"), u"share=C:\\share\\#\r\n");
  showPage();
  boxes.clear();
  t->getConfig().options.set("three", u"3", nullptr);
  setConfigModified(true);
  EXPECT_TRUE(saveTerminalConfig());
  EXPECT_NE(fileText(path("config.vxc")).find("three=3"), std::string::npos);
  EXPECT_TRUE(boxes.shown().empty());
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

// A restore writes the baseline over the file, and the writer does not carry the file's comments over: they go
// only once the user agrees. "Нет" leaves the file byte for byte and shows what it holds, as a restore whose
// write failed does; the edit is gone either way.
TEST_F(editorTest, ARestoreRewritesAFileWithCommentsOnlyOnceTheUserAgrees) {
  const struct {
    const char* name;
    bool changedOutside;
    int answer;
    const char* shown;  // the option on screen afterwards
  } cases[] = {{"the console's own file, No", false, vxwin::IDNO, "one"},
               {"the console's own file, Yes", false, vxwin::IDYES, "one"},
               {"changed outside, No", true, vxwin::IDNO, "other"},
               {"changed outside, Yes", true, vxwin::IDYES, "one"}};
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
    const std::string before = install.readFile(vxfs::nativePath(path("config.vxc")));
    boxes.answer(c.answer);
    restoreTerminalConfig();

    const std::vector<vxwin::ShownMessageBox> asked = boxes.shown();
    ASSERT_EQ(asked.size(), c.changedOutside ? 2u : 1u);
    EXPECT_NE(asked.back().box.text.find(u"При сохранении они будут удалены. Сохранить?"), std::u16string::npos)
        << utf8(asked.back().box.text);
    const std::string after = install.readFile(vxfs::nativePath(path("config.vxc")));
    if (c.answer == vxwin::IDNO) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(fileText(path("config.vxc")).find('#'), std::string::npos);
      EXPECT_NE(fileText(path("config.vxc")).find("one=1"), std::string::npos);
    }
    EXPECT_NE(t->getConfig().options.find(c.shown), nullptr);
    EXPECT_NE(view().find(vxfs::fromUtf8(c.shown) + u"="), std::u16string::npos) << utf8(view());
    EXPECT_EQ(t->getConfig().options.find("two"), nullptr);
    EXPECT_FALSE(console().configModified);
  }
}

}  // namespace
