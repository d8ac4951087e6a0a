// The utility pages of hidden terminals, terminal versions, terminal groups, the speed test and the update
// images, on the headless engine with a temporary installation; the speed test against the simulated terminal
// and the restarts against its command server in a private network namespace.
#include "common/fileio.h"
#include "common/groups.h"
#include "common/specLoad.h"
#include "common/speedTest.h"
#include "common/versionController.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/utf.h"
#include "tests/support/mainPageFixture.h"
#include "tests/support/netns.h"
#include "tests/support/pluginFiles.h"
#include "tests/support/testValues.h"
#include "tests/support/toolProcess.h"
#include "vxc/model/loadEverything.h"
#include "vxc/page/consoleState.h"
#include "vxc/shell/mainEvents.h"
#include "vxc/shell/mainPage.h"
#include "vxc/terminals/terminalCommands.h"
#include "vxc/utilities/utilities.h"
#include "vxc/utilities/utilities_terminals.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nettest::macOf;

using vxtest::utf8;

using vxtest::ip;

// Base for the page tests below: a test calls show() with a utility number, drives the built page
// through ui as a user would, then checks the boxes, the in-memory tables and the files of the
// temporary installation. The group table and the plug-in list are shared by the whole process, so
// they are emptied around each test and nothing carries over to the next one.
class terminalPagesTest : public vxctest::mainPageFixture {
 protected:
  terminalPagesTest() : mainPageFixture(0x7C58) {}

  void SetUp() override {
    mainPageFixture::SetUp();
    console().consoleMode = toolsMode;
    loadMainDocument();
    // Clicks made through ui reach the console's own handlers by this hook, so a test exercises
    // the same path as a user; without it the buttons would do nothing.
    HTMLayoutWindowAttachEventHandler(page, mainEventProc, nullptr, HANDLE_BEHAVIOR_EVENT);
    groups::table().clear();
  }
  void TearDown() override {
    // Faults go first: one that a test armed but did not use up would otherwise strike the
    // clean-up that follows.
    vxfs::clearFaults();
    groups::table().clear();
    specLibraries.clear();
    mainPageFixture::TearDown();
  }
  // Selects the utility and builds the page anew, then pumps the messages still queued so that a
  // test sees the finished page. The numbers used here are 11 for hidden terminals, 12 for the
  // speed test, 13 for versions, 15 for groups and 17 for update images.
  void show(int utility) {
    console().currentUtility = static_cast<utilityNumber>(utility);
    buildMainPage();
    ui.pump();
  }
  // A terminal's folder is its MAC with dots for colons, so 00:11:22:33:44:01 keeps its files in
  // "00.11.22.33.44.01/". The result is a path for the install helpers; fault injection takes the
  // console's form of it, which install.console() gives.
  std::string folderOf(const char* dotted) const { return install.folder(12) + dotted + "/"; }
  std::vector<std::u16string> boxTexts() const {
    std::vector<std::u16string> out;
    for (const auto& b : boxes.shown()) out.push_back(b.box.text);
    return out;
  }
  // Version folders under the TFTP root and the plug-ins loaded, as the console finds them at start.
  void installVersions(const std::vector<std::string>& folders, const std::vector<std::string>& plugins) {
    for (const std::string& name : folders) {
      install.writeFile(install.folder(6) + name + "/version", name + "\n");
      // The content names the version, so a test that reads a copied image can tell which folder
      // it came from.
      install.writeFile(install.folder(6) + name + "/varnex.pxe", "pxe " + name);
      install.writeFile(install.folder(6) + name + "/packages", "list");
    }
    // Both lists are emptied before they are filled, so the pages see exactly the folders and
    // plug-ins the test named, whatever was loaded before.
    installedVersions.reset();
    installedVersions.scan(install.consoleFolder(6).c_str());
    specLibraries.clear();
    for (const std::string& p : plugins)
      specLibraries.loadLibrary(vxtest::TempInstall::console(vxtest::pluginFolder(p)).c_str());
  }
};

// ---------------------------------------------------------------- hidden terminals

