// The log view: its moves, the drop of the oldest lines, and the UTF-16 file with the save question and the
// support box.
#include "common/consoleMessages.h"
#include "common/netInterfaces.h"
#include "common/textEncoding.h"
#include "common/textNumbers.h"
#include "common/vxalloc.h"
#include "platform/win/arp.h"
#include "platform/win/files.h"
#include "platform/win/paintdc.h"
#include "platform/win/utf.h"
#include "tests/support/mainPageFixture.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/ownClassWindow.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/terminals/logRouting.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using nettest::macOf;

// Checks a logviewControl from two sides: where its view stands after moves, new lines and the
// drop of old ones, and what it saves through scripted dialogs and file faults. viewIndex is the
// index of the lowest line shown, so a full first page ends at logviewVisibleLines - 1. No paint
// runs here, so the tests that depend on the number of visible lines set it by hand in console().
// logging_saveCurrentLog works on the log that console().shownLog selects, and for a terminal's
// log it adds message boxes around the save.
std::string lineText(const logviewControl& log, std::uint32_t i) {
  const logLine* l = log.lineAt(i);
  return l ? wideToUtf8(std::u16string(l->text, l->length)) : std::string("<none>");
}

// Numbers the lines from 0, so in a log that was empty line i reads "line i" and the last index is
// n - 1.
void fill(logviewControl& log, int n, const char* prefix = "line") {
  for (int i = 0; i < n; ++i) log.addLine((std::string(prefix) + " " + std::to_string(i)).c_str());
}

// console() is state shared by the whole process, and these tests write logviewVisibleLines into
// it. It is copied before each test and put back afterwards, so one test's page size does not
// reach the next.
class logviewMoves : public ::testing::Test {
 protected:
  consoleState saved;
  void SetUp() override { saved = console(); }
  void TearDown() override { console() = saved; }
};

// Every move has to end between the last line of the first page and the last line of the log. With
// 100 lines and 30 visible that is 29 to 99; with 10 lines only index 9 is left, so a short log
// cannot be moved.
TEST_F(logviewMoves, eachMoveKeepsTheBottomLineWithinTheLog) {
  struct row {
    const char* name;
    int count, visible, start;
    void (*move)(logviewControl&);
    int expected;
  };
  // A page is the visible count: page up from 80 gives 80 - 30 = 50, and from 40 it would give 10,
  // which is raised to 29. A position is turned into a bottom line by adding the page: 20 gives
  // 50, and 90 would give 120, which is held at 99. Position 0 is the first page, 29.
  const row rows[] = {
      {"home", 100, 30, 80, [](logviewControl& l) { l.home(); }, 29},
      {"home, short log", 10, 30, 9, [](logviewControl& l) { l.home(); }, 9},
      {"end", 100, 30, 40, [](logviewControl& l) { l.end(); }, 99},
      {"line down", 100, 30, 40, [](logviewControl& l) { l.lineDown(); }, 41},
      {"line down at the end", 100, 30, 99, [](logviewControl& l) { l.lineDown(); }, 99},
      {"line up", 100, 30, 40, [](logviewControl& l) { l.lineUp(); }, 39},
      {"line up on the first page", 100, 30, 29, [](logviewControl& l) { l.lineUp(); }, 29},
      {"page down", 100, 30, 40, [](logviewControl& l) { l.pageDown(); }, 70},
      {"page down past the end", 100, 30, 80, [](logviewControl& l) { l.pageDown(); }, 99},
      {"page up", 100, 30, 80, [](logviewControl& l) { l.pageUp(); }, 50},
      {"page up past the top", 100, 30, 40, [](logviewControl& l) { l.pageUp(); }, 29},
      {"page up, short log", 10, 30, 9, [](logviewControl& l) { l.pageUp(); }, 9},
      {"position in range", 100, 30, 40, [](logviewControl& l) { l.setPosition(20); }, 50},
      {"position zero", 100, 30, 40, [](logviewControl& l) { l.setPosition(0); }, 29},
      {"position past the count", 100, 30, 40, [](logviewControl& l) { l.setPosition(100); }, 99},
      {"position near the end", 100, 30, 40, [](logviewControl& l) { l.setPosition(90); }, 99},
  };
  for (const row& r : rows) {
    logviewControl log;
    fill(log, r.count);
    console().logviewVisibleLines = r.visible;
    // Filling leaves the view on the last line, so the starting index is set after it.
    log.viewIndex = r.start;
    r.move(log);
    EXPECT_EQ(log.viewIndex, r.expected) << r.name;
  }
}

