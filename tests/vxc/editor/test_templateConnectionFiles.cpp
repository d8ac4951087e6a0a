// Template files created, copied and edited through the name dialog and the option editor window: what is
// written where, what is registered, and a write that fails.
#include "common/CLSI.h"
#include "common/fileio.h"
#include "common/specLoad.h"
#include "platform/win/files.h"
#include "tests/support/fakeSpec.h"
#include "tests/support/plantedLink.h"
#include "tests/support/utf16Bytes.h"
#include "tests/vxc/editor/editorFixture.h"
#include "tests/vxc/editor/optionDialogFixture.h"
#include "vxc/editor/templateConnectionFiles.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using htmlayout::dom::element;

// The names by which inDialog and isOpen pick a window; a dialog script runs for the window with
// its name.
constexpr char16_t kOptionsEditor[] = u"RARodoveOptions";
constexpr char16_t kFileNameDialog[] = u"VXInputFileName";

// The functions under test open their windows and return when these are closed, so a test queues
// its answers first, with nameIs for the name dialog and editorSets for the option editor, and
// makes the call afterwards. Queued scripts that do not match the windows a call opens leave the
// test without an answer for one of them.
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
    // The plug-in pointer is global and outlives the test, so it is put back, and faults that
    // never fired are dropped. Otherwise the next test would start with this one's plug-in or have
    // one of its writes fail.
    defaultSpecPlugin = savedDefault;
    vxfs::clearFaults();
    optionDialogFixture::TearDown();
  }
  // The name dialog answers `name`.
  void nameIs(const char16_t* name) {
    inDialog(kFileNameDialog, [name](htmlayout::test::Driver& ui) {
      ASSERT_TRUE(ui.set_value("input#fileName", name));
      ui.click("button#fileName_ok");
    });
  }
  // The option editor sets the option (an input), applies and closes.
  void editorSets(const char* option, const char16_t* value) {
    // The script runs later, inside the call that opens the editor, and captures bare pointers.
    // The strings passed in must therefore still exist then, which holds for literals.
    inDialog(kOptionsEditor, [option, value](htmlayout::test::Driver& ui) {
      ASSERT_NE(ui.window(), nullptr);
      bool found = false;
      for (const auto& row : ui.find_all("table#terminal_options tr"))
        if (row.utf8_text() == option) found = ui.click(row.child(0));
      ASSERT_TRUE(found);
      ASSERT_TRUE(ui.set_value("input#editValue", value));
      // Applying is what takes the value over. The cancel that follows just closes the window and
      // does not undo it, so the call under test can return.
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
    // A file that cannot be read gives a marker text instead of a failure, so tests can also
    // assert that a file is absent.
    if (!vxfs::readFile(fileio::folder(folder) + vxfs::fromUtf8(name) + u".vxc", bytes)) return "<missing>";
    std::u16string text;
    // Starts at 2 to skip the byte-order mark and joins pairs with the low byte first: 0x30 0x04
    // becomes 0x0430. The bound i + 1 keeps an odd last byte from being read as half a pair, and
    // the unsigned casts stop bytes above 0x7F from extending their sign into the high half.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += char16_t(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return vxfs::toUtf8(text);
  }
};

// Three runs of the same command: one applied, one cancelled at the name, one whose write fails.
// Just the first may leave a trace, which is why the registry count is still 1 after the cancelled
// run.
TEST_F(templateFilesTest, NewTemplateIsWrittenAndRegisteredOnlyOnceTheEditorApplied) {
  nameIs(u"lab");
  editorSets("timezone", u"Asia/Tokyo");
  newTemplateFile();
  ASSERT_NE(findTemplate("lab"), nullptr);
  EXPECT_NE(fileText(fileio::templates, "lab").find("timezone=Asia/Tokyo"), std::string::npos);

  // Cancelled name: nothing at all.
  inDialog(kFileNameDialog, [](htmlayout::test::Driver& ui) { ui.click("button#fileName_cancel"); });
  newTemplateFile();
  EXPECT_EQ(templateRegistry.count(), 1u);

  // A file that cannot be written is named in the save error box and stays unregistered.
  vxfs::failNext(vxfs::Op::rename, fileio::folder(fileio::templates) + u"lab2.vxc", EACCES);
  // The fault set above hits the rename onto the final name. The save thus fails at its last step,
  // and neither a file under that name nor a registry entry may be left.
  nameIs(u"lab2");
  editorSets("timezone", u"Asia/Tokyo");
  boxes.clear();
  newTemplateFile();
  EXPECT_EQ(findTemplate("lab2"), nullptr);
  EXPECT_EQ(fileText(fileio::templates, "lab2"), "<missing>");
  bool named = false;
  for (const auto& b : boxes.shown())
    named |= b.box.text == u"Невозможно сохранить файл " +
                               vxfs::fromUtf8(vxfs::nativePath(fileio::folder(fileio::templates) + u"lab2.vxc")) +
                               u": нет прав на запись.\nИзменения не сохранены.";
  EXPECT_TRUE(named);
}

// The copy starts from the options of the source, and the editor then changes one of them.
// timezone must differ between the two files, language must be carried over, and the file of
// office must still say Europe/Berlin.
TEST_F(templateFilesTest, CopyProposesTheNameWithCopyAndTakesTheSourceOptions) {
  auto* source = new GUITemplatesFile("office");
  source->set("timezone", u"Europe/Berlin", nullptr);
  source->set("language", u"ru", nullptr);
  ASSERT_TRUE(source->save());
  ASSERT_TRUE(registerTemplate(source));

  // Filled by the script while editOrCopyTemplateFile runs. The script confirms without typing, so
  // the proposed name is also the name the copy gets.
  std::u16string proposed;
  inDialog(kFileNameDialog, [&proposed](htmlayout::test::Driver& ui) {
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

// The item named all stands for allTemplate, which lives in a folder of its own. The edit has to
// reach both the file there and the object in memory, and must not create an all.vxc among the
// templates.
TEST_F(templateFilesTest, EditingTheGeneralPolicyWritesItIntoTheEveryoneFolder) {
  editorSets("timezone", u"Asia/Tokyo");
  showTemplateFile(itemOf(u"all"), false);
  EXPECT_NE(fileText(fileio::everyone, "all").find("timezone=Asia/Tokyo"), std::string::npos);
  EXPECT_EQ(fileText(fileio::templates, "all"), "<missing>");
  EXPECT_NE(allTemplate.find("timezone"), nullptr);

  // An item whose file is not registered opens nothing.
  showTemplateFile(itemOf(u"gone"), false);
  EXPECT_FALSE(isOpen(kOptionsEditor));
}

// An edit of a template or connection file keeps the comments written in it, and asks nothing.
TEST_F(templateFilesTest, AnEditOfAFileWithCommentsKeepsThemWithoutAsking) {
  struct fileCase {
    const char* name;
    int folder;
    const char* file;
    const char* option;
    const char16_t* value;
    std::function<void()> edit;
  };
  const std::vector<fileCase> cases = {
      {"general template", fileio::everyone, "all", "timezone", u"Asia/Seoul",
       [] { showTemplateFile(itemOf(u"all"), false); }},
      {"connection", fileio::connections, "desk", "server", u"ts3.example.test",
       [] { editConnectionFile(itemOf(u"desk")); }},
  };
  for (const fileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The general template exists from the start, but a connection has to be created and
    // registered before it can be edited.
    if (c.folder == fileio::connections) {
      nameIs(u"desk");
      editorSets("server", u"ts1.example.test");
      newConnectionFile();
      ASSERT_NE(findConnection("desk"), nullptr);
    }
    const std::string path = install.folder(c.folder) + c.file + ".vxc";
    // Replaces the file on disk behind the back of the object in memory. The comment line exists
    // nowhere else, so it can survive the edit only if the save takes account of what the file
    // holds at that moment.
    install.writeFile(path, vxtest::utf16le(u"# ask the hall first\r\nlanguage=ru\r\n", true));
    boxes.clear();
    editorSets(c.option, c.value);
    c.edit();
    EXPECT_TRUE(boxes.shown().empty());
    const std::string after = fileText(c.folder, c.file);
    EXPECT_NE(after.find("# ask the hall first\r\n"), std::string::npos) << after;
    EXPECT_NE(after.find(std::string(c.option) + "=" + vxfs::toUtf8(c.value)), std::string::npos) << after;
  }
}

// One connection goes through its whole life, each step building on the file the one before left.
// No terminal uses it, so deleting asks the plain question and nothing more.
TEST_F(templateFilesTest, ConnectionFilesAreCreatedCopiedEditedAndDeletedWithoutUsers) {
  nameIs(u"desk");
  editorSets("server", u"ts1.example.test");
  newConnectionFile();
  ASSERT_NE(findConnection("desk"), nullptr);
  EXPECT_NE(fileText(fileio::connections, "desk").find("server=ts1.example.test"), std::string::npos);

  inDialog(kFileNameDialog, [](htmlayout::test::Driver& ui) { ui.click("button#fileName_ok"); });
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

// Deleting template and connection files from the editor: every terminal cleaned, or the file kept when a save fails.
namespace {

using htmlayout::dom::element;
using vxctest::editorTest;

// Two terminals use the template, and the save of the second one fails first time round. There is
// no rollback: the first terminal stays cleaned, while the second keeps the template in its file
// and in memory, and so the template file and its registry entry have to stay too. The box names
// just the terminal that failed.
TEST_F(editorTest, DeletingATemplateCleansEveryTerminalOrKeepsTheFileWhenASaveFails) {
  ::terminal* other = addTerminal("00:1A:2B:00:00:02", "beta");
  registerTemplateFile("office", {{"a", u"1"}});
  writeFile(path("config.vxc"), u"template office\r\none=1\r\n");
  writeFile(path(other, "config.vxc"), u"template office\r\ntwo=2\r\n");
  loadTerminalDir(other);
  showPage();
  const std::u16string file = fileio::folder(fileio::templates) + u"office.vxc";

  vxfs::failNext(vxfs::Op::rename, path(other, "config.vxc"), EACCES);
  deleteTemplateFile(ui.find("ul#templates > li[file=office]"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_NE(boxes.shown()[0].box.text.find(u"00:1A:2B:00:00:02"), std::u16string::npos);
  EXPECT_EQ(boxes.shown()[0].box.text.find(u"00:1A:2B:00:00:01"), std::u16string::npos);
  EXPECT_TRUE(vxfs::exists(file));
  EXPECT_NE(findTemplate("office"), nullptr);
  EXPECT_EQ(templateItems("templates"), (std::vector<std::string>{"all", "office"}));
  EXPECT_NE(fileText(path(other, "config.vxc")).find("template office"), std::string::npos);
  EXPECT_EQ(other->getConfig().templateNames.count, 1u);
  EXPECT_EQ(fileText(path("config.vxc")).find("template office"), std::string::npos);

  // The fault was good for one rename, so repeating the deletion finishes the job: the remaining
  // terminal is cleaned, its own line two=2 stays, and file, registry entry and list item go.
  boxes.clear();
  deleteTemplateFile(ui.find("ul#templates > li[file=office]"));
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_FALSE(vxfs::exists(file));
  EXPECT_EQ(findTemplate("office"), nullptr);
  EXPECT_EQ(templateItems("templates"), (std::vector<std::string>{"all"}));
  EXPECT_EQ(fileText(path(other, "config.vxc")).find("office"), std::string::npos);
  EXPECT_NE(fileText(path(other, "config.vxc")).find("two=2"), std::string::npos);
  EXPECT_EQ(other->getConfig().templateNames.count, 0u);
}

// The answers are used in the order they are queued, No for office and Yes for unused. A template
// in use adds the list of terminals to the question; an unused one gets the short form.
TEST_F(editorTest, DeletionQuestionNamesTheAffectedTerminalsAndNothingForAnUnknownFile) {
  registerTemplateFile("office", {{"a", u"1"}});
  registerTemplateFile("unused", {{"a", u"1"}});
  writeFile(path("config.vxc"), u"template office\r\n");
  showPage();
  boxes.answer(vxwin::IDNO).answer(vxwin::IDYES);
  EXPECT_FALSE(confirmTemplateDelete(ui.find("ul#templates > li[file=office]")));
  EXPECT_TRUE(confirmTemplateDelete(ui.find("ul#templates > li[file=unused]")));
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].box.text,
            u"Удаление шаблона office повлияет на параметры следующих терминалов:\n00:1A:2B:00:00:01\n"
            u"Вы действительно хотите удалить шаблон?");
  EXPECT_EQ(boxes.shown()[1].box.text, u"Вы действительно хотите удалить шаблон?");
  element stray = ui.find("ul#templates > li[file=unused]");
  // The item now names a template that is not registered. The result is false without a question,
  // so the box count stays at 2.
  stray.set_attribute("file", u"gone");
  EXPECT_FALSE(confirmTemplateDelete(stray));
  EXPECT_EQ(boxes.shown().size(), 2u);
}

// The connection is used on both monitors of the current terminal, which has unsaved edits.
// Deleting must clear the reference in memory and mark both monitors as modified.
TEST_F(editorTest, DeletingAConnectionCleansBothMonitorsOfTheBaseline) {
  auto* conn = new GUIConnectionsFile("desk");
  conn->set("server", u"10.0.0.1", nullptr);
  ASSERT_TRUE(conn->save());
  ASSERT_TRUE(registerConnection(conn));
  writeFile(path("config.vxc"), u"one=1\r\nfirst screen\r\nconnection desk\r\nwidth=5\r\nM2_next screen\r\n"
                                u"connection desk\r\n");
  showPage();
  ASSERT_NE(fileText(path("config.vxc")).find("desk"), std::string::npos);
  setConfigModified(true);  // unsaved edits: the current terminal is marked, not saved

  element item = element::create("li");
  item.set_attribute("file", u"desk");
  ui.find("body").append(item);
  deleteConnectionFile(item);
  EXPECT_EQ(findConnection("desk"), nullptr);
  EXPECT_FALSE(vxfs::exists(fileio::folder(fileio::connections) + u"desk.vxc"));
  EXPECT_TRUE(console().screensModified);
  EXPECT_TRUE(console().m2ScreensModified);
  // The edited configuration and the baseline are both checked on each monitor, four screens in
  // all. The entry itself remains, with an empty name and no connection, because the options below
  // it belong to the terminal and would be lost with it.
  for (const GUIConfigFile* config :
       {static_cast<const GUIConfigFile*>(&t->getConfig()), static_cast<const GUIConfigFile*>(&baselineConfig)})
    for (bool monitor2 : {false, true}) {
      const screen* s = config->screens(monitor2).item[0];
      ASSERT_NE(s, nullptr);
      ASSERT_GE(s->connections.count, 1u);
      EXPECT_EQ(s->connections.item[0]->name.length, 0u);
      EXPECT_EQ(s->connections.item[0]->connection, nullptr);
    }
  // The entry and its correcting option stay.
  EXPECT_NE(t->getConfig().screens(false).item[0]->connections.item[0]->options.find("width"), nullptr);
  // The file still names the deleted connection, since cleaning the current terminal waits for the
  // user's save.
  EXPECT_NE(fileText(path("config.vxc")).find("desk"), std::string::npos);
}

}  // namespace