TEST_F(terminalPagesTest, hiddenTerminalsAreListedAndUntickedOnesComeBack) {
  ::terminal* a = addTerminal("00:11:22:33:44:01", "a");
  ::terminal* b = addTerminal("00:11:22:33:44:02", "b");
  ::terminal* c = addTerminal("00:11:22:33:44:03", "c");
  // Not hidden, so it must not get a row.
  addTerminal("00:11:22:33:44:04", "shown");
  ::terminal* cd = addTerminal("CD:CD:CD:CD:CD:CD", "cd");
  // CD:CD:CD:CD:CD:CD is hidden and saved like the other three, yet the page leaves it out: four
  // terminals are hidden and three checkboxes are expected.
  for (::terminal* t : {a, b, c, cd}) {
    t->setHidden(true);
    ASSERT_TRUE(t->saveHidden());
  }
  show(11);
  EXPECT_EQ(ui.count("table#hidden_list button[type=checkbox]"), 3u);
  EXPECT_FALSE(ui.exists("button[tlgID='CD:CD:CD:CD:CD:CD']"));
  EXPECT_TRUE(ui.has_state("button[tlgID='00:11:22:33:44:01']", STATE_CHECKED));

  // A tick means "stay hidden". Rows 1 and 3 are unticked here, so the save deletes their "hidden"
  // files, while row 2 keeps its file and is the one row left on the rebuilt page.
  ui.click("button[tlgID='00:11:22:33:44:01']");
  ui.click("button[tlgID='00:11:22:33:44:03']");
  ui.click("button#saveHiddenList");
  EXPECT_FALSE(a->isHidden());
  EXPECT_FALSE(install.exists(folderOf("00.11.22.33.44.01") + "hidden"));
  EXPECT_TRUE(install.exists(folderOf("00.11.22.33.44.02") + "hidden"));
  EXPECT_FALSE(install.exists(folderOf("00.11.22.33.44.03") + "hidden"));
  EXPECT_EQ(ui.count("table#hidden_list button[type=checkbox]"), 1u);
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(terminalPagesTest, aHiddenFileThatStaysKeepsTheTerminalHiddenAndSaysSo) {
  ::terminal* a = addTerminal("00:11:22:33:44:01", "a");
  a->setHidden(true);
  ASSERT_TRUE(a->saveHidden());
  show(11);
  ui.click("button[tlgID='00:11:22:33:44:01']");
  // Armed after the row is unticked and for this one path, so the removal that fails is the one
  // made by the save.
  vxfs::failNext(vxfs::Op::remove, install.console(folderOf("00.11.22.33.44.01") + "hidden"));
  ui.click("button#saveHiddenList");
  // The flag in memory must agree with the disk: had it been cleared while the file stayed, the
  // terminal would show now and be hidden again at the next load.
  EXPECT_TRUE(a->isHidden());
  EXPECT_TRUE(install.exists(folderOf("00.11.22.33.44.01") + "hidden"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Ошибка");
  EXPECT_EQ(ui.count("table#hidden_list button[type=checkbox]"), 1u);
}

TEST_F(terminalPagesTest, aRowWhoseTerminalWentAwayChangesNothing) {
  ::terminal* a = addTerminal("00:11:22:33:44:01", "a");
  // The flag alone is enough for a row; no "hidden" file is written in this test.
  a->setHidden(true);
  show(11);
  ui.click("button[tlgID='00:11:22:33:44:01']");
  // The row now names a MAC that no terminal has, as if the terminal had been removed while the
  // page was open. The save must skip it, not fall back on another terminal.
  ui.find("button[tlgID='00:11:22:33:44:01']").set_attribute("tlgID", u"00:11:22:33:44:99");
  ui.click("button#saveHiddenList");
  EXPECT_TRUE(a->isHidden());
  EXPECT_FALSE(ui.has_state("button[tlgID='00:11:22:33:44:99']", STATE_CHECKED));  // not rebuilt
}

// ---------------------------------------------------------------- terminal versions

TEST_F(terminalPagesTest, versionRowsShowTheVersionsEscapedAndMarkUnknownOnes) {
  installVersions({"7.1.15", "6.2.79"}, {"6.2.79", "7.1.15"});
  ::terminal* a = addTerminal("00:11:22:33:44:01", "a", ip(192, 0, 2, 5));
  ::terminal* b = addTerminal("00:11:22:33:44:02", "b");
  ::terminal* c = addTerminal("00:11:22:33:44:03", "c");
  addTerminal("00:11:22:33:44:04", "none");
  addTerminal("FF:FF:FF:FF:FF:01", "group");
  // Written straight into the field, with no "version" file, because the page takes its rows from
  // memory.
  std::strcpy(a->version, "7.1.15");
  std::strcpy(b->version, "5.0.1");
  std::strcpy(c->version, "<b>\"x");  // from a hello
  show(13);
  // Five entries were added, but the one whose MAC starts with FF:FF:FF:FF:FF is a group's
  // pseudo-terminal and gets no row.
  EXPECT_EQ(ui.count("button#versionTerminal"), 4u);
  // The "(?)" is added to a version that is not among the installed ones; 7.1.15 stays bare.
  EXPECT_EQ(ui.attribute("button[tlgID='00:11:22:33:44:02']", "version"), u"5.0.1 (?)");
  EXPECT_EQ(ui.attribute("button[tlgID='00:11:22:33:44:03']", "version"), u"<b>\"x (?)");
  // A b element inside the table would mean that the version text had been inserted as markup.
  EXPECT_FALSE(ui.exists("table#terminalsVersions_list b"));
  const std::string rows = ui.html("table#terminalsVersions_list");
  EXPECT_NE(rows.find("192.0.2.5"), std::string::npos);
  EXPECT_NE(rows.find("Без версии"), std::string::npos);
  // The selected option gets a "*", so a single comparison covers the values, their order and the
  // default choice.
  std::vector<std::string> from;
  for (const auto& o : ui.find_all("select#version_change_from option")) {
    from.push_back(utf8(o.attribute("value")) + (o.get_attribute("selected") ? "*" : ""));
  }
  // Ascending, and the second newest installed version chosen.
  EXPECT_EQ(from, (std::vector<std::string>{"5.0.1 (?)", "7.1.15", "<b>\"x (?)", "noversion*"}));
  EXPECT_EQ(ui.attribute("select#version_change_to option[selected]", "value"), u"6.2.79");
}

TEST_F(terminalPagesTest, tickingByVersionAllAndNoneKeepsTheCount) {
  installVersions({"7.1.15", "6.2.79"}, {"6.2.79", "7.1.15"});
  // Three terminals on 6.2.79, one on 9.9.9 and one with no version: the counts expected below are
  // 3, 1 and 1, and 5 for all.
  for (const char* m : {"00:11:22:33:44:01", "00:11:22:33:44:02", "00:11:22:33:44:03"})
    std::strcpy(addTerminal(m, "t")->version, "6.2.79");
  std::strcpy(addTerminal("00:11:22:33:44:04", "t")->version, "9.9.9");
  addTerminal("00:11:22:33:44:05", "t");
  show(13);
  tickTerminalsByVersion("6.2.79");
  EXPECT_EQ(console().tickedTerminals, 3);
  // The version is given in its displayed form, with the mark. The new choice replaces the old
  // ticks: the count falls from 3 to 1, it does not grow to 4.
  tickTerminalsByVersion("9.9.9 (?)");
  EXPECT_EQ(console().tickedTerminals, 1);
  EXPECT_TRUE(ui.has_state("button[tlgID='00:11:22:33:44:04']", STATE_CHECKED));
  ASSERT_TRUE(ui.choose("select#version_change_from", "option[value='6.2.79']"));
  ui.click("button#selectVersion");
  EXPECT_EQ(console().tickedTerminals, 3);
  ASSERT_TRUE(ui.choose("select#version_change_from", "option[value=noversion]"));
  ui.click("button#selectVersion");
  EXPECT_EQ(console().tickedTerminals, 1);
  EXPECT_TRUE(ui.has_state("button[tlgID='00:11:22:33:44:05']", STATE_CHECKED));
  ui.click("button#selectAllVersions");
  EXPECT_EQ(console().tickedTerminals, 5);
  // The row was ticked by the button before, so this click unticks it and the count goes from 5 to
  // 4.
  ui.click("button[tlgID='00:11:22:33:44:02']");
  EXPECT_EQ(console().tickedTerminals, 4);
  // The answer is queued before the click because the box is shown, and answered, inside the click
  // itself. Cancel leaves the terminals and the ticks as they are.
  boxes.answer(vxwin::IDCANCEL);
  ui.click("button#changeToVersion");
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"Установить на 4 терминалах версию 6.2.79?");
  ui.click("button#selectNoneVersions");
  EXPECT_EQ(console().tickedTerminals, 0);
  ui.click("button#changeToVersion");
  EXPECT_EQ(boxes.shown().back().box.text, u"Не выбрано ни одного терминала.");
}

TEST_F(terminalPagesTest, theQuestionSaysTerminalInTheSingularAfterADigitOne) {
  installVersions({"6.2.79"}, {"6.2.79"});
  addTerminal("00:11:22:33:44:01", "t");
  show(13);
  // The word follows the last digit alone: 1, 21 and 101 take the singular, and so does 11, while
  // 12 and 20 take the plural.
  const std::pair<int, const char16_t*> cases[] = {
      {1, u"терминале"},  {11, u"терминале"}, {21, u"терминале"},  {101, u"терминале"},
      {2, u"терминалах"}, {5, u"терминалах"}, {12, u"терминалах"}, {20, u"терминалах"},
  };
  for (const auto& [count, word] : cases) {
    // The counter is set by hand, since the question is worded from it and not from the rows; one
    // terminal is therefore enough to test 101. Cancel stops the change before any terminal is
    // touched.
    console().tickedTerminals = count;
    boxes.answer(vxwin::IDCANCEL);
    changeToVersion();
    const std::u16string text = boxes.shown().back().box.text;
    EXPECT_NE(text.find(word), std::u16string::npos) << count;
    // A match at position 0 with a space after the number ties the text to this exact count, so
    // that 1 cannot pass for 11 or 101.
    EXPECT_EQ(text.find(u"Установить на " + vxfs::fromUtf8(std::to_string(count)) + u" "), 0u) << count;
  }
}

TEST_F(terminalPagesTest, changingTheVersionWritesAndClearsTheFilesAndRebuildsThePage) {
  installVersions({"7.1.15", "6.2.79"}, {"6.2.79", "7.1.15"});
  ::terminal* a = addTerminal("00:11:22:33:44:01", "a");
  ::terminal* b = addTerminal("00:11:22:33:44:02", "b");
  // The qualified call picks the setVersion of the base class terminalID. With b on a version and
  // a on none, the change below covers both replacing a file and creating one.
  ASSERT_TRUE(b->terminalID::setVersion("6.2.79"));
  show(13);
  ui.click("button#selectAllVersions");
  ASSERT_TRUE(ui.choose("select#version_change_to", "option[value='7.1.15']"));
  boxes.answer(vxwin::IDOK);
  ui.click("button#changeToVersion");
  EXPECT_STREQ(a->version, "7.1.15");
  EXPECT_EQ(install.readFile(folderOf("00.11.22.33.44.01") + "version"), "7.1.15");
  // rfind with position 0 is a "starts with" test, so anything that follows the version in the
  // file is accepted here.
  EXPECT_EQ(install.readFile(folderOf("00.11.22.33.44.02") + "version").rfind("7.1.15", 0), 0u);
  // The rebuilt page starts with no ticks. The next click therefore ticks b alone, and a keeps
  // 7.1.15 in the second change.
  EXPECT_EQ(console().tickedTerminals, 0);
  EXPECT_NE(terminalLogText().find("Changed version '6.2.79' => '7.1.15'. Source: configurator."), std::string::npos);

  ui.click("button[tlgID='00:11:22:33:44:02']");
  ASSERT_TRUE(ui.choose("select#version_change_to", "option[value=noversion]"));
  boxes.answer(vxwin::IDOK);
  ui.click("button#changeToVersion");
  // Choosing "noversion" empties the field and deletes the file; it does not leave an empty
  // "version" file behind.
  EXPECT_EQ(b->version[0], 0);
  EXPECT_FALSE(install.exists(folderOf("00.11.22.33.44.02") + "version"));
  EXPECT_EQ(ui.attribute("button[tlgID='00:11:22:33:44:02']", "version"), u"");
}

// A "version" file that cannot be written: one box names it with the reason, the terminal and its row keep
// the version on disk, and the other ticked terminals change.
TEST_F(terminalPagesTest, aVersionFileThatCannotBeWrittenIsToldAndItsRowShowsTheVersionOnDisk) {
  installVersions({"7.1.15", "6.2.79"}, {"6.2.79", "7.1.15"});
  ::terminal* a = addTerminal("00:11:22:33:44:01", "a");
  ::terminal* b = addTerminal("00:11:22:33:44:02", "b");
  ASSERT_TRUE(a->terminalID::setVersion("6.2.79"));
  ASSERT_TRUE(b->terminalID::setVersion("6.2.79"));
  show(13);
  ui.click("button#selectAllVersions");
  ASSERT_TRUE(ui.choose("select#version_change_to", "option[value='7.1.15']"));
  boxes.answer(vxwin::IDOK);
  // The failure comes at the rename onto the final name, so the old file is still whole. The path
  // belongs to the first terminal, which leaves the second free to change.
  vxfs::failNext(vxfs::Op::rename, vxtest::TempInstall::console(folderOf("00.11.22.33.44.01") + "version"), ENOSPC);
  ui.click("button#changeToVersion");
  vxfs::clearFaults();
  // The first box is the question answered with OK, the second is the error.
  ASSERT_EQ(boxes.shown().size(), 2u);
  const std::u16string box = boxes.shown()[1].box.text;
  EXPECT_NE(box.find(u"00.11.22.33.44.01/version: на диске нет места"), std::u16string::npos);
  EXPECT_EQ(box.find(u"00.11.22.33.44.02"), std::u16string::npos);
  // Memory, file and row must all still say 6.2.79; a row with the new version would claim a
  // change that the disk does not hold.
  EXPECT_STREQ(a->version, "6.2.79");
  EXPECT_EQ(install.readFile(folderOf("00.11.22.33.44.01") + "version").rfind("6.2.79", 0), 0u);
  EXPECT_EQ(ui.attribute("button[tlgID='00:11:22:33:44:01']", "version"), u"6.2.79");
  EXPECT_STREQ(b->version, "7.1.15");
  EXPECT_EQ(ui.attribute("button[tlgID='00:11:22:33:44:02']", "version"), u"7.1.15");
}

// The restart goes to every ticked terminal with an address of its own, never to 0 or to 255.255.255.255.
TEST_F(terminalPagesTest, restartsGoOnlyToTerminalsWithAnAddressOfTheirOwn) {
  const std::string tool = vxtest::toolPath("vxsim_terminal");
  if (tool.empty()) GTEST_SKIP() << "tools/vxsim_terminal is not built";
  ::terminal* zero = addTerminal("00:11:22:33:44:01", "zero", 0);
  ::terminal* all = addTerminal("00:11:22:33:44:02", "broadcast", 0xFFFFFFFFu);
  ::terminal* own = addTerminal("00:11:22:33:44:03", "own", ip(127, 0, 0, 1));
  (void)zero, (void)all, (void)own;
  const std::string record = install.folder(10) + "restarts.txt";
  setTerminalReplyTimeoutForTests(600);
  // The body reports by number: 1 when the server did not come up, 2 when it ended badly or did
  // not end in time, 0 when all went well. The checks of the files are made after it returns.
  const int rc = vxtest::runInPrivateNetwork([&] {
    // The server runs for one command and writes it to the record file, so the record shows what
    // arrived.
    vxtest::ToolProcess server({tool, "commands", "--count", "1", "--record", record});
    // Waiting for "ready" keeps the restart from being sent before the server listens.
    if (server.line() != "ready") return 1;
    for (const char16_t* mac : {u"00:11:22:33:44:01", u"00:11:22:33:44:02", u"00:11:22:33:44:03"})
      setTerminalVersion(mac, "6.2.79", true);
    return server.wait(60000) == 0 ? 0 : 2;
  });
  if (rc == vxtest::noNamespace) GTEST_SKIP() << vxtest::needsRoot;
  ASSERT_EQ(rc, 0);
  // Three terminals were asked to restart and one restart was recorded. The version file is still
  // written for all three, as the loop below checks: a missing address holds back the restart, not
  // the change.
  EXPECT_EQ(install.readFile(record), "restart\n");
  for (const char* dotted : {"00.11.22.33.44.01", "00.11.22.33.44.02", "00.11.22.33.44.03"})
    EXPECT_EQ(install.readFile(folderOf(dotted) + "version").rfind("6.2.79", 0), 0u) << dotted;
}

// ---------------------------------------------------------------- terminal groups

groupRecord group(std::uint32_t number, std::uint32_t network, std::uint32_t prefix, const char16_t* name) {
  groupRecord r;
  r.number = number;
  r.network = network;
  r.prefix = prefix;
  r.name = name;
  return r;
}

// Starts each test with groups 1 and 2 for subnets and group 4 for all terminals, leaving 3 as a
// gap for new groups. Every group also has a pseudo-terminal with the MAC FF:FF:FF:FF:FF:number
// and a folder of its own, so a test can follow a group in the table, in the terminal list and on
// disk.
class groupsPageTest : public terminalPagesTest {
 protected:
  void SetUp() override {
    terminalPagesTest::SetUp();
    // Network 0 with prefix 0 is the group of all terminals; the page shows it apart from the rows
    // of the subnets.
    groups::table() = {group(1, ip(10, 0, 0, 0), 24, u"Склад"), group(2, ip(10, 0, 1, 0), 24, u"Офис"),
                       group(4, 0, 0, u"Все")};
    // The groups go through the file, so that loadGroups() makes the pseudo-terminals from what
    // was saved. The page is built last, when the table, the terminals and the folders are in
    // place.
    ASSERT_TRUE(groups::save());
    loadGroups();
    for (const char* n : {"FF.FF.FF.FF.FF.01", "FF.FF.FF.FF.FF.02", "FF.FF.FF.FF.FF.04"})
      install.writeFile(folderOf(n) + "config.vxc", "");
    show(15);
  }
  void TearDown() override {
    // The groups' pseudo-terminals that loading made (and the page kept) belong to nobody else.
    currentTerminal = nullptr;
    // Collected first and removed afterwards, because removing entries while walking the table by
    // index could skip some.
    std::vector<::terminal*> groupsMade;
    terminalTable& all = uiTerminals::all();
    for (std::int32_t i = 0; i < all.count(); ++i) {
      ::terminal* t = all.entry(i);
      // Terminals in "owned" are freed by the fixture; deleting one of them here would free it
      // twice.
      bool ownedHere = false;
      for (const auto& o : owned) ownedHere = ownedHere || o.get() == t;
      if (t && !ownedHere) groupsMade.push_back(t);
    }
    for (::terminal* t : groupsMade) {
      // Out of the table before the delete, so the table does not hold a pointer to freed memory.
      uiTerminals::remove(t);
      delete t;
    }
    terminalPagesTest::TearDown();
  }
  std::vector<std::uint32_t> numbers() const {
    std::vector<std::uint32_t> out;
    for (const groupRecord& r : groups::table()) out.push_back(r.number);
    return out;
  }
  // The group number is the last byte of the MAC, so hasEntry(3) looks for FF:FF:FF:FF:FF:03.
  bool hasEntry(std::uint8_t n) const {
    const std::uint8_t bytes[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, n};
    return uiTerminals::findByMAC(MAC(bytes)) != nullptr;
  }
};

TEST_F(groupsPageTest, thePageShowsTheSubnetRowsAndTheGroupOfAllTerminals) {
  // Three groups but two rows: the group of all terminals has its own block with a checkbox, which
  // is ticked because the group exists.
  EXPECT_EQ(ui.count("table#groups_editor tr[groupid]"), 2u);
  EXPECT_EQ(ui.attribute("input#ip_editValue1", "value"), u"10.0.0.0");
  EXPECT_EQ(ui.attribute("input#mask_editValue2", "value"), u"24");
  EXPECT_EQ(ui.attribute("div#groupAll", "groupid"), u"4");
  EXPECT_TRUE(ui.has_state("button#groupAll_check", STATE_CHECKED));
  EXPECT_EQ(ui.attribute("input#name_editValue4", "value"), u"Все");
}

TEST_F(groupsPageTest, newNumbersFillTheGapsAndStopBefore255) {
  // The lowest free number is taken: 1, 2 and 4 are in use, which gives 3.
  EXPECT_EQ(newGroupId(), 3u);
  ui.click("button#addGroup");
  // The new row goes in above the existing ones, which is why a later test has to move it down to
  // place it after group 2.
  EXPECT_EQ(ui.find("table#groups_editor").child(1).attribute("groupid"), u"3");
  EXPECT_EQ(ui.attribute("input#ip_editValue3", "class"), u"error_ip");
  EXPECT_EQ(ui.attribute("input#name_editValue3", "value"), u"Группа 03");
  // The row just added is not saved yet, but its number counts as taken; otherwise a second new
  // row would get 3 as well.
  EXPECT_EQ(newGroupId(), 5u);
  groups::table().clear();
  // Numbers 1 to 254 are all used, and 0 as the answer means that none is left.
  for (std::uint32_t n = 1; n <= 254; ++n) groups::table().push_back(group(n, ip(10, 0, std::uint8_t(n), 0), 24, u""));
  EXPECT_EQ(newGroupId(), 0u);  // 255 would make the invalid MAC FF:FF:FF:FF:FF:FF
  ui.click("button#addGroup");
  EXPECT_EQ(boxes.shown().back().box.text,
            u"Вы создали максимально допустимое количество групп. Более 255 групп создать невозможно.");
}

TEST(groupMask, masksReadAsCountsOrDottedMasks) {
  const std::pair<const char16_t*, std::uint32_t> cases[] = {
      {u"24", 24},
      {u" 24 ", 24},
      {u"255.255.255.0", 24},
      {u"255.255.255.128", 25},
      {u"255.0.255.0", 8},
      {u"0", 0},
      {u"33", 0},
      {u"-1", 0},
      {u"24a", 0},
      {u"0.0.0.0", 0},
      {u"", 0},
  };
  for (const auto& [text, bits] : cases) {
    groupRecord r;
    // A value that no case yields, to show that a refused text leaves the record untouched.
    r.prefix = 99;
    EXPECT_EQ(parseGroupRow(text, &r), bits) << utf8(text);
    EXPECT_EQ(r.prefix, bits ? bits : 99u) << utf8(text);
  }
}

TEST_F(groupsPageTest, aGroupNameTakesEveryRussianLetter) {
  // Ё and ё lie outside the unbroken А to я range in Unicode, so an input filter built on that
  // range alone would drop them.
  for (const char16_t* name : {u"Учёт", u"ЁЛКИ и ели", u"Склад 2/б"}) {
    SCOPED_TRACE(vxutf::toUtf8(name));
    EXPECT_TRUE(ui.set_value("input#name_editValue1", name));
    EXPECT_EQ(ui.text("input#name_editValue1"), name);
  }
}

TEST_F(groupsPageTest, aSaveWritesTheRowsInOrderAndDeletesTheDroppedGroupsFolders) {
  // The steps leave row 2 first, then the new row 3 moved down below it; the group of all
  // terminals is saved last, which gives 2, 3, 4.
  ui.click("button#group_delete1");
  ui.click("button#group_up2");  // already first: nothing moves
  ui.click("button#addGroup");
  ui.set_value("input#ip_editValue3", u"192.168.5.0");
  ui.set_value("input#mask_editValue3", u"255.255.255.0");
  ui.set_value("input#name_editValue3", u"Новая");
  ui.click("button#group_down3");
  boxes.answer(vxwin::IDOK);
  ui.click("button#saveGroupsList");
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text,
            u"При сохранении будут удалены следующие конфигурации групп:\nСклад\nПродолжить?");
  EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{2, 3, 4}));
  // Emptied and read back, so the second comparison checks the file and not what the save left in
  // memory.
  groups::table().clear();
  ASSERT_TRUE(groups::load());
  EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{2, 3, 4}));
  // The dotted mask typed above is stored as a prefix length, and the number is padded to two
  // digits.
  EXPECT_EQ(groups::formatLine(groups::table()[1]), u"03 192.168.5.0/24 Новая\r\n");
  EXPECT_FALSE(install.exists(folderOf("FF.FF.FF.FF.FF.01")));
  EXPECT_TRUE(install.exists(folderOf("FF.FF.FF.FF.FF.02") + "config.vxc"));
  // The pseudo-terminals follow the table: the one of the dropped group is gone and the new group
  // has got its own.
  EXPECT_FALSE(hasEntry(1));
  EXPECT_TRUE(hasEntry(3));
  EXPECT_FALSE(console().groupsChanged);
}

