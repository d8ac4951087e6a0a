// Template files created, copied and edited through the name dialog and the option editor window: what is
// written where, what is registered, and a write that fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/CLSI.h"
#include "common/fileio.h"
#include "common/specLoad.h"
#include "platform/win/files.h"
#include "tests/vxc/editor/optionDialogFixture.h"
#include "vxc/editor/ui_files.h"

namespace {

using htmlayout::dom::element;

constexpr char16_t kEditor[] = u"RARodoveOptions";
constexpr char16_t kNameDialog[] = u"VXInputFileName";

class templateFilesTest : public vxctest::optionDialogFixture {
 protected:
  specPlugin* savedDefault = nullptr;

  // Template files are edited with the plug-in of the default version, as the console loads it at start.
  void SetUp() override {
    optionDialogFixture::SetUp();
    savedDefault = defaultSpecPlugin;
    defaultSpecPlugin = findSpecPlugin("6.2.79");
  }
  void TearDown() override {
    defaultSpecPlugin = savedDefault;
    vxfs::clearFaults();
    optionDialogFixture::TearDown();
  }
  // The name dialog answers `name`.
  void nameIs(const char16_t* name) {
    inDialog(kNameDialog, [name](htmlayout::test::Driver& ui) {
      ASSERT_TRUE(ui.set_value("input#fileName", name));
      ui.click("button#fileName_ok");
    });
  }
  // The option editor sets the option (an input), applies and closes.
  void editorSets(const char* option, const char16_t* value) {
    inDialog(kEditor, [option, value](htmlayout::test::Driver& ui) {
      ASSERT_NE(ui.window(), nullptr);
      bool found = false;
      for (const auto& row : ui.find_all("table#terminal_options tr"))
        if (row.utf8_text() == option) found = ui.click(row.child(0));
      ASSERT_TRUE(found);
      ASSERT_TRUE(ui.set_value("input#editValue", value));
      ui.click("button#options_apply");
      ui.click("button#options_cancel");
    });
  }
  static element itemOf(const char16_t* file) {
    element item = element::create("li");
    item.set_attribute("file", file);
    return item;
  }
  std::string fileText(int folder, const char* name) const {
    std::string bytes;
    if (!vxfs::readFile(fileio::folder(folder) + vxfs::fromUtf8(name) + u".vxc", bytes)) return "<missing>";
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += char16_t(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return vxfs::toUtf8(text);
  }
};

TEST_F(templateFilesTest, NewTemplateIsWrittenAndRegisteredOnlyOnceTheEditorApplied) {
  nameIs(u"lab");
  editorSets("timezone", u"Asia/Tokyo");
  newTemplateFile();
  ASSERT_NE(findTemplate("lab"), nullptr);
  EXPECT_NE(fileText(fileio::templates, "lab").find("timezone=Asia/Tokyo"), std::string::npos);

  // Cancelled name: nothing at all.
  inDialog(kNameDialog, [](htmlayout::test::Driver& ui) { ui.click("button#fileName_cancel"); });
  newTemplateFile();
  EXPECT_EQ(templateRegistry.count(), 1u);

  // A file that cannot be written is named in the save error box and stays unregistered.
  vxfs::failNext(vxfs::Op::rename, fileio::folder(fileio::templates) + u"lab2.vxc", EACCES);
  nameIs(u"lab2");
  editorSets("timezone", u"Asia/Tokyo");
  boxes.clear();
  newTemplateFile();
  EXPECT_EQ(findTemplate("lab2"), nullptr);
  EXPECT_EQ(fileText(fileio::templates, "lab2"), "<missing>");
  bool named = false;
  for (const auto& b : boxes.shown())
    named |= b.box.text == u"Невозможно сохранить файл lab2. Убедитесь, что у вас достаточно прав для доступа к файлу.";
  EXPECT_TRUE(named);
}

TEST_F(templateFilesTest, CopyProposesTheNameWithCopyAndTakesTheSourceOptions) {
  auto* source = new GUITemplatesFile("office");
  source->set("timezone", u"Europe/Berlin", nullptr);
  source->set("language", u"ru", nullptr);
  ASSERT_TRUE(source->save());
  ASSERT_TRUE(registerTemplate(source));

  std::u16string proposed;
  inDialog(kNameDialog, [&proposed](htmlayout::test::Driver& ui) {
    proposed = ui.find("input#fileName").get_value();
    ui.click("button#fileName_ok");
  });
  editorSets("timezone", u"Asia/Tokyo");
  editOrCopyTemplateFile(itemOf(u"office"));
  EXPECT_EQ(proposed, u"office_copy");
  ASSERT_NE(findTemplate("office_copy"), nullptr);
  const std::string copy = fileText(fileio::templates, "office_copy");
  EXPECT_NE(copy.find("timezone=Asia/Tokyo"), std::string::npos);
  EXPECT_NE(copy.find("language=ru"), std::string::npos);
  EXPECT_NE(fileText(fileio::templates, "office").find("timezone=Europe/Berlin"), std::string::npos);
}

TEST_F(templateFilesTest, EditingTheGeneralPolicyWritesItIntoTheEveryoneFolder) {
  editorSets("timezone", u"Asia/Tokyo");
  showTemplateFile(itemOf(u"all"), false);
  EXPECT_NE(fileText(fileio::everyone, "all").find("timezone=Asia/Tokyo"), std::string::npos);
  EXPECT_EQ(fileText(fileio::templates, "all"), "<missing>");
  EXPECT_NE(allTemplate.find("timezone"), nullptr);

  // An item whose file is not registered opens nothing.
  showTemplateFile(itemOf(u"gone"), false);
  EXPECT_FALSE(isOpen(kEditor));
}

TEST_F(templateFilesTest, ConnectionFilesAreCreatedCopiedEditedAndDeletedWithoutUsers) {
  nameIs(u"desk");
  editorSets("server", u"ts1.example.test");
  newConnectionFile();
  ASSERT_NE(findConnection("desk"), nullptr);
  EXPECT_NE(fileText(fileio::connections, "desk").find("server=ts1.example.test"), std::string::npos);

  inDialog(kNameDialog, [](htmlayout::test::Driver& ui) { ui.click("button#fileName_ok"); });
  editorSets("port", u"3390");
  copyConnectionFile(itemOf(u"DESK"));  // registry names are found in any case
  ASSERT_NE(findConnection("desk_copy"), nullptr);
  const std::string copy = fileText(fileio::connections, "desk_copy");
  EXPECT_NE(copy.find("server=ts1.example.test"), std::string::npos);
  EXPECT_NE(copy.find("port=3390"), std::string::npos);

  editorSets("server", u"ts2.example.test");
  editConnectionFile(itemOf(u"desk"));
  EXPECT_NE(fileText(fileio::connections, "desk").find("server=ts2.example.test"), std::string::npos);

  boxes.clear();
  boxes.answer(vxwin::IDYES);
  removeConnectionSource(itemOf(u"desk"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"Вы действительно хотите удалить соединение?");
  EXPECT_EQ(findConnection("desk"), nullptr);
  EXPECT_EQ(fileText(fileio::connections, "desk"), "<missing>");
  EXPECT_NE(findConnection("desk_copy"), nullptr);
}

}  // namespace
