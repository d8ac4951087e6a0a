// The question before a save drops lines its page did not read, over every page that rewrites a file from what
// it read: "Нет" keeps the file byte for byte and writes nothing; "Да" writes the page's content with the file's
// comments, and vxc.log says how many lines went. Comments are never asked about: the save keeps them.
#include "common/DHCPIgnoreMACs.h"
#include "common/groups.h"
#include "tests/support/mainPageFixture.h"
#include "tests/support/utf16Bytes.h"
#include "vxc/model/loadEverything.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/droppedLinesQuestion.h"
#include "vxc/shell/mainEvents.h"
#include "vxc/shell/mainPage.h"
#include "vxc/utilities/utilities.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class droppedLinesTest : public vxctest::mainPageFixture {
 protected:
  droppedLinesTest() : mainPageFixture(0x7C61) {}
  void SetUp() override {
    mainPageFixture::SetUp();
    console().consoleMode = toolsMode;
    loadMainDocument();
    HTMLayoutWindowAttachEventHandler(page, mainEventProc, nullptr, HANDLE_BEHAVIOR_EVENT);
  }
  void TearDown() override {
    currentTerminal = nullptr;
    // The groups' pseudo-terminals that loading made belong to nobody else.
    std::vector<::terminal*> made;
    terminalTable& all = uiTerminals::all();
    for (std::int32_t i = 0; i < all.count(); ++i) made.push_back(all.entry(i));
    for (::terminal* t : made) {
      uiTerminals::remove(t);
      delete t;
    }
    groups::table().clear();
    consoleIgnoreList().macs.deleteAll();
    consoleIgnoreList().flag = 0;
    mainPageFixture::TearDown();
  }
  void show(int utility) {
    console().currentUtility = static_cast<utilityNumber>(utility);
    buildMainPage();
    ui.pump();
  }
  bool logged(const std::string& text) const {
    for (const std::string& line : recorder.lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

struct pageCase {
  const char* name;
  int folder;  // of the installation's table
  const char* file;
  int utility;
  std::string before;  // a comment and a line the page cannot read among lines it reads
  std::vector<std::u16string> asked;
  const char* saveButton;
  std::function<void(htmlayout::test::Driver&)> edit;
  std::string after;  // the file once the user agreed
};

TEST_F(droppedLinesTest, everyPageThatRewritesAFileAsksBeforeItDropsLinesItDidNotRead) {
  const std::string groupsFile = "# склады\n01 10.0.1.0/24 Офис\n04 10.0.2.0/33 Склад\n";
  const std::vector<pageCase> cases = {
      {"groups",
       8,
       "default.vxc",
       15,
       groupsFile,
       {u"04 10.0.2.0/33 Склад"},
       "button#saveGroupsList",
       [](htmlayout::test::Driver& ui) { ui.set_value("input#name_editValue1", u"Офис 2"); },
       vxtest::utf16le(u"# склады\r\n01 10.0.1.0/24 Офис 2\r\n", true)},
      {"ranges",
       13,
       "ip_range",
       8,
       "# no interface is listened to\n192.168.1.100-192.168.1.150\n",
       {u"192.168.1.100-192.168.1.150"},
       "button#saveRanges",
       [](htmlayout::test::Driver&) {},
       "# no interface is listened to\n"},
      {"ignore list",
       13,
       "ignore_macs",
       9,
       "00:1A:2B:00:00:01 # lab\nnot a mac\n00:1A:2B:00:00:02\n",
       {u"not a mac", u"00:1A:2B:00:00:02"},
       "button#saveIgnoreList",
       [](htmlayout::test::Driver&) {},
       "00:1A:2B:00:00:01 # lab\n"},
  };
  for (const pageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The DHCP folder's pages save for root alone (the boot services' files are root's).
    if (c.folder == 13 && !vxtest::isRoot()) GTEST_SKIP() << vxtest::needsRoot;
    const std::string path = install.folder(c.folder) + c.file;
    install.writeFile(path, c.before);
    groups::load();
    loadGroups();
    show(c.utility);
    c.edit(ui);
    boxes.clear();
    recorder.clear();
    boxes.answer(vxwin::IDNO);
    ASSERT_TRUE(ui.click(c.saveButton));
    ASSERT_EQ(boxes.shown().size(), 1u);
    const std::u16string question = boxes.shown()[0].box.text;
    EXPECT_EQ(question.rfind(u"В файле " + vxfs::fromUtf8(c.file) + u" есть строки, которых нет на странице", 0), 0u)
        << vxfs::toUtf8(question);
    std::u16string listed;
    for (const std::u16string& line : c.asked) listed += line + u"\n";
    EXPECT_NE(question.find(u":\n" + listed + u"При сохранении они будут удалены. Сохранить?"), std::u16string::npos)
        << vxfs::toUtf8(question);
    EXPECT_EQ(install.readFile(path), c.before);
    EXPECT_FALSE(logged(c.file));

    boxes.answer(vxwin::IDYES);
    ASSERT_TRUE(ui.click(c.saveButton));
    EXPECT_EQ(install.readFile(path), c.after);
    EXPECT_TRUE(logged("File " + std::string(c.file) + " is saved without " + std::to_string(c.asked.size()) +
                       " lines it held that were not read."));
  }
}

// A file the console wrote itself holds nothing it did not read: no question.
TEST_F(droppedLinesTest, noQuestionWhenEveryLineWasRead) {
  EXPECT_TRUE(agreeToDropUnreadLines(u"ip_range", u"x", {}));
  EXPECT_TRUE(boxes.shown().empty());
}

// A box lists twenty lines and counts the rest.
TEST_F(droppedLinesTest, aLongListOfLinesIsCut) {
  std::vector<std::u16string> lines;
  for (int i = 0; i < 25; ++i) lines.push_back(u"line " + vxfs::fromUtf8(std::to_string(i)));
  boxes.answer(vxwin::IDNO);
  EXPECT_FALSE(agreeToDropUnreadLines(u"ip_range", u"x", lines));
  ASSERT_EQ(boxes.shown().size(), 1u);
  const std::u16string text = boxes.shown()[0].box.text;
  EXPECT_NE(text.find(u"line 19\n… и еще 5\nПри сохранении"), std::u16string::npos) << vxfs::toUtf8(text);
  EXPECT_EQ(text.find(u"line 20"), std::u16string::npos);
}

}  // namespace