// A new line moves the view only when the view stands on the last line, so a user reading older
// text is not carried away from it.
TEST_F(logviewMoves, newLinesFollowTheEndOnlyWhenTheViewWasThere) {
  logviewControl log;
  EXPECT_EQ(log.viewIndex, -1);
  fill(log, 50);
  EXPECT_EQ(log.viewIndex, 49);
  log.viewIndex = 20;  // the user scrolled up
  log.addLine("more");
  EXPECT_EQ(log.viewIndex, 20);
  log.end();
  // The line break splits this into two lines: 51 + 2 = 53 lines, and the view, which was at the
  // end, goes to index 52.
  log.addLine("two\r\nlines");
  EXPECT_EQ(log.count, 53u);
  EXPECT_EQ(log.viewIndex, 52);
  log.clear();
  EXPECT_EQ(log.count, 0u);
  EXPECT_EQ(log.viewIndex, -1);
}

// The 10240th line makes the log drop its oldest 1024 lines, which leaves 9216. Indexes shift by
// the same amount, so a view at 5000 has to go to 5000 - 1024 = 3976 to stay on its text.
TEST_F(logviewMoves, theDropOfTheOldestLinesKeepsTheViewOnTheSameText) {
  console().logviewVisibleLines = 30;
  logviewControl scrolled, atEnd;
  fill(scrolled, 10239);
  fill(atEnd, 10239);
  scrolled.viewIndex = 5000;
  // Read before the drop, since afterwards index 5000 names a different line.
  const std::string seen = lineText(scrolled, 5000);
  scrolled.addLine("the 10240th");
  atEnd.addLine("the 10240th");
  EXPECT_EQ(scrolled.count, 9216u);
  EXPECT_EQ(scrolled.viewIndex, 3976);
  EXPECT_EQ(lineText(scrolled, 3976), seen);
  // A view at the end follows the new line instead of shifting: 9216 - 1 = 9215.
  EXPECT_EQ(atEnd.viewIndex, 9215);
  EXPECT_EQ(lineText(atEnd, 9215), "the 10240th");
  // A view within the dropped lines lands on the first page.
  logviewControl early;
  fill(early, 10239);
  early.viewIndex = 500;
  early.addLine("x");
  // 500 - 1024 would be below zero, so the view is raised to the first page's bottom line, 30 - 1
  // = 29.
  EXPECT_EQ(early.viewIndex, 29);
}

// The scripted dialogs answer the save dialog and keep each request, so a test can check both the
// name that was proposed and the file that came of the chosen one.
class logviewSave : public vxctest::mainPageFixture {
 protected:
  logviewSave() : mainPageFixture(0x7C20) {}
  vxwin::ScriptedFileDialogs dialogs;
  std::string logs() const { return install.folder(10); }
};

