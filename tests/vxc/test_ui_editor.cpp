// The terminal configuration editor on the headless engine: the outside-change test and the writes of
// "config.vxc" (each failed write keeps its marks), the text view, the panels per configuration state, the
// options list with its value sources, the template lists, and the deletion of template and connection files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/CLSI.h"
#include "common/textEncoding.h"
#include "platform/win/files.h"
#include "tests/support/fakeSpec.h"
#include "tests/support/plantedLink.h"
#include "tests/support/scopedEnv.h"
#include "tests/support/utf16Bytes.h"
#include "tests/support/mainPageFixture.h"
#include "vxc/page/consoleState.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminal.h"
#include "vxc/shell/mainEvents.h"
#include "vxc/shell/mainPage.h"
#include "vxc/editor/ui_config.h"
#include "vxc/editor/ui_files.h"
#include "vxc/page/editMarks.h"
#include "vxc/editor/terminalDhcpPane.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/terminalSelection.h"
#include "vxc/editor/ui_templates.h"

namespace {

using htmlayout::dom::element;

// Calls the editor's functions on a page in the headless engine, for a terminal whose folder lies
// in a temporary install. A test usually writes "config.vxc", calls showPage to load
// configuration, baseline and panes from it, makes edits, raises marks and saves. Results are read
// from the file, the flags in console() and the page's elements. Faults and box answers are queued
// before the call that meets them. The current terminal, the baseline and the marks are shared
// state, so tests with rounds set up what each round needs again.
std::string utf8(const std::u16string& s) { return wideToUtf8(s); }

// One text for several causes: a failed open, a failed rename and a refused link are all expected
// to show it.
const char16_t kSaveError[] =
    u"Невозможно сохранить файл config.vxc. Убедитесь, что у вас достаточно прав для доступа к файлу.";

class editorTest : public vxctest::mainPageFixture {
 protected:
  editorTest() : mainPageFixture(0x7D10) {}

  ::terminal* t = nullptr;
  // Optional because the override can begin only in SetUp, once the install folder exists, and
  // must end in TearDown before the base fixture is taken down.
  std::optional<vxtest::ScopedEnv> tmpEnv;

  // The text test writes into the user's temporary folder, which tests running side by side would share.
  void SetUp() override {
    // The base comes first because it provides install. The terminal is added last, with no
    // "config.vxc" of its own: each test writes the file it needs, or leaves it out to start
    // without a configuration.
    mainPageFixture::SetUp();
    const std::string own = install.folder(10) + "tmp";
    install.makeFolder(own + "/");
    tmpEnv.emplace("TMPDIR", own.c_str());
    loadMainDocument();
    t = addTerminal("00:1A:2B:00:00:01", "alpha");
  }
  void TearDown() override {
    // A fault that was planted but not met would otherwise hit the clean-up or a later test.
    vxfs::clearFaults();
    tmpEnv.reset();
    mainPageFixture::TearDown();
  }

