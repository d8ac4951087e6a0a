// The editor's panels per configuration state, the tab change and a new configuration, on the headless engine.
#include "platform/win/files.h"
#include "tests/support/fakeSpec.h"
#include "tests/support/plantedLink.h"
#include "tests/vxc/editor/editorFixture.h"
#include "vxc/editor/editorTabs.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using htmlayout::dom::element;
using vxctest::editorTest;

// With no "config.vxc" written beforehand, the page opens on panel-noConfig. A failed creation
// must leave both the panels and configState() at 0, so that the same call can simply be repeated.
TEST_F(editorTest, CreatingAConfigurationThatCannotBeWrittenStaysWithoutConfiguration) {
  showPage();
  EXPECT_EQ(display("panel-noConfig"), "display:block");
  EXPECT_EQ(utf8(ui.text("code#mac1")), "00:1A:2B:00:00:01");
  EXPECT_EQ(utf8(ui.text("code#mac2")), "00:1A:2B:00:00:01");

  // Only the next open of this path fails, so the second createTerminalConfig() below succeeds
  // without any reset.
  vxfs::failNext(vxfs::Op::open, path("config.vxc"), EACCES);
  createTerminalConfig();
  // A fatal check, because the next line indexes the first box.
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, rightsError(path("config.vxc"), u"Конфигурация не создана."));
  EXPECT_EQ(display("panel-noConfig"), "display:block");
  EXPECT_EQ(display("panel-templates"), "display:none");
  EXPECT_EQ(t->configState(), 0);

  createTerminalConfig();
  EXPECT_EQ(t->configState(), 1);
  EXPECT_EQ(display("panel-noConfig"), "display:none");
  EXPECT_EQ(display("panel-templates"), "display:block");
  EXPECT_EQ(display("panel-text"), "display:block");
}

TEST_F(editorTest, PanelsFollowTheConfigurationStateAndTheTabChangeAsksForUnsavedText) {
  // The file must exist before showPage(), otherwise the page would open on panel-noConfig instead
  // of panel-video.
  writeFile(path("config.vxc"), u"one=1\r\n");
  showPage();
  EXPECT_EQ(display("panel-video"), "display:block");
  showConfigPanels(1, false);
  EXPECT_EQ(display("panel-video"), "display:none");
  showConfigPanels(0, true);
  EXPECT_EQ(display("panel-noConfig"), "display:block");
  EXPECT_EQ(display("panel-text"), "display:none");
  showConfigPanels(2, true);
  EXPECT_EQ(display("panel-text"), "display:block");
  EXPECT_EQ(display("panel-noConfig"), "display:none");
  // A held configuration (a shared file it names is missing) shows only its text.
  showConfigPanels(3, true);
  EXPECT_EQ(display("panel-text"), "display:block");
  EXPECT_EQ(display("panel-templates"), "display:none");
  // Cleared so that the single record counted below can come only from the call with state 4,
  // which still shows the text panel.
  recorder.clear();
  showConfigPanels(4, true);
  EXPECT_EQ(display("panel-text"), "display:block");
  EXPECT_EQ(recorder.places().size(), 1u);

  // The panel attribute decides the tab index: panel-workplace2 gives 3 and sets editingMonitor2,
  // panel-text gives 4 and clears it.
  onConfigTabChanged(ui.find("div[panel=panel-workplace2]"));
  EXPECT_EQ(console().shownEditorTab, 3);
  EXPECT_TRUE(console().editingMonitor2);
  onConfigTabChanged(ui.find("div[panel=panel-text]"));
  EXPECT_EQ(console().shownEditorTab, 4);
  EXPECT_FALSE(console().editingMonitor2);

  setTextConfigModified(true);
  // Tab 4 is already shown, so choosing it again leaves nothing unsaved behind and asks nothing.
  onConfigTabChanged(ui.find("div[panel=panel-text]"));
  EXPECT_TRUE(boxes.shown().empty());
  // Queued first, since the question is asked inside the call. After Cancel the tab index still
  // becomes 0, and the text stays marked as modified.
  boxes.answer(vxwin::IDCANCEL);
  onConfigTabChanged(ui.find("div[panel=panel-templates]"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(console().shownEditorTab, 0);
  EXPECT_TRUE(console().textConfigModified);
}

}  // namespace
