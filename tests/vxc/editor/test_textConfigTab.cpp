// The text view of a terminal's configuration on the headless engine: save, test, the broken file, the cut view.
#include "platform/win/files.h"
#include "tests/support/fakeSpec.h"
#include "tests/support/plantedLink.h"
#include "tests/vxc/editor/editorFixture.h"
#include "vxc/editor/textConfigTab.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using htmlayout::dom::element;
using vxctest::editorTest;

// The failed save must lose nothing: the view keeps the typed line, the modified mark stays
// raised, the file keeps its old line, and one box names the file and says the text was not saved.
TEST_F(editorTest, TextSaveThatCannotWriteKeepsTheTypedTextAndItsMark) {
  writeFile(path("config.vxc"), u"one=1\r\n");
  showPage();
  setView(u"typed=2\r\n");
  setTextConfigModified(true);
  // The failure is planted on the rename of config.vxc after the page is drawn, so it hits the
  // save itself and not the preparation above.
  vxfs::failNext(vxfs::Op::rename, path("config.vxc"), EACCES);
  EXPECT_FALSE(saveTextConfig());
  EXPECT_EQ(view(), u"typed=2\r\n");
  EXPECT_TRUE(console().textConfigModified);
  EXPECT_EQ(fileText(path("config.vxc")), "one=1\r\n");
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, rightsError(path("config.vxc"), u"Текст не сохранен."));
}

TEST_F(editorTest, TextSaveWritesTheTextReadsItBackAndRetiresTheBrokenFile) {
  writeFile(path("config.vxc.broken"), u"# broken\r\nkey\r\n");
  showPage();
  // There is no config.vxc here, just the broken copy, so the view shows that copy's text and the
  // text panel takes the place of the templates panel.
  EXPECT_EQ(view(), u"# broken\r\nkey\r\n");
  EXPECT_EQ(display("panel-text"), "display:block");
  EXPECT_EQ(display("panel-templates"), "display:none");

  setView(u"speed=100\r\n");
  // Both marks are raised by hand so that the two false values after the save prove that the save
  // lowered them.
  setTextConfigModified(true);
  setConfigModified(true);
  EXPECT_TRUE(saveTextConfig());
  EXPECT_EQ(fileText(path("config.vxc")), "speed=100\r\n");
  EXPECT_EQ(fileText(path("config.vxc.broken")), "<missing>");
  EXPECT_FALSE(console().textConfigModified);
  EXPECT_FALSE(console().configModified);
  // The saved text has to reach the terminal's own configuration and the baseline alike; if one
  // kept the old value, the two would differ straight after a successful save.
  EXPECT_EQ(utf8(t->getConfig().options.get("speed", nullptr)), "100");
  EXPECT_EQ(utf8(baselineConfig.options.get("speed", nullptr)), "100");
  EXPECT_EQ(display("panel-templates"), "display:block");

  setView(u"");
  EXPECT_TRUE(saveTextConfig());
  std::string bytes;
  ASSERT_TRUE(vxfs::readFile(path("config.vxc"), bytes));
  // An empty text still makes a file: the two bytes FF FE, the UTF-16 little-endian byte order
  // mark, with nothing after them. The raw bytes are read here because the mark itself is what is
  // checked.
  EXPECT_EQ(bytes, std::string("\xFF\xFE", 2));
}

TEST_F(editorTest, TestingTextThatDoesNotLoadShowsTheErrorLineAndWritesNothing) {
  writeFile(path("config.vxc"), u"one=1\r\n");
  showPage();
  setView(u"template nowhere\r\n");
  EXPECT_FALSE(testTextConfig(true));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Ошибка");
  // A missing template is the shared file's fault: the box names it and the typed text stays as it was.
  EXPECT_NE(boxes.shown()[0].box.text.find(u"nowhere"), std::u16string::npos) << utf8(boxes.shown()[0].box.text);
  EXPECT_EQ(view(), u"template nowhere\r\n");

  boxes.clear();
  setView(u"template nowhere\r\n");
  // Saving refuses the same text that the test refused, so the file still holds its first line.
  EXPECT_FALSE(saveTextConfig());
  EXPECT_EQ(fileText(path("config.vxc")), "one=1\r\n");

  boxes.clear();
  setView(u"two=2\r\n");
  EXPECT_TRUE(testTextConfig(true));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"Конфигурационный файл успешно проверен");
}

TEST_F(editorTest, AFileLongerThanTheViewIsShownReadOnlyAndNeverSavedFromIt) {
  std::u16string longText;
  while (longText.size() < 20000) longText += u"option=value\r\n";
  writeFile(path("config.vxc"), longText);
  showPage();
  EXPECT_TRUE(textConfigViewIsCut());
  EXPECT_TRUE(ui.has_state("plaintext#textConfig", STATE_READONLY));
  // Each line is 14 characters, so the loop stops at 1429 lines, or 20006 characters. The view
  // holds the first 16383 of them, and saving it would drop the remaining 3623.
  EXPECT_EQ(view().size(), 16383u);

  EXPECT_FALSE(saveTextConfig());
  ASSERT_EQ(boxes.shown().size(), 1u);
  std::string bytes;
  ASSERT_TRUE(vxfs::readFile(path("config.vxc"), bytes));
  // The file keeps its full size: 2 bytes of order mark and 2 for each of the 20006 characters,
  // 40014 in all.
  EXPECT_EQ(bytes.size(), 2 + 2 * longText.size());

  writeFile(path("config.vxc"), u"short=1\r\n");
  // Loading a file that fits lifts both the cut mark and the read-only state, so one long file
  // does not lock the view for the next.
  loadTextConfigEditor();
  EXPECT_FALSE(textConfigViewIsCut());
  EXPECT_FALSE(ui.has_state("plaintext#textConfig", STATE_READONLY));
}

}  // namespace