TEST_F(groupsPageTest, aFailedWriteDeletesNothingAndKeepsTheGroups) {
  ui.click("button#group_delete1");
  // Both the opening and the renaming of the groups' file are made to fail, so the write cannot
  // succeed whichever of the two it comes to first.
  vxfs::failNext(vxfs::Op::open, install.console(install.folder(8) + "default.vxc"));
  vxfs::failNext(vxfs::Op::rename, install.console(install.folder(8) + "default.vxc"));
  boxes.answer(vxwin::IDOK);
  ui.click("button#saveGroupsList");
  vxfs::clearFaults();
  // Folders and pseudo-terminals may go only after the file is written. Otherwise a failed save
  // would leave group 1 listed on disk with its configuration lost.
  EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{1, 2, 4}));
  EXPECT_TRUE(install.exists(folderOf("FF.FF.FF.FF.FF.01") + "config.vxc"));
  EXPECT_TRUE(hasEntry(1));
  EXPECT_EQ(boxes.shown().back().box.caption, u"Ошибка");
  // Still marked as changed, so the edits on the page can be saved again.
  EXPECT_TRUE(console().groupsChanged);
}

TEST_F(groupsPageTest, anUnreadableRowLeavesEveryGroupInPlace) {
  ui.click("button#group_delete1");
  // A row whose number input went wrong: it passes the checks of the inputs but cannot be read.
  ui.find("table#groups_editor tr[groupid='2']").set_attribute("groupid", u"0");
  boxes.answer(vxwin::IDOK);
  ui.click("button#saveGroupsList");
  // One bad row gives up the whole save, including the deletion of group 1 that was already
  // confirmed.
  EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{1, 2, 4}));
  EXPECT_TRUE(hasEntry(1) && hasEntry(2) && hasEntry(4));
  EXPECT_TRUE(install.exists(folderOf("FF.FF.FF.FF.FF.01") + "config.vxc"));
}