TEST_F(logviewSave, theFileIsUtf16WithStampsAndCrLf) {
  logviewControl log;
  log.addLine("first");
  log.addLine("Терминал");
  uiListSettings.serverTime = false;  // the file keeps the stamps whatever the view shows
  // The capital .TXT already counts as the extension: the file is read back under exactly this
  // name, with nothing added.
  const std::string path = logs() + "saved.TXT";
  dialogs.choose(vxfs::consolePath(path));
  ASSERT_TRUE(log.saveToFile(u"TFTP"));
  std::string bytes;
  ASSERT_TRUE(vxfs::readFile(vxfs::consolePath(path), bytes));
  ASSERT_GE(bytes.size(), 2u);
  // FF FE is the byte order mark of little-endian UTF-16. The text starts after it, at byte 2,
  // with two bytes to a unit.
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  std::u16string text((bytes.size() - 2) / 2, u'\0');
  std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
  const std::u16string first = text.substr(0, text.find(u"\r\n"));
  EXPECT_EQ(first[0], u'[');
  // The stamp with its closing space takes 15 characters, so the line's own text begins at index
  // 15.
  EXPECT_EQ(first.substr(15), u"first");
  EXPECT_NE(text.find(u" Терминал\r\n"), std::u16string::npos);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  const vxwin::FileDialogRequest asked = dialogs.shown()[0].dialog.request;
  EXPECT_EQ(asked.title, u"Сохранить лог терминала как...");
  EXPECT_EQ(asked.filters.size(), 2u);
  // rfind with position 0 can match only at the start, so the proposed path has to begin with the
  // log folder and then the name given to saveToFile.
  EXPECT_EQ(vxfs::nativePath(asked.fileName).rfind(logs() + "Varnex_TFTP_", 0), 0u) << wideToUtf8(asked.fileName);
  EXPECT_NE(wideToUtf8(asked.fileName).find(".txt"), std::string::npos);
}

// saveToFile is true only for a finished save: a cancelled dialog, a failed write and a failed
// rename each give false.
TEST_F(logviewSave, aNameWithoutTheExtensionGetsItAndFailuresAreNotSuccess) {
  logviewControl log;
  fill(log, 5);
  dialogs.choose(vxfs::consolePath(logs() + "plain"));
  ASSERT_TRUE(log.saveToFile(u"DHCP"));
  std::string bytes;
  EXPECT_TRUE(vxfs::readFile(vxfs::consolePath(logs() + "plain.txt"), bytes));

  dialogs.cancel();
  EXPECT_FALSE(log.saveToFile(u"DHCP"));

  // A full disk: the write fails, and neither a cut file nor success comes of it.
  const std::string full = logs() + "full.txt";
  // The fault is set before the save and tied to this path, so it strikes when the log is written
  // there.
  vxfs::failNext(vxfs::Op::write, vxfs::consolePath(full), 28 /* ENOSPC */);
  dialogs.choose(vxfs::consolePath(full));
  EXPECT_FALSE(log.saveToFile(u"DHCP"));
  EXPECT_FALSE(vxfs::readFile(vxfs::consolePath(full), bytes));
  // The close (the file taking its place) fails.
  vxfs::failNext(vxfs::Op::rename, vxfs::consolePath(full), 28);
  dialogs.choose(vxfs::consolePath(full));
  EXPECT_FALSE(log.saveToFile(u"DHCP"));
  // Faults are kept outside the test object, so they are cleared here and cannot strike in a later
  // test.
  vxfs::clearFaults();
}

