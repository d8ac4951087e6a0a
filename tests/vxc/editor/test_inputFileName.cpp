// The new file name dialog: the location line while typing, and the names it refuses — empty, registered in
// any case (the general template "all" included), too long or with characters a file name may not have, and
// names whose file is on disk though not registered; Esc, Cancel and the close box hand back nothing.
#include "tests/vxc/editor/optionDialogFixture.h"
#include "vxc/editor/inputFileName.h"

#include <gtest/gtest.h>
#include <string>

namespace {

constexpr char16_t kDialog[] = u"VXInputFileName";

class inputFileNameTest : public vxctest::optionDialogFixture {};

enum class how { ok, enter, cancel, esc, closeBox };

TEST_F(inputFileNameTest, AcceptsOnlyNamesThatMakeANewFile) {
  registerTemplate(new GUITemplatesFile("office"));
  registerConnection(new GUIConnectionsFile("Desk"));
  install.writeFile(install.folder(11) + "Broken.vxc", "not loaded");  // on disk, in no registry
  struct nameCase {
    bool templateKind;
    std::string proposed;
    const char16_t* typed;  // null: OK on the proposal as it stands
    how end;
    bool accepted;
    const char16_t* message;  // the box shown, or null
  };
  const std::string long64(64, 'n'), long63(63, 'n');
  const nameCase cases[] = {
      {true, "", u"kiosk", how::ok, true, nullptr},
      {true, "", u"kiosk", how::enter, true, nullptr},
      {true, "", u"OFFICE", how::ok, false, u"Файл с таким именем уже существует"},
      {true, "", u"All", how::ok, false, u"Файл с таким именем уже существует"},
      {false, "", u"desk", how::ok, false, u"Файл с таким именем уже существует"},
      {false, "", u"office", how::ok, true, nullptr},  // a template's name is free for a connection
      {true, "", u"broken", how::ok, false, u"Файл с таким именем уже существует"},
      {true, "", u"", how::ok, false, nullptr},  // nothing happens; the dialog stays until cancelled
      {true, "office_copy", nullptr, how::ok, true, nullptr},
      {true, long63 + "_copy", nullptr, how::ok, false, u"Недопустимое имя файла"},
      {true, "my.template_copy", nullptr, how::ok, false, u"Недопустимое имя файла"},
      {true, long63, nullptr, how::ok, true, nullptr},
      {true, "", u"kiosk", how::cancel, false, nullptr},
      {true, "", u"kiosk", how::esc, false, nullptr},
      {true, "", u"kiosk", how::closeBox, false, nullptr},
  };
  for (const nameCase& c : cases) {
    SCOPED_TRACE(c.proposed + "|" + (c.typed ? vxfs::toUtf8(c.typed) : "-"));
    boxes.clear();
    std::u16string location, field;
    bool closed = false;
    inDialog(kDialog, [&](htmlayout::test::Driver& ui) {
      if (c.typed) ui.set_value("input#fileName", c.typed);
      field = ui.text("input#fileName");
      location = ui.text("i#resultValue");
      switch (c.end) {
        case how::ok: ui.click("button#fileName_ok"); break;
        case how::enter: ui.enter("input#fileName"); break;
        case how::cancel: ui.click("button#fileName_cancel"); break;
        case how::esc: ui.escape("input#fileName"); break;
        case how::closeBox: vxwin::sendMessage(ui.window(), vxwin::WM_CLOSE, 0, 0); break;
      }
      closed = !vxwin::isWindow(ui.window());
      if (!closed) ui.click("button#fileName_cancel");
    });
    std::string name = c.proposed;
    const bool result = inputFileNameDialog(c.templateKind, name);
    EXPECT_EQ(result, c.accepted);
    EXPECT_EQ(closed, c.accepted || c.end != how::ok);
    EXPECT_EQ(name, c.accepted ? vxfs::toUtf8(field) : std::string());
    const std::string folder = install.folder(c.templateKind ? 11 : 7);
    EXPECT_EQ(vxfs::toUtf8(location), "\"" + folder + vxfs::toUtf8(field) + ".vxc\"");
    if (c.message) {
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].box.text, c.message);
      EXPECT_EQ(boxes.shown()[0].box.caption, u"Ошибка");
    } else {
      EXPECT_TRUE(boxes.shown().empty());
    }
  }
}

TEST_F(inputFileNameTest, TheFieldKeepsSixtyThreeAllowedCharactersAndTheLocationFollowsEachKey) {
  std::u16string afterAbc, typed, title;
  inDialog(kDialog, [&](htmlayout::test::Driver& ui) {
    title = vxwin::getWindowText(ui.window());
    ui.type("input#fileName", u"abc");
    afterAbc = ui.text("i#resultValue");
    ui.type("input#fileName", u"-d_e f.g/" + std::u16string(70, u'x'));
    typed = ui.text("input#fileName");
    ui.escape("input#fileName");
  });
  std::string name;
  EXPECT_FALSE(inputFileNameDialog(false, name));
  EXPECT_EQ(title, u"Создать соединение");
  EXPECT_EQ(vxfs::toUtf8(afterAbc), "\"" + install.folder(7) + "abc.vxc\"");
  EXPECT_EQ(typed.size(), maxFileNameLength);
  EXPECT_EQ(typed.substr(0, 9), u"abc-d_efg");
}

}  // namespace