TEST_F(groupsPageTest, badMasksAndAddressesAreRefusedWithTheirText) {
  ui.click("button#addGroup");
  // The new row has neither a mask nor an address. The mask is checked first, so its text is the
  // one shown; the address is reported once the mask is good.
  ui.click("button#saveGroupsList");
  EXPECT_EQ(boxes.shown().back().box.text,
            u"Ошибочно задана маска группы 0.Маска должна быть задана либо числом от 1 до 32, либо IP вида "
            u"255.255.255.0");
  ui.set_value("input#mask_editValue3", u"16");
  ui.click("button#saveGroupsList");
  EXPECT_EQ(boxes.shown().back().box.text, u"Ошибочно задан IP группы 0.0.0.0");
  EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{1, 2, 4}));
}

TEST_F(groupsPageTest, droppingTheGroupOfAllTerminalsNamesItAndDeletesItsFolder) {
  ui.click("button#groupAll_check");
  // After Cancel the table is unchanged but the checkbox stays unticked, so the second save asks
  // the same question again.
  boxes.answer(vxwin::IDCANCEL);
  ui.click("button#saveGroupsList");
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"При сохранении будут удалены следующие конфигурации групп:\nВсе\nПродолжить?");
  EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{1, 2, 4}));
  boxes.answer(vxwin::IDOK);
  ui.click("button#saveGroupsList");
  EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_FALSE(install.exists(folderOf("FF.FF.FF.FF.FF.04")));
  EXPECT_FALSE(hasEntry(4));
}