// A name chosen without the extension is saved with ".txt": when that file is there, the overwrite question
// the dialog asks for existing files is asked about it. No brings the dialog back with that name.
TEST_F(logviewSave, aNameThatGetsTheExtensionAsksBeforeReplacingThatFile) {
  logviewControl log;
  fill(log, 3);
  struct row {
    const char* name;
    int answer;
    const char* result;  // the file that gets the log
  };
  // Both rows choose "kept", which becomes kept.txt. No leads to a second dialog, where "fresh" is
  // chosen and the old file stays; Yes puts the log into kept.txt.
  const row rows[] = {{"kept", vxwin::IDNO, "fresh.txt"}, {"replaced", vxwin::IDYES, "kept.txt"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row starts with the old kept.txt in place and no fresh.txt, whatever the row before has
    // written.
    install.writeFile(logs() + "kept.txt", "the old log");
    ::unlink((logs() + "fresh.txt").c_str());
    boxes.clear();
    boxes.answer(r.answer);
    dialogs.choose(vxfs::consolePath(logs() + "kept"));
    // Only No brings the dialog up again, so only then is a second choice queued.
    if (r.answer == vxwin::IDNO) dialogs.choose(vxfs::consolePath(logs() + "fresh"));
    // The dialog record runs on over the rows, unlike the boxes, which are cleared, so the count
    // is taken relative to this point.
    const size_t before = dialogs.shown().size();
    ASSERT_TRUE(log.saveToFile(u"TFTP"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].box.text, vxfs::consolePath(logs() + "kept.txt") + u" уже существует.\nЗаменить его?");
    EXPECT_EQ(boxes.shown()[0].box.caption, u"Сохранить лог терминала как...");
    const auto shown = dialogs.shown();
    ASSERT_EQ(shown.size(), before + (r.answer == vxwin::IDNO ? 2 : 1));
    if (r.answer == vxwin::IDNO) {
      // The dialog returns with the completed name, kept.txt, and not with the "kept" that was
      // chosen.
      EXPECT_EQ(shown.back().dialog.request.fileName, vxfs::consolePath(logs() + "kept.txt"));
      EXPECT_EQ(install.readFile(logs() + "kept.txt"), "the old log");
    }
    std::string bytes;
    ASSERT_TRUE(vxfs::readFile(vxfs::consolePath(logs() + r.result), bytes));
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  }
}

// For a terminal's log the order is question, file dialog, support box. Yes to the question stops
// before the dialog, and No goes on with the save.
TEST_F(logviewSave, savingTheTerminalLogAsksFirstAndNamesTheSupportAddress) {
  ::terminal* t = addTerminal("00:11:22:AA:BB:CC", "saver");
  currentTerminal = t;
  console().shownLog = terminalLogShown;
  logging_saveCurrentLog();  // empty: nothing at all
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_TRUE(dialogs.shown().empty());

  fill(t->log, 3);
  boxes.answer(vxwin::IDYES);  // cancel the save
  logging_saveCurrentLog();
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].box.caption, u"Внимание");
  EXPECT_NE(boxes.shown()[0].box.text.find(u"\"НАЖМИТЕ сюда, чтобы получить лог с терминала\""), std::u16string::npos);
  EXPECT_TRUE(dialogs.shown().empty());

  boxes.answer(vxwin::IDNO).answer(vxwin::IDOK);
  dialogs.choose(vxfs::consolePath(logs() + "terminal.txt"));
  logging_saveCurrentLog();
  // The record still holds the first question, so the new question and the support box bring it to
  // 1 + 2 = 3.
  ASSERT_EQ(boxes.shown().size(), 3u);
  EXPECT_EQ(boxes.shown()[2].box.caption, u"Varnex");
  EXPECT_EQ(boxes.shown()[2].box.text, u"Отправьте этот лог целиком на почту " + vxutf::fromUtf8(win_supportAddress()));
  ASSERT_EQ(dialogs.shown().size(), 1u);
  // Windows file names cannot hold colons, so the terminal's address is written with dots.
  EXPECT_NE(wideToUtf8(dialogs.shown()[0].dialog.request.fileName).find("Varnex_00.11.22.AA.BB.CC_"),
            std::string::npos);

  // A service log: no question and no support box.
  console().shownLog = dhcpLogShown;
  fill(dhcpLog, 2);
  dialogs.choose(vxfs::consolePath(logs() + "dhcp.txt"));
  logging_saveCurrentLog();
  EXPECT_EQ(boxes.shown().size(), 3u);
  // dhcpLog outlives the test, so its lines are removed, just as currentTerminal is set back to
  // null below.
  dhcpLog.clear();
  currentTerminal = nullptr;
}

}  // namespace
