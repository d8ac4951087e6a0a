// The video pane on the headless engine with the real version plug-ins: what it shows and saves, Ctrl+S, the
// monitor-2 mode, saving as a template and the mode list asked from the simulated terminal.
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

constexpr char16_t kNameDialog[] = u"VXInputFileName";

// Each test draws the pane for a terminal and then changes the result elements on the page
// directly, as if the plug-in's controls had done it. The terminal's configuration stays untouched
// until a save reads the page.
class videoPaneTest : public screensTest {
 protected:
  // The shown tab is set before the pane is drawn, because isVideoPaneModified answers false while
  // another tab is shown.
  void selectVideo(const std::vector<const char*>& lines) {
    select(lines, v6);
    console().shownEditorTab = videoTab;
    showVideoPane();
  }
  // The option name picks the element: "bpp" writes the text of i#bpp_result.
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
  // With nothing changed the save returns false, which here means that there was nothing to write
  // and not that writing failed.
  EXPECT_FALSE(saveVideoSettings());
  pageShows("bpp", u"16");
  EXPECT_TRUE(isVideoPaneModified());
  EXPECT_TRUE(saveVideoSettings());
  const std::string text = fileText();
  EXPECT_NE(text.find("bpp=16"), std::string::npos);
  EXPECT_NE(text.find("video=1024x768"), std::string::npos);
  // The pane also knows options the user did not touch; these must not appear in the file just
  // because a neighbouring value was saved.
  EXPECT_EQ(text.find("display="), std::string::npos);
  EXPECT_EQ(text.find("M2_position"), std::string::npos);
  EXPECT_FALSE(isVideoPaneModified());
}

TEST_F(videoPaneTest, MonitorTwoModeFromThePage) {
  selectVideo({"M2_display=1280x1024", "M2_position=left", "first screen"});
  EXPECT_EQ(t->getConfig().secondMonitorMode(), 1);
  pageMode(u"2");
  EXPECT_TRUE(saveVideoSettings());
  // Mode 2 leaves one screen on the second monitor, and mode 0 below leaves none.
  EXPECT_EQ(t->getConfig().screens(true).count, 1u);
  ui.find("div#type_result").set_attribute("type", u"0");
  EXPECT_TRUE(saveVideoSettings());
  EXPECT_EQ(t->getConfig().screens(true).count, 0u);
  // Mode 0 has to remove the M2_ options from the configuration in memory as well as from the
  // file; a leftover in memory would come back with the next save.
  EXPECT_EQ(t->getConfig().options.find("M2_display"), nullptr);
  EXPECT_EQ(t->getConfig().options.find("M2_position"), nullptr);
  EXPECT_EQ(fileText().find("M2_"), std::string::npos);
}

// Ctrl+S in the video tab saves what the pane shows; a save of the configuration run while the pane holds an
// edit (the save question's Yes saves the configuration first) leaves the edit on screen for the video save.
TEST_F(videoPaneTest, CtrlSSavesTheVideoTabAndTheConfigurationSaveLeavesAnEditedPane) {
  // Without this handler on the main window the simulated Ctrl+S would not reach mainEventProc,
  // and the shortcut could not be tested.
  HTMLayoutWindowAttachEventHandler(mainWindow, mainEventProc, nullptr, HANDLE_KEY | HANDLE_BEHAVIOR_EVENT);
  selectVideo({"bpp=24", "first screen"});
  pageShows("bpp", u"8");
  ASSERT_TRUE(isVideoPaneModified());
  ASSERT_TRUE(ui.ctrl('s', "div#div_video_params"));
  EXPECT_NE(fileText().find("bpp=8"), std::string::npos) << fileText();
  EXPECT_EQ(utf8(ui.find("i#bpp_result").text()), "8");
  EXPECT_FALSE(isVideoPaneModified());

  pageShows("bpp", u"16");
  // Two separate edits are now pending: screensaver lives in the configuration, bpp just on the
  // page. One Yes has to bring both into the file, although the configuration is saved while the
  // pane still differs from it.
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
  // Each pass selects the terminal again with bpp=24, so the second one does not start from the 16
  // that the first finally saved.
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused at the question" : "the write fails");
    selectVideo({"bpp=24", "first screen"});
    pageShows("bpp", u"16");
    boxes.clear();
    if (refused) {
      // A file time of 1 does not match the real file, so the save takes the file for one changed
      // by somebody else and asks before overwriting it.
      t->getConfig().setFileTime(1);
      boxes.answer(vxwin::IDNO);
    } else {
      vxfs::failNext(vxfs::Op::rename, path("config.vxc"), EACCES);
    }
    EXPECT_FALSE(saveVideoSettings());
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(fileText().find("bpp=24"), std::string::npos);
    // The configuration goes back to 24 while the page keeps 16. That difference is what still
    // counts the pane as modified and lets the second save find something to write.
    EXPECT_EQ(utf8(t->getConfig().options.get("bpp", nullptr)), "24");
    EXPECT_EQ(utf8(ui.find("i#bpp_result").text()), "16");
    EXPECT_TRUE(isVideoPaneModified());

    boxes.clear();
    // The Yes is ready in case the repeated save asks about the outside change again.
    boxes.answer(vxwin::IDYES);
    EXPECT_TRUE(saveVideoSettings());
    EXPECT_NE(fileText().find("bpp=16"), std::string::npos);
    EXPECT_FALSE(isVideoPaneModified());
  }
}