TEST_F(groupsPageTest, aNewGroupOfAllTerminalsKeepsItsNumberAtTheNextSave) {
  // Drops group 4, the last record, so the page is built with no group of all terminals.
  groups::table().pop_back();
  ASSERT_TRUE(groups::save());
  show(15);
  // Until the group is saved, "all" stands where its number would be, also in the ids of its
  // inputs.
  EXPECT_EQ(ui.attribute("div#groupAll", "groupid"), u"all");
  EXPECT_TRUE(ui.has_state("input#name_editValueall", STATE_DISABLED));
  ui.click("button#groupAll_check");
  ui.set_value("input#name_editValueall", u"Прочие");
  ui.click("button#saveGroupsList");
  EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{1, 2, 3}));
  // The page must now carry the real number. If it still said "all", the next save would treat the
  // group as new and could number it again.
  EXPECT_EQ(ui.attribute("div#groupAll", "groupid"), u"3");
  // Set by hand so that the second save runs although nothing was edited.
  console().groupsChanged = true;
  ui.click("button#saveGroupsList");
  EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(groups::table().back().name, u"Прочие");
}

TEST_F(groupsPageTest, savingAwayTheCurrentGroupLeavesNoDanglingCurrentTerminal) {
  const std::uint8_t bytes[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1};
  // Points at the pseudo-terminal of group 1, which the save below deletes; the pointer must be
  // cleared along with it.
  currentTerminal = uiTerminals::findByMAC(MAC(bytes));
  ::terminal* kept = uiTerminals::findByMAC(MAC(std::array<std::uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2}.data()));
  ASSERT_NE(currentTerminal, nullptr);
  ui.click("button#group_delete1");
  boxes.answer(vxwin::IDOK);
  ui.click("button#saveGroupsList");
  EXPECT_EQ(currentTerminal, nullptr);
  // The same object as before: groups that stay keep their pseudo-terminals, so pointers to them
  // held elsewhere remain valid.
  EXPECT_EQ(uiTerminals::findByMAC(MAC(std::array<std::uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2}.data())), kept);
}