  // Relies on filePath succeeding; on failure the expectation is recorded and whatever stands in p
  // is still returned.
  std::u16string path(const ::terminal* of, const char* name) const {
    std::u16string p;
    EXPECT_TRUE(of->filePath(p, name));
    return p;
  }
  std::u16string path(const char* name) const { return path(t, name); }
  // Writes UTF-16 little-endian, with the byte-order mark that fileText skips. The file's text is
  // thus two bytes per code unit plus two bytes in front.
  void writeFile(const std::u16string& file, const std::u16string& text) const {
    install.writeFile(vxfs::nativePath(file), vxtest::utf16le(text, true));
  }
  // The file's text without its byte-order mark; "<missing>" when there is none.
  std::string fileText(const std::u16string& file) const {
    std::string bytes;
    if (!vxfs::readFile(file, bytes)) return "<missing>";
    std::u16string text;
    // Starts behind the two-byte mark and joins pairs, low byte first: 6F 00 gives 0x006F, "o".
    // The casts keep bytes from 0x80 up from turning negative. An odd last byte is dropped, and a
    // file with only the mark gives an empty string, which differs from "<missing>".
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += char16_t(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return utf8(text);
  }
  void registerTemplateFile(const char* name, std::initializer_list<std::pair<const char*, const char16_t*>> options) {
    // Not deleted here: the pointer goes to registerTemplate. The tests register templates before
    // showPage, so that "template" lines in the configuration find them and the page lists them.
    auto* file = new GUITemplatesFile(name);
    for (const auto& [k, v] : options) file->set(k, v, nullptr);
    ASSERT_TRUE(file->save());
    ASSERT_TRUE(registerTemplate(file));
  }
  // The terminal read from its folder and shown as a selection shows it.
  void select(::terminal* which) {
    // The order matters: the folder is read first, the baseline is then copied from that fresh
    // configuration, and the panes are drawn last. Edits made afterwards are in the configuration
    // but not in the baseline, which is what a restore goes back to.
    loadTerminalDir(which);
    currentTerminal = which;
    baselineConfig.assign(which->getConfig());
    showTerminalConfigPanes();
  }
  // Whatever the page should show must be on disk before this call. Tests with rounds call it
  // again to get back to the file's state.
  void showPage() {
    buildMainPage();
    select(t);
  }
  std::u16string view() const { return ui.find("plaintext#textConfig").get_value(); }
  // Sets the text directly; tests that use it raise the mark themselves with
  // setTextConfigModified. Text entered with ui.type goes through events and raises the mark by
  // itself.
  void setView(const std::u16string& text) const { ui.find("plaintext#textConfig").set_value(text); }
  // The save buttons mirror the marks: lit means not disabled, so this checks the page's side of a
  // flag in console().
  bool saveLit(const char* id) const { return !ui.has_state(std::string("button#") + id, STATE_DISABLED); }
  std::string display(const char* panel) const {
    std::u16string value;
    ui.find(std::string("div[panel=") + panel + "]").get_style_attribute("display", value);
    return "display:" + utf8(value);
  }
  // Takes direct children only, in page order. It shows what the page lists, which can differ from
  // the configuration until the two are brought together.
  std::vector<std::string> templateItems(const char* list) const {
    std::vector<std::string> out;
    for (const auto& e : ui.find_all(std::string("ul#") + list + " > li")) out.push_back(utf8(e.attribute("file")));
    return out;
  }
};

// ---- the outside-change test ----

TEST_F(editorTest, OutsideChangeTestAsksOnlyWhenTheFileIsNewerAndRefusesAFileItCannotOpen) {
  enum class file { missing, unchanged, changed, unopenable };
  struct testCase {
    const char* name;
    file state;
    int answer;  // to the question; 0 when none is expected
    bool allowed;
    const char16_t* box;
  };
  const testCase cases[] = {
      {"missing", file::missing, 0, true, nullptr},
      {"unchanged", file::unchanged, 0, true, nullptr},
      {"changed, saved all the same", file::changed, vxwin::IDYES, true,
       u"Конфигурационный файл терминала 00:1A:2B:00:00:01 был изменен извне. Сохранить все равно?"},
      {"changed, kept", file::changed, vxwin::IDNO, false,
       u"Конфигурационный файл терминала 00:1A:2B:00:00:01 был изменен извне. Сохранить все равно?"},
      {"cannot be opened", file::unopenable, 0, false, kSaveError},
  };
  // The page is built but no folder is read, since this test needs only a current terminal and the
  // file time it sets itself.
  buildMainPage();
  currentTerminal = t;
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    recorder.clear();
    // Each round begins without the file, so nothing of the round before decides the answer.
    vxfs::removeFile(path("config.vxc"));
    if (c.state != file::missing) writeFile(path("config.vxc"), u"key=1\r\n");
    // A stored time of 1 is older than any write, so the file counts as changed. Taking now()
    // after the write makes the configuration at least as new as the file, so no question comes.
    t->getConfig().setFileTime(c.state == file::changed ? 1 : GUIConfigFile::now());
    // Planted after the round's own write, so that the fault is left for the open inside the
    // function under test.
    if (c.state == file::unopenable) vxfs::failNext(vxfs::Op::open, path("config.vxc"), EACCES);
    if (c.answer) boxes.answer(c.answer);
    // True means the save may go on, not that a change was found: missing, unchanged and a Yes
    // give true, while a No and a failed open give false.
    EXPECT_EQ(isConfigChangedOutside(), c.allowed);
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(shown[0].box.text, c.box);
    }
    if (c.state == file::unopenable) {
      EXPECT_EQ(linesWith("Unable to open "), 1);
    }
  }
}

// A link planted at "config.vxc", to nothing or to someone's file: the test neither creates nor opens anything
// through it; the link is refused as a file that cannot be opened (logged, the save error box, nothing saved).
TEST_F(editorTest, OutsideChangeTestRefusesALinkAtTheConfigurationAndCreatesNothing) {
  buildMainPage();
  currentTerminal = t;
  for (vxtest::LinkTo to : vxtest::allLinkKinds) {
    vxtest::PlantedLink link(vxfs::nativePath(path("config.vxc")), to);
    SCOPED_TRACE(link.kind());
    boxes.clear();
    recorder.clear();
    // The stored time is set to now so that a refusal comes from the link itself and not from a
    // question about a newer file.
    t->getConfig().setFileTime(GUIConfigFile::now());
    EXPECT_FALSE(isConfigChangedOutside());
    EXPECT_FALSE(saveTerminalConfigFile());
    EXPECT_EQ(link.passedThrough(), "");
    // Two calls were made, the test and the save, and each must log its own line and show its own
    // box.
    EXPECT_EQ(linesWith("Unable to open " + utf8(path("config.vxc")) + ". Error 40 (0x28)."), 2);
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].box.text, kSaveError);
  }
}

// ---- every failed write keeps its marks ----