TEST_F(videoPaneTest, PaneWithoutPlugInAndTabsThatNeverCountAsModified) {
  // This terminal is selected without a plug-in, so the pane has just a notice to show, and saving
  // it returns true because nothing stands in the way.
  select({"first screen"});
  showVideoPane();
  EXPECT_EQ(utf8(ui.find("div[name=panel-video]").text()), "Нет данных.");
  EXPECT_TRUE(saveVideoSettings());

  selectVideo({"first screen"});
  pageShows("bpp", u"16");
  // The edit stays on the page throughout; the shown tab and the panel's display style decide
  // whether it counts. Once both are back, the same edit counts again.
  console().shownEditorTab = noConfigTab;
  EXPECT_FALSE(isVideoPaneModified());
  console().shownEditorTab = videoTab;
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
  // The current terminal is put back before the added one is removed and deleted, or
  // currentTerminal would be left pointing at freed memory.
  currentTerminal = t;
  uiTerminals::remove(added);
  delete added;
}

// Mode 0 makes a template of three options and mode 1 one of five, the second monitor adding two.
// The failing case must leave no template behind in memory.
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
    // The dialog's answer is arranged before the call because saveVideoToTemplate opens the dialog
    // and needs the name before it can return.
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
      EXPECT_EQ(boxes.shown()[0].box.text, u"Невозможно сохранить файл " +
                                               vxfs::fromUtf8(vxfs::nativePath(fileio::folder(fileio::templates) +
                                                                               vxfs::fromUtf8(name) + u".vxc")) +
                                               u": нет прав на запись.\nИзменения не сохранены.");
    } else {
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->count(), c.options);
    }
  }
  // The terminal started without options and still has none: saving a template must not write the
  // pane's values into the terminal.
  EXPECT_EQ(t->getConfig().options.count(), 0u);
}

TEST_F(videoPaneTest, ModeListIsAskedFromTheSimulatedTerminal) {
  const std::string tool = vxtest::toolPath("vxsim_terminal");
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_terminal is not built in this build folder";
  selectVideo({"first screen"});
  // Every failing step returns its own number from 1 to 6, and 0 means that all passed, so the
  // comparison at the end tells which step broke.
  const int rc = vxtest::runInPrivateNetwork([&] {
    setTerminalReplyTimeoutForTests(600);
    // Each value is followed by a space, which is why the expected list below ends with one.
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
    // The request waits for the simulator's "ready" line; sent earlier, it could go out before
    // anybody listens and fail as the first one did.
    if (server.line() != "ready") return 2;
    boxes.clear();
    askTerminalVideoModes(ui.find("button#VS_AskTerminal"));
    if (!boxes.shown().empty()) return 3;
    if (modes() != "auto 1024x768 1280x1024 1920x1080 ") return 4;
    if (server.wait(60000) != 0) return 5;
    // Without a known address nothing is sent at all.
    t->ip = 0;
    askTerminalVideoModes(ui.find("button#VS_AskTerminal"));
    // The simulator has already ended, so a request sent now would go unanswered and bring up the
    // warning of the first step. No box therefore shows that nothing was sent.
    return boxes.shown().empty() ? 0 : 6;
  });
  if (rc == vxtest::noNamespace) GTEST_SKIP() << "needs root for a private network namespace";
  EXPECT_EQ(rc, 0);
}

}  // namespace