TEST_F(groupsPageTest, restoreAndConfigurationButtons) {
  ui.click("button#restoreGroupsList");  // nothing changed: nothing happens
  ui.click("button#group_delete1");
  ui.click("button#restoreGroupsList");
  EXPECT_EQ(ui.count("table#groups_editor tr[groupid]"), 2u);
  EXPECT_FALSE(console().groupsChanged);
  ui.click("button#group_config2");
  // The button leaves the tools for the configuration of the group's pseudo-terminal, recognised
  // by the 2 in the last byte of its MAC.
  EXPECT_EQ(console().consoleMode, 0);
  ASSERT_NE(currentTerminal, nullptr);
  EXPECT_EQ(currentTerminal->mac.b[5], 2);
  console().consoleMode = toolsMode;
  show(15);
  // A number that no group has, as when the group disappeared after the page was built.
  ui.find("button#group_config2").set_attribute("groupid", u"77");
  ui.click("button#group_config2");
  EXPECT_EQ(boxes.shown().back().box.text, u"Группа не найдена.");
}

// ---------------------------------------------------------------- speed test

TEST(speedFigures, speedsAndTimesAsThePageShowsThem) {
  // Kilobytes and milliseconds give kilobytes per second, cut to a whole number: 25000 * 1000 /
  // 20000 = 1250, and 3 * 1000 / 7 = 428. A time of 0 gives 0, and a huge result is capped at
  // INT32_MAX / 100.
  EXPECT_EQ(speedTest_speed(25000, 20000), 1250);
  EXPECT_EQ(speedTest_speed(25000, 0), 0);
  EXPECT_EQ(speedTest_speed(0xFFFFFFFFu, 1), INT32_MAX / 100);
  EXPECT_EQ(speedTest_speed(3, 7), 428);
  // Times are shown in hundredths with the last digit of the milliseconds dropped: 20345 becomes
  // 20.34 and 20005 becomes 20.00. The terminal's count arrives as text and has to be escaped
  // before it enters the page.
  const std::u16string text = speedResultText(25000, 20345, u"<i>24999</i>", true, 10, 20005);
  EXPECT_NE(text.find(u"Прошло времени: 20.34 секунд<br>"), std::u16string::npos);
  EXPECT_NE(text.find(u"Прошло времени: 20.00 секунд<br>"), std::u16string::npos);
  EXPECT_NE(text.find(u"Терминал получил: &lt;i&gt;24999&lt;/i&gt; Килобайт<br><br>"), std::u16string::npos);
  EXPECT_NE(text.find(u"Сервер получил: 10 Килобайт<br>"), std::u16string::npos);
  const std::u16string silent = speedResultText(1, 0, u"1", false, 0, 0);
  EXPECT_NE(silent.find(u"Скорость RDP: <b>0 Килобайт в секунду</b><br><br><br>Сообщения от терминала не были "
                        u"получены."),
            std::u16string::npos);
  // With no messages back, the part about the return channel is left out altogether instead of
  // showing zeros.
  EXPECT_EQ(silent.find(u"обратного"), std::u16string::npos);
}