TEST_F(editorTest, ConfigurationSaveThatCannotWriteKeepsTheMarksAndTheFile) {
  writeFile(path("config.vxc"), u"one=1\r\n");
  showPage();
  t->getConfig().options.set("two", u"2", nullptr);
  setConfigModified(true);

  // The two faults strike at different points: the file cannot be opened, or the new text cannot
  // be moved into its place. In both cases the old "one=1" must stay whole on disk.
  for (vxfs::Op failing : {vxfs::Op::open, vxfs::Op::rename}) {
    boxes.clear();
    vxfs::failNext(failing, path("config.vxc"), EACCES);
    EXPECT_FALSE(saveTerminalConfig());
    EXPECT_TRUE(console().configModified);
    EXPECT_TRUE(saveLit("save_config"));
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().box.text, kSaveError);
    EXPECT_EQ(fileText(path("config.vxc")), "one=1\r\n");
    t->getConfig().options.set("two", u"2", nullptr);  // a failed write reads the folder again
  }

  // No fault is planted now, and the same edit goes through. The marks kept after the failures are
  // what lets the user simply try again.
  boxes.clear();
  EXPECT_TRUE(saveTerminalConfig());
  EXPECT_FALSE(console().configModified);
  EXPECT_NE(fileText(path("config.vxc")).find("two=2"), std::string::npos);
}

// The typed text exists only in the view until the rename succeeds, so a failed save must not
// reload the view from the file.
TEST_F(editorTest, TextSaveThatCannotWriteKeepsTheTypedTextAndItsMark) {
  writeFile(path("config.vxc"), u"one=1\r\n");
  showPage();
  setView(u"typed=2\r\n");
  setTextConfigModified(true);
  vxfs::failNext(vxfs::Op::rename, path("config.vxc"), EACCES);
  EXPECT_FALSE(saveTextConfig());
  EXPECT_EQ(view(), u"typed=2\r\n");
  EXPECT_TRUE(console().textConfigModified);
  EXPECT_EQ(fileText(path("config.vxc")), "one=1\r\n");
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, kSaveError);
}

// Refused at the outside-change question, a file that cannot be opened, a write that fails: the monitor-2
// mark stays with the others, and the save question still asks for them.
TEST_F(editorTest, ASaveThatWritesNothingKeepsEveryConfigurationMarkMonitor2Included) {
  enum class refusal { answeredNo, cannotOpen, writeFails };
  for (refusal how : {refusal::answeredNo, refusal::cannotOpen, refusal::writeFails}) {
    SCOPED_TRACE(int(how));
    // Written and shown anew in each round, so that every refusal starts from the same file,
    // configuration and baseline.
    writeFile(path("config.vxc"), u"one=1\r\n");
    showPage();
    boxes.clear();
    setConfigModified(true);
    setScreensConfigModified(true);
    setM2ScreensConfigModified(true);
    if (how == refusal::answeredNo) {
      // Set after showPage, because the configuration is read there and the age has to apply to
      // what was read.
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
    // Cancel makes askSaveTerminalChanges give false, so the caller stays on the terminal. The
    // single box shows that the three marks lead to one question, not three.
    boxes.answer(vxwin::IDCANCEL);
    EXPECT_FALSE(askSaveTerminalChanges());
    EXPECT_EQ(boxes.shown().size(), 1u);
    // Cleared by hand, since no save succeeded in this round and the next one must not start with
    // old marks.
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
  // Ctrl+S is handled in mainEventProc; the key events sent below reach it only once it is
  // attached to the page's window.
  HTMLayoutWindowAttachEventHandler(page, mainEventProc, nullptr, HANDLE_KEY | HANDLE_BEHAVIOR_EVENT);
  onConfigTabChanged(ui.find("div[panel=panel-text]"));
  ASSERT_TRUE(ui.type("plaintext#textConfig", u"kbd_layout=de\r\n"));
  ASSERT_TRUE(console().textConfigModified);
  const std::u16string typed = view();

  // This save writes the configuration held in memory, which does not know the typed line yet.
  // Reloading the view from the file at this point would lose that line.
  EXPECT_TRUE(saveTerminalConfig());
  EXPECT_EQ(view(), typed);
  EXPECT_TRUE(console().textConfigModified);
  EXPECT_TRUE(saveLit("save_textconfig"));

  // The text save also reads the file back, so "kbd_layout" becomes an option of the configuration
  // and the mark goes out.
  ASSERT_TRUE(ui.ctrl('s', "plaintext#textConfig"));
  EXPECT_NE(fileText(path("config.vxc")).find("kbd_layout=de"), std::string::npos);
  EXPECT_EQ(utf8(t->getConfig().options.get("kbd_layout", nullptr)), "de");
  EXPECT_NE(view().find(u"kbd_layout=de"), std::u16string::npos);
  EXPECT_FALSE(console().textConfigModified);
  EXPECT_FALSE(saveLit("save_textconfig"));

  // In another tab Ctrl+S saves the configuration.
  onConfigTabChanged(ui.find("div[panel=panel-templates]"));
  // The earlier text save put "kbd_layout" into the configuration in memory. This save writes that
  // configuration, so the file must hold both the typed line and the new option.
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
  // No "config.vxc" was written, which is state 0. It has to stay 0 through every Ctrl+S below.
  ASSERT_EQ(t->configState(), 0);
  for (const char* panel : {"panel-noConfig", "panel-logs", "panel-dhcp"}) {
    SCOPED_TRACE(panel);
    onConfigTabChanged(ui.find(std::string("div[panel=") + panel + "]"));
    // Sent without a target element, so the shown tab alone decides what is saved. The DHCP pane
    // has no edits yet, so even there nothing is written.
    ASSERT_TRUE(ui.ctrl('s'));
    EXPECT_EQ(fileText(path("config.vxc")), "<missing>");
    EXPECT_EQ(t->configState(), 0);
  }

  // Fills the pane from the terminal first; the typed comment is then a real edit and raises the
  // pane's mark.
  refreshTerminalDhcpPane();
  ASSERT_TRUE(ui.type("input#terminal_comment", u"Склад"));
  ASSERT_TRUE(console().dhcpPaneModified);
  ASSERT_TRUE(ui.ctrl('s', "input#terminal_comment"));
  EXPECT_FALSE(console().dhcpPaneModified);
  EXPECT_FALSE(saveLit("terminals_dhcp_save"));
  EXPECT_EQ(std::u16string(t->getComment()), u"Склад");
  EXPECT_EQ(fileText(path("config.vxc")), "<missing>");
}

// The fault serves one open only, so the first call fails and the second, unchanged, succeeds.
// After the failure the state must still be 0 and the panel offering a configuration still shown,
// or the user would see tabs for a file that does not exist.
TEST_F(editorTest, CreatingAConfigurationThatCannotBeWrittenStaysWithoutConfiguration) {
  showPage();
  EXPECT_EQ(display("panel-noConfig"), "display:block");
  EXPECT_EQ(utf8(ui.text("code#mac1")), "00:1A:2B:00:00:01");
  EXPECT_EQ(utf8(ui.text("code#mac2")), "00:1A:2B:00:00:01");

  vxfs::failNext(vxfs::Op::open, path("config.vxc"), EACCES);
  createTerminalConfig();
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, kSaveError);
  EXPECT_EQ(display("panel-noConfig"), "display:block");
  EXPECT_EQ(display("panel-templates"), "display:none");
  EXPECT_EQ(t->configState(), 0);

  createTerminalConfig();
  EXPECT_EQ(t->configState(), 1);
  EXPECT_EQ(display("panel-noConfig"), "display:none");
  EXPECT_EQ(display("panel-templates"), "display:block");
  EXPECT_EQ(display("panel-text"), "display:block");
}

// With no outside change, a restore asks nothing: it drops "two" from memory, clears the mark and
// leaves the baseline's text in the file.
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
    // Both copies get the old time, so the file counts as newer whichever of the two the test
    // compares with.
    baselineConfig.setFileTime(1);
    boxes.answer(answer);
    restoreTerminalConfig();
    // Each line is an "exactly when": "other=3" is still there only after No, and "one=1" is back
    // only after Yes.
    EXPECT_EQ(fileText(path("config.vxc")).find("other=3") != std::string::npos, answer == vxwin::IDNO);
    EXPECT_EQ(fileText(path("config.vxc")).find("one=1") != std::string::npos, answer == vxwin::IDYES);
  }
  EXPECT_EQ(boxes.shown().size(), 2u);
}

