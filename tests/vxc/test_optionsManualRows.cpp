// The manual rows of the option editor (no version chosen): renaming rows under the name rule, values with
// quotes, rows beyond the tenth, the new row, and the check that keeps the window open while a row is invalid.
#include <gtest/gtest.h>

#include <string>

#include "tests/vxc/editor/optionDialogFixture.h"
#include "vxc/editor/optionsDialog.h"

namespace {

constexpr char16_t kEditor[] = u"RARodoveOptions";

class manualRowsTest : public vxctest::optionDialogFixture {
 protected:
  bool editManually(optionList& list) {
    return optionsDialog_editFileOptions(list, nullptr, "", optionsOfConnection, u"desk", -1, -1, false, false);
  }
  static std::string keys(const optionList& list) {
    std::string out;
    for (std::uint32_t i = 0; i < list.count(); ++i) out += std::string(i ? "," : "") + list.at(i)->key.c_str();
    return out;
  }
};

TEST_F(manualRowsTest, RenamingFollowsTheNameRule) {
  struct renameCase {
    std::string typed;
    bool invalid;      // the field is marked
    std::string keys;  // the list afterwards
  };
  const std::string sixtyFour(64, 'k'), sixtyThree(63, 'k');
  const renameCase cases[] = {
      {"server2", false, "server2,port"},
      {"s", true, "server,port"},  // one character is not taken
      {"connection", true, "server,port"},
      {"TEMPLATE", true, "server,port"},
      {"Next", true, "server,port"},
      {"PORT", true, "PORT,port"},  // a duplicate is taken but marked
      {"", true, ",port"},          // so is an empty name
      // A key of 64 characters cannot be read back from a saved file: it is not taken.
      {sixtyFour, true, "server,port"},
      {sixtyThree, false, sixtyThree + ",port"},
  };
  for (const renameCase& c : cases) {
    SCOPED_TRACE(c.typed);
    optionList list(optionScopeConnection);
    list.set("server", u"ts1", nullptr);
    list.set("port", u"3389", nullptr);
    std::string after;
    bool marked = false;
    inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
      ASSERT_TRUE(ui.set_value("input#editName0", vxfs::fromUtf8(c.typed)));
      marked = ui.attribute("input#editName0", "class") == u"errorValue";
      after = keys(optionsEditorState().workingList);
      vxwin::sendMessage(ui.window(), vxwin::WM_CLOSE, 0, 0);
      if (marked) {
        EXPECT_TRUE(vxwin::isWindow(ui.window())) << "an invalid row keeps the window open";
        ui.escape("body");
      }
    });
    boxes.clear();
    boxes.answer(c.invalid ? vxwin::IDOK : vxwin::IDNO);
    editManually(list);
    EXPECT_EQ(marked, c.invalid);
    EXPECT_EQ(after, c.keys);
    if (c.invalid) {
      ASSERT_FALSE(boxes.shown().empty());
      EXPECT_EQ(boxes.shown()[0].box.text, u"Указаны некорректные названия параметров и\\или значения параметров. ");
    }
  }
  // The filter of the field keeps what the format allows in a name.
  std::string typed;
  optionList list(optionScopeConnection);
  list.set("server", u"ts1", nullptr);
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    ui.set_value("input#editName0", u"");
    ui.type("input#editName0", u"a b=c#d");
    typed = vxfs::toUtf8(ui.text("input#editName0"));
    ui.escape("body");
  });
  editManually(list);
  EXPECT_EQ(typed, "abcd");
}

TEST_F(manualRowsTest, ValuesWithQuotesShowAndSaveWhole) {
  optionList list(optionScopeConnection);
  list.set("title", u"it's \"ours\" <b>&amp;", nullptr);
  std::u16string shown;
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    shown = ui.attribute("input#editValue0", "value");
    EXPECT_FALSE(ui.exists("div#option_editor b"));
    ui.set_value("input#editValue0", u"O'Brien's desk");
    ui.click("button#options_cancel");
  });
  boxes.answer(vxwin::IDYES);
  EXPECT_TRUE(editManually(list));
  EXPECT_EQ(shown, u"it's \"ours\" <b>&amp;");
  EXPECT_EQ(std::u16string(list.find("title")->value.c_str()), u"O'Brien's desk");
}

TEST_F(manualRowsTest, AValueFieldOfATwoDigitRowSetsThatRowsOption) {
  optionList list(optionScopeConnection);
  for (int i = 0; i < 13; ++i) list.set(("opt" + std::to_string(i)).c_str(), u"v", nullptr);
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    ui.set_value("input#editValue12", u"twelve");
    ui.click("button#editDelete1");
    ui.click("button#options_apply");
    ui.escape("body");
  });
  EXPECT_TRUE(editManually(list));
  EXPECT_EQ(list.count(), 12u);
  EXPECT_EQ(list.find("opt1"), nullptr);
  EXPECT_EQ(std::u16string(list.find("opt12")->value.c_str()), u"twelve");
}

TEST_F(manualRowsTest, TheNewRowMakesAnOptionAndMovesTheCaretIntoIt) {
  struct newCase {
    const char16_t* name;
    const char16_t* value;
    const char* keys;
    bool marked;
  };
  const newCase cases[] = {
      {u"ab", nullptr, "server,ab", false},
      {nullptr, u"x", "server,", true},  // only a value: a nameless option, shown as invalid
  };
  for (const newCase& c : cases) {
    optionList list(optionScopeConnection);
    list.set("server", u"ts1", nullptr);
    std::string after;
    bool marked = false, focused = false;
    inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
      if (c.name) ui.set_value("input#new_editName", c.name);
      if (c.value) ui.set_value("input#new_editValue", c.value);
      after = keys(optionsEditorState().workingList);
      marked = ui.attribute("input#editName1", "class") == u"errorValue";
      focused = ui.has_state("input#editName1", STATE_FOCUS);
      EXPECT_TRUE(ui.exists("input#new_editName"));
      ui.escape("body");
    });
    editManually(list);
    EXPECT_EQ(after, c.keys);
    EXPECT_EQ(marked, c.marked);
    EXPECT_TRUE(focused);
  }
}

}  // namespace

namespace {

// A value the list refuses marks its field; once corrected, the mark goes and the window may close.
TEST_F(manualRowsTest, ACorrectedValueLosesItsMark) {
  optionList list(optionScopeConnection);
  list.set("title", u"desk", nullptr);
  bool markedWhileWrong = false, markedAfter = true;
  inDialog(kEditor, [&](htmlayout::test::Driver& ui) {
    ui.set_value("input#editValue0", u"desk # 2");  // "#" starts a comment in the file
    markedWhileWrong = ui.attribute("input#editValue0", "class") == u"errorValue";
    ui.set_value("input#editValue0", u"desk 2");
    markedAfter = ui.attribute("input#editValue0", "class") == u"errorValue";
    ui.enter("body");
  });
  boxes.answer(vxwin::IDYES);
  EXPECT_TRUE(editManually(list));
  EXPECT_TRUE(markedWhileWrong);
  EXPECT_FALSE(markedAfter);
  EXPECT_EQ(std::u16string(list.find("title")->value.c_str()), u"desk 2");
}

}  // namespace