TEST(speedMessages, checksOfCodeAndLength) {
  speedTestMessage m{};
  m.code = 3;
  m.setLength(10);
  // The size received must be the stated length plus a 4-byte header: 10 + 4 = 14.
  EXPECT_TRUE(speedTest_checkMessage(m, 14));
  EXPECT_FALSE(speedTest_checkMessage(m, 1028));
  // A wrong size also clears the code, so the message cannot be taken for a valid one later.
  EXPECT_EQ(m.code, 0);
  m.code = 5;
  m.setLength(0);
  EXPECT_FALSE(speedTest_checkMessage(m, 4));
  // Here the size fits, 0 + 4 = 4, but the code is not the one for data. The code is kept, so the
  // caller can still see what kind of message came.
  EXPECT_EQ(m.code, 5);
  initSpeedTestBlock();
  speedTest_fillPacket(m);
  EXPECT_EQ(m.code, 3);
  EXPECT_EQ(m.length(), 1024u);
}

// Points the console at a simulated terminal through the VARNEX_VCHANNEL variable. The environment
// belongs to the whole process, so the value found at the start is put back at the end.
class speedPageTest : public terminalPagesTest {
 protected:
  std::string socketPath;
  std::string savedChannel;
  bool hadChannel = false;
  void SetUp() override {
    terminalPagesTest::SetUp();
    const char* old = std::getenv("VARNEX_VCHANNEL");
    // Kept apart from the value, because a variable that was unset must be unset again and not set
    // to an empty string.
    hadChannel = old != nullptr;
    if (old) savedChannel = old;
    socketPath = install.runFolder() + "vchannel.sock";
    // Short times in place of the defaults, with a sending time of 0; TearDown restores the
    // defaults.
    speedTest_timing() = speedTestTiming{0, 1500, 3000};
    show(12);
  }
  void TearDown() override {
    speedTest_timing() = speedTestTiming{};
    if (hadChannel) setenv("VARNEX_VCHANNEL", savedChannel.c_str(), 1);
    else unsetenv("VARNEX_VCHANNEL");
    terminalPagesTest::TearDown();
  }
  // Starts the simulated terminal and returns null when the tool is not built, on which the tests
  // skip. The caller has to hold the result for as long as it measures.
  std::unique_ptr<vxtest::ToolProcess> peer(std::vector<std::string> args) {
    const std::string tool = vxtest::toolPath("vxsim_terminal");
    if (tool.empty()) return nullptr;
    std::vector<std::string> argv{tool, "speed", "--socket", socketPath};
    argv.insert(argv.end(), args.begin(), args.end());
    auto p = std::make_unique<vxtest::ToolProcess>(argv);
    // The variable is set after the peer reports ready, so the console does not try a socket that
    // is not there yet.
    EXPECT_EQ(p->line(), "ready");
    setenv("VARNEX_VCHANNEL", socketPath.c_str(), 1);
    return p;
  }
};

TEST_F(speedPageTest, outsideARemoteSessionTheBoxSaysSo) {
  unsetenv("VARNEX_VCHANNEL");
  EXPECT_FALSE(startMeasure());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"Для измерения скорости конфигуратор надо запустить на терминале.");
  EXPECT_EQ(ui.text("p#result"), u"");
}

// A sending time of 0 ms: the phase is measured as 0 and the page shows a speed of 0 rather than a division by 0.
TEST_F(speedPageTest, bothDirectionsAgainstTheSimulatedTerminalWithASendingTimeOf0) {
  auto p = peer({"--send-ms", "200"});
  if (!p) GTEST_SKIP() << "tools/vxsim_terminal is not built";
  ui.click("button#startMeasure");
  EXPECT_TRUE(boxes.shown().empty());
  const std::string html = ui.html("p#result", false);
  // Even with a sending time of 0 one packet goes out, and both ends must count it.
  EXPECT_NE(html.find("Сервер послал: 1 Килобайт"), std::string::npos) << html;
  EXPECT_NE(html.find("Терминал получил: 1 Килобайт"), std::string::npos) << html;
  // The sending took no measurable time (0, or a millisecond on a busy machine): a plain figure, never a
  // division by zero or an overflow.
  EXPECT_TRUE(std::regex_search(html, std::regex("Скорость RDP: <b>[0-9]+ Килобайт в секунду</b>"))) << html;
  EXPECT_NE(html.find("Скорость обратного канала"), std::string::npos) << html;
  EXPECT_EQ(html.find("Сервер получил: 0 Килобайт"), std::string::npos) << html;
}