// The console's own writes of "config.vxc" (a deleted file taken out of the configuration, a restore) come
// after the baseline was read; leaving the terminal with No must not take them for somebody else's, while a
// write by another program after them is still asked about.
TEST_F(editorTest, TheConsolesOwnWritesAreNeverTakenForAChangeFromOutside) {
  // Only the part of the question that is the same for every terminal, so it can be searched for
  // without the address.
  const char16_t kOutside[] = u"был изменен извне";
  auto* conn = new GUIConnectionsFile("desk");
  conn->set("server", u"10.0.0.1", nullptr);
  ASSERT_TRUE(conn->save());
  ASSERT_TRUE(registerConnection(conn));
  registerTemplateFile("office", {{"a", u"1"}});
  struct testCase {
    const char* name;
    const char16_t* config;
    std::function<void()> ownWrite;
  };
  const testCase cases[] = {
      {"a template deleted", u"template office\r\none=1\r\n",
       [&] { deleteTemplateFile(ui.find("ul#templates > li[file=office]")); }},
      {"a connection deleted", u"one=1\r\nfirst screen\r\nconnection desk\r\n",
       [&] {
         // An item made by hand serves here, because the connection to delete is named by its
         // "file" attribute.
         element item = element::create("li");
         item.set_attribute("file", u"desk");
         ui.find("body").append(item);
         deleteConnectionFile(item);
       }},
      {"a restore before", u"one=1\r\n",
       [&] {
         // The restore is the console's own write; the edit after it raises a mark again, since
         // without one there would be nothing to ask about on leaving.
         t->getConfig().options.set("two", u"2", nullptr);
         setConfigModified(true);
         restoreTerminalConfig();
         t->getConfig().options.set("three", u"3", nullptr);
         setConfigModified(true);
       }},
  };
  // The file was written two hours ago and read one hour ago: every write since is later than the configuration.
  const std::uint64_t hourAgo = GUIConfigFile::now() - 36000000000ull;
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path("config.vxc"), c.config);
    // 7200000000000 ns are two hours. The configuration's time counts in units of 100 ns, so
    // 36000000000 of them are one hour. The file is thus older than the moment it was read, and
    // only ownWrite makes it newer.
    ASSERT_TRUE(vxfs::setLastWriteTime(path("config.vxc"), vxfs::nowNs() - 7200000000000ll));
    showPage();
    t->getConfig().setFileTime(hourAgo);
    baselineConfig.setFileTime(hourAgo);
    boxes.clear();
    c.ownWrite();
    ASSERT_TRUE(anyEditMark());
    // The first No answers the save question. The second is there in case the outside question
    // comes up as well, which the count of one box then shows.
    boxes.answer(vxwin::IDNO).answer(vxwin::IDNO);
    // No gives true: the edits are given up and the terminal may be left.
    EXPECT_TRUE(askSaveTerminalChanges());
    ASSERT_EQ(boxes.shown().size(), 1u) << utf8(boxes.shown().back().box.text);
    EXPECT_EQ(boxes.shown()[0].box.text.find(kOutside), std::u16string::npos);
    EXPECT_NE(fileText(path("config.vxc")).find("one=1"), std::string::npos);
    for (const char* gone : {"office", "desk", "two=2", "three=3"})
      EXPECT_EQ(fileText(path("config.vxc")).find(gone), std::string::npos) << gone;

    // Another program's write after the console's own is still asked about, and No keeps it.
    writeFile(path("config.vxc"), u"other=3\r\n");
    // A mark is needed for any question to come. Here both queued answers are used: No to saving,
    // then No to overwriting the other program's text.
    setConfigModified(true);
    boxes.clear();
    boxes.answer(vxwin::IDNO).answer(vxwin::IDNO);
    askSaveTerminalChanges();
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_NE(boxes.shown()[1].box.text.find(kOutside), std::u16string::npos);
    EXPECT_NE(fileText(path("config.vxc")).find("other=3"), std::string::npos);
  }
}

// ---- the text view ----

TEST_F(editorTest, TextSaveWritesTheTextReadsItBackAndRetiresTheBrokenFile) {
  // Only the broken file exists, so the view shows its text and the text panel is the one way to
  // edit it; the template panel stays hidden.
  writeFile(path("config.vxc.broken"), u"# broken\r\nkey\r\n");
  showPage();
  EXPECT_EQ(view(), u"# broken\r\nkey\r\n");
  EXPECT_EQ(display("panel-text"), "display:block");
  EXPECT_EQ(display("panel-templates"), "display:none");

  setView(u"speed=100\r\n");
  setTextConfigModified(true);
  // Both marks are raised because a text save replaces the whole configuration: after the file is
  // read back, no older edit is left to save.
  setConfigModified(true);
  EXPECT_TRUE(saveTextConfig());
  EXPECT_EQ(fileText(path("config.vxc")), "speed=100\r\n");
  EXPECT_EQ(fileText(path("config.vxc.broken")), "<missing>");
  EXPECT_FALSE(console().textConfigModified);
  EXPECT_FALSE(console().configModified);
  EXPECT_EQ(utf8(t->getConfig().options.get("speed", nullptr)), "100");
  EXPECT_EQ(utf8(baselineConfig.options.get("speed", nullptr)), "100");
  EXPECT_EQ(display("panel-templates"), "display:block");

  setView(u"");
  EXPECT_TRUE(saveTextConfig());
  std::string bytes;
  ASSERT_TRUE(vxfs::readFile(path("config.vxc"), bytes));
  // An empty text still makes a file, holding just the two bytes of the byte-order mark.
  EXPECT_EQ(bytes, std::string("\xFF\xFE", 2));
}

TEST_F(editorTest, TestingTextThatDoesNotLoadShowsTheErrorLineAndWritesNothing) {
  writeFile(path("config.vxc"), u"one=1\r\n");
  showPage();
  // No template of this name is registered, so the line is well formed but cannot be loaded.
  setView(u"template nowhere\r\n");
  EXPECT_FALSE(testTextConfig(true));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Ошибка");
  // The error line goes to the top of the view and starts with "#", the comment sign, so it does
  // not count as an option.
  EXPECT_EQ(view().rfind(u"#", 0), 0u) << utf8(view());
  EXPECT_NE(view().find(u"nowhere"), std::u16string::npos);

  boxes.clear();
  // Set again to remove the error line the test put in. The save checks the text before writing,
  // so the file keeps "one=1".
  setView(u"template nowhere\r\n");
  EXPECT_FALSE(saveTextConfig());
  EXPECT_EQ(fileText(path("config.vxc")), "one=1\r\n");

  boxes.clear();
  setView(u"two=2\r\n");
  EXPECT_TRUE(testTextConfig(true));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.text, u"Конфигурационный файл успешно проверен");
}

TEST_F(editorTest, AFileLongerThanTheViewIsShownReadOnlyAndNeverSavedFromIt) {
  // Each line has 14 characters, so the loop stops after 1429 of them, at 20006. The file then has
  // 2 + 40012 bytes, while the view holds 16383 characters and ends in the middle of a line.
  std::u16string longText;
  while (longText.size() < 20000) longText += u"option=value\r\n";
  writeFile(path("config.vxc"), longText);
  showPage();
  EXPECT_TRUE(textConfigViewIsCut());
  EXPECT_TRUE(ui.has_state("plaintext#textConfig", STATE_READONLY));
  EXPECT_EQ(view().size(), 16383u);

  // Saving from a cut view would throw away everything behind character 16383, so it is refused
  // with a box and the file keeps its full size.
  EXPECT_FALSE(saveTextConfig());
  ASSERT_EQ(boxes.shown().size(), 1u);
  std::string bytes;
  ASSERT_TRUE(vxfs::readFile(path("config.vxc"), bytes));
  EXPECT_EQ(bytes.size(), 2 + 2 * longText.size());

  writeFile(path("config.vxc"), u"short=1\r\n");
  loadTextConfigEditor();
  EXPECT_FALSE(textConfigViewIsCut());
  EXPECT_FALSE(ui.has_state("plaintext#textConfig", STATE_READONLY));
}