TEST_F(speedPageTest, theTerminalsCountIsShownAsTextAndASilentReturnIsSaid) {
  auto p = peer({"--count-text", "<img src=x>", "--no-return"});
  if (!p) GTEST_SKIP() << "tools/vxsim_terminal is not built";
  // Silence on the way back does not make the measurement fail: the forward figures are shown,
  // with a sentence in place of the return ones.
  EXPECT_TRUE(startMeasure());
  EXPECT_FALSE(ui.exists("p#result img"));
  EXPECT_NE(ui.text("p#result").find(u"Терминал получил: <img src=x> Килобайт"), std::u16string::npos);
  EXPECT_NE(ui.text("p#result").find(u"Сообщения от терминала не были получены."), std::u16string::npos);
}

TEST_F(speedPageTest, noCountFromTheTerminalShowsTheBoxAndNoFigures) {
  auto p = peer({"--no-count"});
  if (!p) GTEST_SKIP() << "tools/vxsim_terminal is not built";
  // Without the terminal's count there is no forward result, so this ends like a start outside a
  // session: the same box and an empty result.
  EXPECT_FALSE(startMeasure());
  EXPECT_EQ(boxes.shown().back().box.text, u"Для измерения скорости конфигуратор надо запустить на терминале.");
  EXPECT_EQ(ui.text("p#result"), u"");
}

// ---------------------------------------------------------------- update images

class updateImagesTest : public terminalPagesTest {
 protected:
  void SetUp() override {
    terminalPagesTest::SetUp();
    // A skip in SetUp keeps the test body from running, but TearDown still runs; the base is
    // therefore set up first.
    if (!vxtest::havePlugin("7.1.15") || !vxtest::havePlugin("6.2.79")) GTEST_SKIP() << "plug-ins not built";
    installVersions({"7.1.15", "6.2.79"}, {"6.2.79", "7.1.15"});
    show(17);
  }
  std::string images(const std::string& v) const { return install.folder(19) + v + "/"; }
};

TEST_F(updateImagesTest, generateThenOpenThenDelete) {
  // Only the version whose plug-in can build them has a row.
  EXPECT_EQ(ui.count("div.div_h[version]"), 1u);
  ASSERT_TRUE(ui.exists("button#generateImage[version='7.1.15']"));
  ui.click("button#generateImage");
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(install.readFile(images("7.1.15") + "varnex.pxe"), "pxe 7.1.15");
  EXPECT_TRUE(install.exists(images("7.1.15") + "update.lst"));
  // The "~" folder is where an image is put together; it must be gone once the image has its final
  // name.
  EXPECT_FALSE(install.exists(install.folder(19) + "~7.1.15.partial"));
  EXPECT_TRUE(ui.exists("button#openImage[version='7.1.15']"));
  EXPECT_TRUE(ui.exists("button#removeImage[title='Удалить файлы']"));
  EXPECT_EQ(ui.attribute("div#updatewait", "style").find(u"none") != std::u16string::npos, true);

  ui.click("button#removeImage");
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_FALSE(install.exists(images("7.1.15")));
  EXPECT_TRUE(ui.exists("button#generateImage"));
}

TEST_F(updateImagesTest, aFailedGenerationLeavesNoFolderAndALeftoverIsNeverOffered) {
  // What an interrupted generation would leave behind.
  install.writeFile(install.folder(19) + "~7.1.15.partial/half", "half");
  // The source files go after the page was built, so the row and its button are still there and
  // the generation itself has to fail.
  for (const char* f : {"version", "varnex.pxe", "packages"}) std::remove((install.folder(6) + "7.1.15/" + f).c_str());
  ui.click("button#generateImage");
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"Не удалось сгенерировать образ");
  EXPECT_FALSE(install.exists(images("7.1.15")));
  EXPECT_FALSE(install.exists(install.folder(19) + "~7.1.15.partial"));
  EXPECT_TRUE(ui.exists("button#generateImage"));
}

TEST_F(updateImagesTest, onlyFoldersOfInstalledVersionsAreDeleted) {
  install.writeFile(install.folder(19) + "keep/file", "x");
  install.writeFile(images("7.1.15") + "file", "x");
  // The name has to be that of an installed version before anything is deleted. That refuses an
  // unrelated folder as well as a path that climbs out of the images folder.
  removeImage(u"keep");
  removeImage(u"..\\keep");
  EXPECT_TRUE(install.exists(install.folder(19) + "keep/file"));
  // A folder made outside the console after the page was built: generating only writes a log line.
  generateImage(u"7.1.15");
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_TRUE(install.exists(images("7.1.15") + "file"));
}

TEST_F(updateImagesTest, openShowsTheUpdateFolderWithTheOpenerOfTheBinFolder) {
  // Records the requests instead of starting programs. It is a local object, so it has to be
  // unhooked before the test ends.
  vxproc::ProcessDouble opener;
  vxproc::setDouble(&opener);
  openImage(u"7.1.15");  // no folder yet: nothing
  install.makeFolder(images("7.1.15"));
  openImage(u"7.1.15");  // no opener in the bin folder: refused and logged
  install.writeFile(install.folder(2) + "xdg-open", "");
  openImage(u"7.1.15");
  vxproc::setDouble(nullptr);
  // Three calls but one request: the folder and the opener must both exist. The refusal for the
  // missing opener is the one line expected in the log.
  ASSERT_EQ(opener.requests.size(), 1u);
  EXPECT_EQ(opener.requests[0].how.program, install.folder(2) + "xdg-open");
  EXPECT_EQ(opener.requests[0].how.args, std::vector<std::string>{install.folder(19) + "7.1.15"});
  EXPECT_EQ(linesWith("Refused to open"), 1);
}

}  // namespace