// ---- panels and tabs ----

TEST_F(editorTest, PanelsFollowTheConfigurationStateAndTheTabChangeAsksForUnsavedText) {
  writeFile(path("config.vxc"), u"one=1\r\n");
  showPage();
  EXPECT_EQ(display("panel-video"), "display:block");
  // The state stays 1 and only the second argument changes; false is enough to hide the video
  // panel.
  showConfigPanels(1, false);
  EXPECT_EQ(display("panel-video"), "display:none");
  showConfigPanels(0, true);
  EXPECT_EQ(display("panel-noConfig"), "display:block");
  EXPECT_EQ(display("panel-text"), "display:none");
  showConfigPanels(2, true);
  EXPECT_EQ(display("panel-text"), "display:block");
  EXPECT_EQ(display("panel-noConfig"), "display:none");
  recorder.clear();
  // State 3 is none of the three used above: it is reported once, and the text panel stays shown.
  showConfigPanels(3, true);
  EXPECT_EQ(display("panel-text"), "display:block");
  EXPECT_EQ(recorder.places().size(), 1u);

  onConfigTabChanged(ui.find("div[panel=panel-workplace2]"));
  EXPECT_EQ(console().shownEditorTab, 3);
  EXPECT_TRUE(console().editingMonitor2);
  onConfigTabChanged(ui.find("div[panel=panel-text]"));
  EXPECT_EQ(console().shownEditorTab, 4);
  EXPECT_FALSE(console().editingMonitor2);

  // Choosing the text tab while it is already shown leaves nothing, so the mark alone brings no
  // question.
  setTextConfigModified(true);
  onConfigTabChanged(ui.find("div[panel=panel-text]"));
  EXPECT_TRUE(boxes.shown().empty());
  // Cancel does not hold the tab back: the shown tab becomes 0, while the text keeps its mark and
  // can still be saved.
  boxes.answer(vxwin::IDCANCEL);
  onConfigTabChanged(ui.find("div[panel=panel-templates]"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(console().shownEditorTab, 0);
  EXPECT_TRUE(console().textConfigModified);
}

// ---- the options list and the templates ----

TEST_F(editorTest, OptionsListShowsEachValueWithItsSource) {
  // Both values come from the general policy, the weakest source. A template overrides it, a later
  // template overrides an earlier one, and the terminal's own options belong to no template.
  allTemplate.set("color", u"blue", nullptr);
  allTemplate.set("lang", u"ru", nullptr);
  registerTemplateFile("first", {{"color", u"red"}, {"size", u"1"}});
  registerTemplateFile("second", {{"size", u"2"}});
  writeFile(path("config.vxc"), u"template first\r\ntemplate second\r\nnote=a \"<b>\" & c\r\n");
  showPage();

  struct row {
    std::string id, value, text;
  };
  std::vector<row> rows;
  for (const auto& o : ui.find_all("widget#terminals_templates_options > option"))
    rows.push_back({utf8(o.attribute("id")), utf8(o.attribute("value")), utf8(o.text())});
  // An option keeps the place where its name first came up, whatever source wins: "color" stays
  // first from the general policy although its value comes from the template. "size" is 2 because
  // "second" stands after "first" in the file.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].id, "color");
  EXPECT_EQ(rows[0].text, "color=red /Шаблон first/");
  EXPECT_EQ(rows[1].text, "lang=ru /Общая политика/");
  EXPECT_EQ(rows[2].id, "size");
  EXPECT_EQ(rows[2].text, "size=2 /Шаблон second/");
  EXPECT_EQ(rows[3].id, "note");
  EXPECT_EQ(rows[3].value, "a \"<b>\" & c");
  EXPECT_EQ(rows[3].text, "note=a \"<b>\" & c /Конфигурация терминала/");
  EXPECT_TRUE(ui.has_state("widget#terminals_templates_options > option#color", STATE_CURRENT));

  // An option of the general policy is not the terminal's own: removing it changes nothing.
  selectConfigOption("lang");
  removeTerminalConfigOption();
  EXPECT_FALSE(console().configModified);
  EXPECT_EQ(ui.count("widget#terminals_templates_options > option"), 4u);

  selectConfigOption("note");
  // The first argument holds the bits to set, the second the bits to clear, so this only takes the
  // current state off "color" and leaves "note" as the option to remove.
  ui.find("widget#terminals_templates_options > option#color").set_state(0, STATE_CURRENT, true);
  removeTerminalConfigOption();
  EXPECT_TRUE(console().configModified);
  EXPECT_EQ(ui.count("widget#terminals_templates_options > option#note"), 0u);
  EXPECT_EQ(t->getConfig().options.find("note"), nullptr);
  // allTemplate is global, so its options would show up in later tests.
  allTemplate.clear();
}

TEST_F(editorTest, TemplatesAreAddedByMenuReorderedAndRemovedInTheConfiguration) {
  registerTemplateFile("alpha", {{"a", u"1"}});
  registerTemplateFile("beta", {{"b", u"2"}});
  writeFile(path("config.vxc"), u"one=1\r\n");
  showPage();
  EXPECT_EQ(templateItems("templates"), (std::vector<std::string>{"all", "alpha", "beta"}));
  EXPECT_EQ(utf8(ui.attribute("ul#templates > li", "class")), "all_template all_vxc");
  std::vector<std::string> menu;
  for (const auto& e : ui.find_all("menu#add_template2terminal > li#menuTmplt")) menu.push_back(utf8(e.text()));
  // Each name comes up twice under this selector, in the same order both times, and "all" is not
  // among them.
  EXPECT_EQ(menu, (std::vector<std::string>{"alpha", "beta", "alpha", "beta"}));

  addTemplateFromMenu(ui.find("menu#add_template2terminal > li[file=beta]"));
  // A click lands on the label inside the item, so the function has to find the item from a child
  // as well as from the item itself. The two calls add "alpha" twice, and duplicates are kept.
  addSelectedTemplateSource(ui.find("ul#templates > li[file=alpha] label"));
  addSelectedTemplateSource(ui.find("ul#templates > li[file=alpha]"));
  EXPECT_EQ(templateItems("templates_list"), (std::vector<std::string>{"beta", "alpha", "alpha"}));
  EXPECT_TRUE(console().configModified);

  // A drop leaves the page in the new order; the configuration follows the page.
  element list = ui.find("ul#templates_list");
  // The list is beta, alpha, alpha. Taking out the third item and putting it in front gives alpha,
  // beta, alpha, the order the configuration must follow.
  element last = list.child(2);
  last.detach();
  list.insert(last, 0);
  updateTemplateListAfterDrop();
  ASSERT_EQ(t->getConfig().templateNames.count, 3u);
  EXPECT_STREQ(t->getConfig().templateNames.item[0]->c_str(), "alpha");
  EXPECT_STREQ(t->getConfig().templateNames.item[1]->c_str(), "beta");
  EXPECT_EQ(t->getConfig().resolvedTemplates.count, 3u);

  // The click comes from the picture inside the item. Removing "beta" changes the configuration in
  // memory; the file changes only with the save below.
  removeTemplateFromTerminal(ui.find("ul#templates_list > li[file=beta] img"));
  EXPECT_EQ(templateItems("templates_list"), (std::vector<std::string>{"alpha", "alpha"}));
  ASSERT_EQ(t->getConfig().templateNames.count, 2u);
  EXPECT_EQ(fileText(path("config.vxc")), "one=1\r\n");  // nothing saved yet
  EXPECT_TRUE(saveTerminalConfig());
  EXPECT_NE(fileText(path("config.vxc")).find("template alpha"), std::string::npos);
  EXPECT_EQ(fileText(path("config.vxc")).find("template beta"), std::string::npos);
}

TEST_F(editorTest, WithAVersionOnlyItsOptionsAreListedInItsOrderAndRefusedOnesAreMarked) {
  // Static because the terminal keeps a pointer to it that outlives this function's body, until
  // the fixture is taken down.
  static specPlugin plugin{};
  static_cast<specRecord&>(plugin) = vxtest::fakeSpec;
  registerTemplateFile("fits", {{"alpha", u"ok"}});
  registerTemplateFile("refused", {{"alpha", u"bad"}});
  writeFile(path("config.vxc"), u"template fits\r\ntemplate refused\r\nbeta=x\r\nunknown=1\r\nnocheck=n\r\n");
  showPage();
  t->setSpec(&plugin);
  // The version was set after the page was shown, so both lists must be built again to apply the
  // plug-in's options and checks.
  buildTerminalOptionsList();
  buildTerminalTemplateList();

  std::vector<std::string> ids, marked;
  for (const auto& o : ui.find_all("widget#terminals_templates_options > option")) {
    ids.push_back(utf8(o.attribute("id")));
    if (o.find_first("div.option.option_error_ver[titleid=error_ver]")) marked.push_back(ids.back());
  }
  // The plug-in's order decides, not the file's, and "unknown" drops out because the plug-in does
  // not have it.
  EXPECT_EQ(ids, (std::vector<std::string>{"alpha", "beta", "nocheck"}));
  EXPECT_EQ(marked, (std::vector<std::string>{"alpha", "beta", "nocheck"}));
  EXPECT_NE(t->getConfig().options.find("unknown"), nullptr);  // not listed, still in the configuration
  // A template is judged by its own values: "fits" holds alpha=ok and stays plain, although the
  // later "refused" makes the effective alpha "bad" and has it marked in the options list.
  EXPECT_EQ(utf8(ui.attribute("ul#templates_list > li[file=fits]", "class")), "template");
  EXPECT_EQ(utf8(ui.attribute("ul#templates_list > li[file=refused]", "class")), "template error_ver");
  EXPECT_EQ(utf8(ui.attribute("ul#templates_list > li[file=refused]", "titleid")), "error_ver");
}

TEST_F(editorTest, VersionSelectRewritesAPseudoTerminalAndNoVersionDeletesTheVersionFile) {
  writeFile(path("config.vxc"), u"one=1\r\n");
  install.writeFile(vxfs::nativePath(path("version")), "7.1.15\n");
  showPage();
  // Calls the base class's setter by name, which leaves out whatever terminal adds to it.
  t->terminalID::setVersion("7.1.15");
  pseudoTerminalSelected = true;
  syncVersionSelect();
  pseudoTerminalSelected = false;
  EXPECT_STREQ(t->version, "6.2.79");
  // A prefix test, so the line end after the version does not matter.
  EXPECT_EQ(install.readFile(vxfs::nativePath(path("version"))).rfind("6.2.79", 0), 0u);

  // Choosing "noversion" unsets the plug-in and removes the "version" file at once. The
  // configuration itself is not edited, so no mark appears.
  ASSERT_TRUE(ui.choose("select#options_version", "option[value='noversion']"));
  onVersionChanged();
  EXPECT_EQ(t->getSpec(), nullptr);
  EXPECT_FALSE(vxfs::exists(path("version")));
  EXPECT_FALSE(console().configModified);
}

// ---- deleting template and connection files ----

TEST_F(editorTest, DeletingATemplateCleansEveryTerminalOrKeepsTheFileWhenASaveFails) {
  ::terminal* other = addTerminal("00:1A:2B:00:00:02", "beta");
  registerTemplateFile("office", {{"a", u"1"}});
  writeFile(path("config.vxc"), u"template office\r\none=1\r\n");
  writeFile(path(other, "config.vxc"), u"template office\r\ntwo=2\r\n");
  // showPage reads only the first terminal; the second must be read here for its use of the
  // template to be known.
  loadTerminalDir(other);
  showPage();
  const std::u16string file = fileio::folder(fileio::templates) + u"office.vxc";

  // Only the second terminal's save fails. The box must name that one alone, although both use the
  // template.
  vxfs::failNext(vxfs::Op::rename, path(other, "config.vxc"), EACCES);
  deleteTemplateFile(ui.find("ul#templates > li[file=office]"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_NE(boxes.shown()[0].box.text.find(u"00:1A:2B:00:00:02"), std::u16string::npos);
  EXPECT_EQ(boxes.shown()[0].box.text.find(u"00:1A:2B:00:00:01"), std::u16string::npos);
  EXPECT_TRUE(vxfs::exists(file));
  EXPECT_NE(findTemplate("office"), nullptr);
  EXPECT_EQ(templateItems("templates"), (std::vector<std::string>{"all", "office"}));
  EXPECT_NE(fileText(path(other, "config.vxc")).find("template office"), std::string::npos);
  // The entry must also stay in the second terminal's memory, in step with its file; the first
  // terminal was saved and is already clean, and is not turned back.
  EXPECT_EQ(other->getConfig().templateNames.count, 1u);
  EXPECT_EQ(fileText(path("config.vxc")).find("template office"), std::string::npos);

  boxes.clear();
  // The item is looked up afresh rather than kept from before. The fault is used up, so the second
  // attempt cleans the remaining terminal and only then do the file, the registration and the list
  // entry go.
  deleteTemplateFile(ui.find("ul#templates > li[file=office]"));
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_FALSE(vxfs::exists(file));
  EXPECT_EQ(findTemplate("office"), nullptr);
  EXPECT_EQ(templateItems("templates"), (std::vector<std::string>{"all"}));
  EXPECT_EQ(fileText(path(other, "config.vxc")).find("office"), std::string::npos);
  EXPECT_NE(fileText(path(other, "config.vxc")).find("two=2"), std::string::npos);
  EXPECT_EQ(other->getConfig().templateNames.count, 0u);
}

// The answers are used in order, No for "office" and Yes for "unused". A template no terminal uses
// gets the bare question without a list.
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
  // The item now names a template that is not registered: the result is false and no box is added
  // to the two already shown.
  stray.set_attribute("file", u"gone");
  EXPECT_FALSE(confirmTemplateDelete(stray));
  EXPECT_EQ(boxes.shown().size(), 2u);
}

// Memory and baseline must both lose the connection, or a restore would bring back a name that no
// longer exists. The file is left alone because the edits are unsaved, so it still holds "desk" at
// the end.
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
  // Each monitor has its own mark, and the connection stood on both, so both must be raised.
  EXPECT_TRUE(console().screensModified);
  EXPECT_TRUE(console().m2ScreensModified);
  for (const GUIConfigFile* config :
       {static_cast<const GUIConfigFile*>(&t->getConfig()), static_cast<const GUIConfigFile*>(&baselineConfig)})
    for (bool monitor2 : {false, true}) {
      const screen* s = config->screens(monitor2).item[0];
      ASSERT_NE(s, nullptr);
      ASSERT_GE(s->connections.count, 1u);
      // The entry is emptied, not taken out: its name has length 0 and its pointer is null, so
      // nothing points at the deleted connection.
      EXPECT_EQ(s->connections.item[0]->name.length, 0u);
      EXPECT_EQ(s->connections.item[0]->connection, nullptr);
    }
  // The entry and its correcting option stay.
  EXPECT_NE(t->getConfig().screens(false).item[0]->connections.item[0]->options.find("width"), nullptr);
  EXPECT_NE(fileText(path("config.vxc")).find("desk"), std::string::npos);
}

}  // namespace
