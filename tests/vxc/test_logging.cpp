// The log view (moves, the drop of the oldest lines, the bottom-up paint with its scrollbar, the UTF-16 file)
// and the logging window (routing of the records, the throttled repaint, the scroll and wheel commands, the
// save with its question and the support box).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/consoleMessages.h"
#include "common/netInterfaces.h"
#include "common/textEncoding.h"
#include "common/textNumbers.h"
#include "common/vxalloc.h"
#include "platform/win/arp.h"
#include "platform/win/files.h"
#include "platform/win/paintdc.h"
#include "platform/win/utf.h"
#include "tests/support/msgdoubles.h"
#include "tests/support/ownClassWindow.h"
#include "tests/vxc/mainPageFixture.h"
#include "vxc/page/consoleState.h"
#include "vxc/terminals/logRouting.h"
#include "vxc/model/terminal.h"
#include "vxc/model/ui_terminals.h"
#include "vxc/page/internalErrorBox.h"

namespace {

using nettest::macOf;

// The first octet goes into the lowest byte: ip(10, 0, 0, 5) is 0x0500000A. The records and the
// neighbour entries below carry addresses in this form.
std::uint32_t ip(int a, int b, int c, int d) { return std::uint32_t(a | b << 8 | c << 16 | d << 24); }

std::string lineText(const logviewControl& log, std::uint32_t i) {
  const logLine* l = log.lineAt(i);
  return l ? wideToUtf8(std::u16string(l->text, l->length)) : std::string("<none>");
}

// Numbering starts at 0, so in a log that was empty the line at index i reads "line i" and the
// last one is n - 1. The index checks below lean on that.
void fill(logviewControl& log, int n, const char* prefix = "line") {
  for (int i = 0; i < n; ++i) log.addLine((std::string(prefix) + " " + std::to_string(i)).c_str());
}

// ---------------------------------------------------------------- the view's moves

class logviewMoves : public ::testing::Test {
 protected:
  // console() is state shared by the whole process. The copy is put back after each test so that a
  // visible-line count set here does not reach the next one.
  consoleState saved;
  void SetUp() override { saved = console(); }
  void TearDown() override { console() = saved; }
};

// viewIndex is the index of the bottom line on screen, not the top one. It stays between the
// bottom of the first page and the last line: 29 to 99 for 100 lines with 30 visible, and pinned
// to 9 for a log of 10 lines.
TEST_F(logviewMoves, eachMoveKeepsTheBottomLineWithinTheLog) {
  struct row {
    const char* name;
    // The start and expected values are bottom-line indexes, before and after the move.
    int count, visible, start;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*move)(logviewControl&);
    int expected;
  };
  // A position counts from the top, so the page is added to it: 20 gives 50. 90 would give 120 and
  // is held at 99, and 0 gives the first page's bottom, 29, rather than 30.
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
    // A paint normally stores this count. No window exists here, so it is set by hand, before the
    // move that measures its page by it.
    console().logviewVisibleLines = r.visible;
    // This has to follow the fill, which leaves the view on the last line.
    log.viewIndex = r.start;
    r.move(log);
    EXPECT_EQ(log.viewIndex, r.expected) << r.name;
  }
}

// A view resting on the last line follows new lines, while one scrolled up stays where the user
// left it. An empty log has -1 as its index, both when new and after a clear.
TEST_F(logviewMoves, newLinesFollowTheEndOnlyWhenTheViewWasThere) {
  logviewControl log;
  EXPECT_EQ(log.viewIndex, -1);
  fill(log, 50);
  EXPECT_EQ(log.viewIndex, 49);
  log.viewIndex = 20;  // the user scrolled up
  log.addLine("more");
  EXPECT_EQ(log.viewIndex, 20);
  log.end();
  // The line break splits this into two lines, so the count is 50 + 1 + 2 = 53 and the view
  // follows to index 52.
  log.addLine("two\r\nlines");
  EXPECT_EQ(log.count, 53u);
  EXPECT_EQ(log.viewIndex, 52);
  log.clear();
  EXPECT_EQ(log.count, 0u);
  EXPECT_EQ(log.viewIndex, -1);
}

// Reaching 10240 lines drops the oldest 1024 and leaves 9216. Indexes shift down by the same
// amount, so a view at 5000 must go to 3976 to show the same text, and a view at the end goes to
// 9215.
TEST_F(logviewMoves, theDropOfTheOldestLinesKeepsTheViewOnTheSameText) {
  console().logviewVisibleLines = 30;
  logviewControl scrolled, atEnd;
  // One line short of the drop, so that the single line added later sets it off.
  fill(scrolled, 10239);
  fill(atEnd, 10239);
  scrolled.viewIndex = 5000;
  const std::string seen = lineText(scrolled, 5000);
  scrolled.addLine("the 10240th");
  atEnd.addLine("the 10240th");
  EXPECT_EQ(scrolled.count, 9216u);
  EXPECT_EQ(scrolled.viewIndex, 3976);
  EXPECT_EQ(lineText(scrolled, 3976), seen);
  EXPECT_EQ(atEnd.viewIndex, 9215);
  EXPECT_EQ(lineText(atEnd, 9215), "the 10240th");
  // A view within the dropped lines lands on the first page.
  logviewControl early;
  fill(early, 10239);
  // 500 - 1024 would be negative, so the view is held at the first page's bottom line, 29.
  early.viewIndex = 500;
  early.addLine("x");
  EXPECT_EQ(early.viewIndex, 29);
}

// ---------------------------------------------------------------- paint and scrollbar

// A logging control of the size at the corner of the parent, as the main window holds its log pane. The
// fixture that calls it unregisters the class again, so that a console started later in the same process
// (the start-up tests) can register it.
HWND logViewIn(HWND parent, int width, int height) {
  // The class has to be registered before a window can be created by its name.
  LoggingRegisterClass();
  vxwin::CreateParams c;
  c.className = u"loggingCtrl";
  c.style = vxwin::WS_CHILD | vxwin::WS_VISIBLE;
  c.parent = parent;
  c.x = c.y = 0;
  c.width = width;
  c.height = height;
  return vxwin::createWindow(c);
}

// Sets up a real logging window together with a page that holds the scrollbar, because painting
// the log draws into the one and writes its position into the other.
class logviewPaint : public vxctest::mainPageFixture {
 protected:
  logviewPaint() : mainPageFixture(0x7C10) {}
  HWND parent = nullptr;
  HWND view = nullptr;

  void SetUp() override {
    mainPageFixture::SetUp();
    parent = vxtest::ownClassWindow(u"LogPaintTestParent");
    // The height is exactly thirty lines. The thirty text runs, the page of 30 and the last row's
    // offset of 29 line heights all follow from it.
    view = logViewIn(parent, 400, 30 * vxwin::kLineHeight);
    // The paint fills in the attributes of the log_scrollbar widget. The extra div gives the page
    // a second source of scroll events, which must not move the log.
    const std::string html = "<html><body><widget id=\"log_scrollbar\" type=\"vscrollbar\"></widget>"
                             "<widget type=\"logview\" style=\"behavior:logview\"></widget>"
                             "<div id=\"other\" style=\"overflow:auto\">another scrolled element</div></body></html>";
    HTMLayoutLoadHtml(page, reinterpret_cast<const std::uint8_t*>(html.data()), unsigned(html.size()));
  }
  void TearDown() override {
    // Destroying the parent takes the child view with it. Both windows go before their classes,
    // since a class with a living window cannot be unregistered.
    vxwin::destroyWindow(parent);
    vxwin::unregisterClass(u"LogPaintTestParent");
    vxwin::unregisterClass(u"loggingCtrl");
    mainPageFixture::TearDown();
  }
  // Invalidates first so that the paint has an area to draw, then returns only the text runs, in
  // drawing order. The log is drawn upwards, so element 0 is the bottom line.
  std::vector<vxwin::TextRun> paint(logviewControl& log) {
    vxwin::invalidateRect(view);
    log.paint(view);
    std::vector<vxwin::TextRun> texts;
    for (const auto& op : vxwin::lastPaint(view).ops)
      if (const auto* t = std::get_if<vxwin::TextRun>(&op)) texts.push_back(*t);
    return texts;
  }
  // The attributes are text, so they are turned into numbers for the comparisons.
  int scrollbar(const char* name) { return int(wideToInt(ui.attribute("widget#log_scrollbar", name).c_str())); }
};

TEST_F(logviewPaint, linesAreDrawnUpFromTheBottomAndTheScrollbarFollows) {
  logviewControl log;
  fill(log, 100);
  // Without the time stamp a run holds just the line's own text and can be compared whole.
  uiListSettings.serverTime = false;
  auto runs = paint(log);
  ASSERT_EQ(runs.size(), 30u);
  EXPECT_EQ(console().logviewVisibleLines, 30);
  EXPECT_EQ(wideToUtf8(runs[0].text), "line 99");
  EXPECT_EQ(runs[0].y, 29 * vxwin::kLineHeight);
  EXPECT_EQ(wideToUtf8(runs[29].text), "line 70");
  EXPECT_EQ(runs[0].font.face, u"Lucida Console");
  EXPECT_EQ(runs[0].font.charset, 204u);
  EXPECT_EQ(runs[0].backColour, vxwin::rgb(212, 208, 200));
  // The value is the bottom index less the page, 99 - 30 = 69. The maximum is the last index, 99,
  // not the count.
  EXPECT_EQ(scrollbar("value"), 69);
  EXPECT_EQ(scrollbar("max"), 99);
  EXPECT_EQ(scrollbar("page"), 30);

  uiListSettings.serverTime = true;
  runs = paint(log);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs[0].text.size(), 15u + 7u);
  EXPECT_EQ(runs[0].text[0], u'[');
  EXPECT_EQ(runs[0].text[14], u' ');
}

// When the log has fewer lines than the window, its last line is the only valid view position, so
// page and position moves change nothing and a paint puts a stray index back.
TEST_F(logviewPaint, aLogThatFitsStaysOnItsLastLineAndAnEmptyOneIsOnlyBackground) {
  logviewControl empty;
  EXPECT_TRUE(paint(empty).empty());
  EXPECT_EQ(empty.viewIndex, -1);
  // Each fill overwrites the flag, so it ends up telling whether the last fill had the background
  // colour.
  bool filled = false;
  for (const auto& op : vxwin::lastPaint(view).ops)
    if (const auto* f = std::get_if<vxwin::FillRun>(&op)) filled = f->colour == vxwin::rgb(212, 208, 200);
  EXPECT_TRUE(filled);

  logviewControl shortLog;
  fill(shortLog, 10);
  // This first paint also stores the visible-line count of 30, which the two moves after it depend
  // on.
  paint(shortLog);
  shortLog.pageUp();
  shortLog.setPosition(0);
  EXPECT_EQ(shortLog.viewIndex, 9);
  shortLog.viewIndex = 8;  // however it got there
  paint(shortLog);
  EXPECT_EQ(shortLog.viewIndex, 9);
  EXPECT_TRUE(vxwin::isInvalid(view));  // moved back: drawn again at once
}

TEST_F(logviewPaint, wheelAndScrollbarCommandsMoveTheShownLog) {
  // The main window routes every scroll event of its page to the log view.
  HTMLayoutWindowAttachEventHandler(
      page,
      [](void*, HELEMENT, unsigned group, void* p) {
        // The group is tested first because the parameter points to SCROLL_PARAMS only for scroll
        // events. The short circuit keeps the cast away from other groups.
        return group == HANDLE_SCROLL && logview_onCommand(static_cast<SCROLL_PARAMS*>(p));
      },
      nullptr, HANDLE_SCROLL);
  ::terminal* t = addTerminal("00:11:22:33:44:55", "wheel");
  // The commands are not told which log to move. They find it through the shown-log setting and
  // the current terminal, so both are set before any event is sent.
  currentTerminal = t;
  console().shownLog = terminalLogShown;
  fill(t->log, 200);
  // Besides drawing, this stores the page size of 30, so one wheel notch below moves from 199 to
  // 169.
  paint(t->log);
  ASSERT_EQ(t->log.viewIndex, 199);
  EXPECT_TRUE(ui.wheel("widget[type=logview]", 1));  // away from the user: one page up
  EXPECT_EQ(t->log.viewIndex, 169);
  ui.wheel("widget[type=logview]", -1);
  EXPECT_EQ(t->log.viewIndex, 199);
  ui.scroll("widget#log_scrollbar", SCROLL_HOME);
  EXPECT_EQ(t->log.viewIndex, 29);
  ui.scroll("widget#log_scrollbar", SCROLL_STEP_PLUS);
  EXPECT_EQ(t->log.viewIndex, 30);
  ui.scroll("widget#log_scrollbar", SCROLL_PAGE_PLUS);
  EXPECT_EQ(t->log.viewIndex, 60);
  paint(t->log);  // the bar now says 30
  ui.scroll("widget#log_scrollbar", SCROLL_POS, 30);
  EXPECT_EQ(t->log.viewIndex, 60);  // the bar's own value: nothing moves
  // Position 100 plus the page of 30 puts the bottom line at 130.
  ui.scroll("widget#log_scrollbar", SCROLL_POS, 100);
  EXPECT_EQ(t->log.viewIndex, 130);
  ui.scroll("widget#log_scrollbar", SCROLL_END);
  EXPECT_EQ(t->log.viewIndex, 199);
  // The browser scrolling any other element (the terminal list, a pane) leaves the log where it is.
  ASSERT_TRUE(ui.scroll("div#other", SCROLL_POS, 10));
  ASSERT_TRUE(ui.scroll("div#other", SCROLL_HOME));
  EXPECT_EQ(t->log.viewIndex, 199);
  // The pointer is global and outlives the terminals that the fixture owns, so it must not be left
  // pointing at one.
  currentTerminal = nullptr;
}

// ---------------------------------------------------------------- the file

class logviewSave : public vxctest::mainPageFixture {
 protected:
  logviewSave() : mainPageFixture(0x7C20) {}
  // Scripted answers stand in for the file dialog. Each answer is queued before the save that uses
  // it, and the requests are recorded for the checks.
  vxwin::ScriptedFileDialogs dialogs;
  std::string logs() const { return install.folder(10); }
};

// Reads the saved file back as raw bytes to check the byte order mark, the stamps, the line ends
// and the non-Latin text, then looks at what the dialog was asked for.
TEST_F(logviewSave, theFileIsUtf16WithStampsAndCrLf) {
  logviewControl log;
  log.addLine("first");
  log.addLine("Терминал");
  uiListSettings.serverTime = false;  // the file keeps the stamps whatever the view shows
  // The capital extension counts as one: the file is found under exactly this name, with no second
  // ".txt" added.
  const std::string path = logs() + "saved.TXT";
  dialogs.choose(vxfs::consolePath(path));
  ASSERT_TRUE(log.saveToFile(u"TFTP"));
  std::string bytes;
  ASSERT_TRUE(vxfs::readFile(vxfs::consolePath(path), bytes));
  ASSERT_GE(bytes.size(), 2u);
  // FF FE is the byte order mark of little-endian UTF-16. The explicit length makes the comparison
  // cover exactly these two bytes.
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  // The mark's two bytes are left out and each code unit takes two. The bytes are copied rather
  // than cast, since the string gives no promise of alignment for 16-bit units.
  std::u16string text((bytes.size() - 2) / 2, u'\0');
  std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
  const std::u16string first = text.substr(0, text.find(u"\r\n"));
  EXPECT_EQ(first[0], u'[');
  // Skips the 15 characters of the stamp, so the rest must be the line exactly as it was added.
  EXPECT_EQ(first.substr(15), u"first");
  EXPECT_NE(text.find(u" Терминал\r\n"), std::u16string::npos);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  const vxwin::FileDialogRequest asked = dialogs.shown()[0].dialog.request;
  EXPECT_EQ(asked.title, u"Сохранить лог терминала как...");
  EXPECT_EQ(asked.filters.size(), 2u);
  // A search limited to position 0 that finds 0 means "starts with". The proposed name carries the
  // argument given to the save, and the time-dependent rest is left unchecked.
  EXPECT_EQ(vxfs::nativePath(asked.fileName).rfind(logs() + "Varnex_TFTP_", 0), 0u) << wideToUtf8(asked.fileName);
  EXPECT_NE(wideToUtf8(asked.fileName).find(".txt"), std::string::npos);
}

TEST_F(logviewSave, aNameWithoutTheExtensionGetsItAndFailuresAreNotSuccess) {
  logviewControl log;
  fill(log, 5);
  dialogs.choose(vxfs::consolePath(logs() + "plain"));
  ASSERT_TRUE(log.saveToFile(u"DHCP"));
  std::string bytes;
  EXPECT_TRUE(vxfs::readFile(vxfs::consolePath(logs() + "plain.txt"), bytes));

  dialogs.cancel();
  // A cancelled dialog counts as not saved, the same result as a failed write.
  EXPECT_FALSE(log.saveToFile(u"DHCP"));

  // A full disk: the write fails, and neither a cut file nor success comes of it.
  const std::string full = logs() + "full.txt";
  // The fault is set for this path before the save starts, so the log's own write is the one that
  // meets it.
  vxfs::failNext(vxfs::Op::write, vxfs::consolePath(full), 28 /* ENOSPC */);
  dialogs.choose(vxfs::consolePath(full));
  EXPECT_FALSE(log.saveToFile(u"DHCP"));
  EXPECT_FALSE(vxfs::readFile(vxfs::consolePath(full), bytes));
  // The close (the file taking its place) fails.
  vxfs::failNext(vxfs::Op::rename, vxfs::consolePath(full), 28);
  dialogs.choose(vxfs::consolePath(full));
  EXPECT_FALSE(log.saveToFile(u"DHCP"));
  // Faults are kept outside the fixture, so they are cleared here before another test touches
  // files.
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
  // With No, "kept.txt" stays as it was and the second choice, "fresh", receives the log. With
  // Yes, "kept.txt" itself is overwritten after a single dialog.
  const row rows[] = {{"kept", vxwin::IDNO, "fresh.txt"}, {"replaced", vxwin::IDYES, "kept.txt"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Written anew for each row, and "fresh.txt" removed, so that neither row sees what the other
    // left behind.
    install.writeFile(logs() + "kept.txt", "the old log");
    ::unlink((logs() + "fresh.txt").c_str());
    // The boxes are cleared for each row but the dialogs are not, which is why the dialog count is
    // taken before the save and compared as a difference.
    boxes.clear();
    boxes.answer(r.answer);
    dialogs.choose(vxfs::consolePath(logs() + "kept"));
    // Only the No answer opens the dialog a second time, so only then is a second choice queued.
    if (r.answer == vxwin::IDNO) dialogs.choose(vxfs::consolePath(logs() + "fresh"));
    const size_t before = dialogs.shown().size();
    ASSERT_TRUE(log.saveToFile(u"TFTP"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].box.text, vxfs::consolePath(logs() + "kept.txt") + u" уже существует.\nЗаменить его?");
    EXPECT_EQ(boxes.shown()[0].box.caption, u"Сохранить лог терминала как...");
    const auto shown = dialogs.shown();
    ASSERT_EQ(shown.size(), before + (r.answer == vxwin::IDNO ? 2 : 1));
    if (r.answer == vxwin::IDNO) {
      // The second dialog proposes the name with the extension already added, not the bare "kept"
      // that was typed.
      EXPECT_EQ(shown.back().dialog.request.fileName, vxfs::consolePath(logs() + "kept.txt"));
      EXPECT_EQ(install.readFile(logs() + "kept.txt"), "the old log");
    }
    std::string bytes;
    ASSERT_TRUE(vxfs::readFile(vxfs::consolePath(logs() + r.result), bytes));
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  }
}

// The question is put so that Yes leaves without saving and No goes on. A successful save of a
// terminal log then ends with the support box.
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

  // No answers the question and OK closes the support box. These two and the box from the
  // cancelled try make the three counted below.
  boxes.answer(vxwin::IDNO).answer(vxwin::IDOK);
  dialogs.choose(vxfs::consolePath(logs() + "terminal.txt"));
  logging_saveCurrentLog();
  ASSERT_EQ(boxes.shown().size(), 3u);
  EXPECT_EQ(boxes.shown()[2].box.caption, u"Varnex");
  EXPECT_EQ(boxes.shown()[2].box.text, u"Отправьте этот лог целиком на почту " + vxutf::fromUtf8(win_supportAddress()));
  ASSERT_EQ(dialogs.shown().size(), 1u);
  // The proposed name has the MAC with dots, because Windows allows no colons in file names.
  EXPECT_NE(wideToUtf8(dialogs.shown()[0].dialog.request.fileName).find("Varnex_00.11.22.AA.BB.CC_"),
            std::string::npos);

  // A service log: no question and no support box.
  console().shownLog = dhcpLogShown;
  fill(dhcpLog, 2);
  dialogs.choose(vxfs::consolePath(logs() + "dhcp.txt"));
  logging_saveCurrentLog();
  EXPECT_EQ(boxes.shown().size(), 3u);
  // The service logs are global, so the lines added here are removed again.
  dhcpLog.clear();
  currentTerminal = nullptr;
}

// ---------------------------------------------------------------- routing

class loggingRoutes : public vxctest::mainPageFixture {
 protected:
  loggingRoutes() : mainPageFixture(0x7C30) {}
  // A fixed table takes the place of the system's neighbour table, so each lookup gives the same
  // result on any machine.
  arp::FixedNeighbourSource neighbours;

  void SetUp() override {
    mainPageFixture::SetUp();
    arp::setNeighbourSource(&neighbours);
    netInterfaces::reset();
    // These logs live as long as the process. They are emptied before and after each test so that
    // the counts start from zero.
    for (logviewControl* l : {&tftpLog, &dhcpLog, &httpLog, &httpsLog}) l->clear();
  }
  void TearDown() override {
    // The source is a member of this fixture, so its pointer is taken back before the fixture is
    // destroyed.
    arp::setNeighbourSource(nullptr);
    netInterfaces::reset();
    for (logviewControl* l : {&tftpLog, &dhcpLog, &httpLog, &httpsLog}) l->clear();
    // Terminals the routing made belong to nobody else.
    std::vector<::terminal*> made;
    // Collects first and removes afterwards, because removing an entry while walking the list by
    // index could skip its neighbour.
    for (std::int32_t i = 0; i < uiTerminals::all().count(); ++i) {
      ::terminal* t = uiTerminals::all().entry(i);
      // Terminals held in owned are freed by the fixture. Deleting one here would free it twice.
      bool ours = false;
      for (const auto& o : owned) ours = ours || o.get() == t;
      if (!ours) made.push_back(t);
    }
    for (::terminal* t : made) {
      // Taken out of the list before the delete, so the list never holds a freed terminal.
      uiTerminals::remove(t);
      delete t;
    }
    vxwin::unregisterClass(u"loggingCtrl");  // registered by logViewIn
    mainPageFixture::TearDown();
  }
  // Builds a record as the logging code receives it: kind in byte 0, source in byte 1, the address
  // in bytes 2 to 5, then the zero-terminated text from byte 6.
  static void post(std::uint8_t kind, std::uint8_t source, std::uint32_t address, const std::string& text) {
    // Six bytes of header, the text and its terminator. The block is passed on with the call and
    // not freed or used here afterwards.
    auto* r = static_cast<std::uint8_t*>(vxMalloc(6 + text.size() + 1));
    r[0] = kind;
    r[1] = source;
    // Copied bytewise because offset 2 is not aligned for a 32-bit store.
    std::memcpy(r + 2, &address, 4);
    std::memcpy(r + 6, text.c_str(), text.size() + 1);
    logging_onRecord(r);
  }
  // The count is unsigned, so an empty log is handled apart: 0 - 1 would wrap to a huge index.
  static std::string last(const logviewControl& log) { return log.count ? lineText(log, log.count - 1) : ""; }
  void neighbour(std::uint32_t address, const char* mac) {
    arp::Entry e;
    e.ip = address;
    MAC m = macOf(mac);
    m.bytes(e.phys);
    e.physLength = 6;
    e.valid = true;
    e.device = "eth0";
    neighbours.entries.push_back(e);
  }
};

TEST_F(loggingRoutes, serviceAndSyslogLinesReachTheTerminalsTheyName) {
  ::terminal* byIp = addTerminal("00:11:22:33:44:01", "byip", ip(10, 0, 0, 5));
  ::terminal* byMac = addTerminal("00:11:22:33:44:02", "bymac", ip(10, 0, 0, 6));
  struct row {
    const char* name;
    std::uint8_t source;
    std::uint32_t address;
    const char* text;
    logviewControl* serviceLog;
    const char* serviceLine;
    ::terminal* target;
    const char* terminalLine;
  };
  // Sources 2 to 5 stand for TFTP, DHCP, HTTP and HTTPS, and 1 for syslog. The 32-character
  // bracket begins with a known MAC but must still name nobody.
  const row rows[] = {
      {"DHCP line with an address", 3, 0, "[10.0.0.5] DHCPACK", &dhcpLog, "[10.0.0.5] DHCPACK", byIp, "[DHCP] DHCPACK"},
      {"HTTPS line with a MAC", 5, 0, "[00:11:22:33:44:02] GET /", &httpsLog, "[00:11:22:33:44:02] GET /", byMac,
       "[HTTPS] GET /"},
      {"lower-case MAC", 4, 0, "[00:11:22:33:44:02]x", &httpLog, "[00:11:22:33:44:02]x", byMac, "[HTTP]x"},
      {"loopback", 2, 0, "[127.0.0.1] RRQ", &tftpLog, "[127.0.0.1] RRQ", nullptr, nullptr},
      {"two letters", 2, 0, "[ab] RRQ", &tftpLog, "[ab] RRQ", nullptr, nullptr},
      {"32 characters", 2, 0, "[00:11:22:33:44:02 and some more!] x", &tftpLog, "[00:11:22:33:44:02 and some more!] x",
       nullptr, nullptr},
      {"syslog by address", 1, ip(10, 0, 0, 6), "kernel: up", nullptr, nullptr, byMac, "kernel: up"},
      {"syslog of nobody", 1, ip(10, 9, 9, 9), "kernel: up", nullptr, nullptr, nullptr, nullptr},
  };
  for (const row& r : rows) {
    // Both counts are taken so that the sum below also catches a line that went to the wrong
    // terminal or to both.
    const std::uint32_t before[2] = {byIp->log.count, byMac->log.count};
    post(1, r.source, r.address, r.text);
    if (r.serviceLog) {
      EXPECT_EQ(last(*r.serviceLog), r.serviceLine) << r.name;
    }
    if (r.target) {
      EXPECT_EQ(last(r.target->log), r.terminalLine) << r.name;
    }
    const std::uint32_t added = byIp->log.count - before[0] + byMac->log.count - before[1];
    EXPECT_EQ(added, r.target ? 1u : 0u) << r.name;
  }
  // Six of the eight rows are service lines, one each in the log of its service.
  EXPECT_EQ(tftpLog.count + dhcpLog.count + httpLog.count + httpsLog.count, 6u);  // syslog lines stay out

  // A kind-2 record: the terminal's own text; an unknown MAC changes nothing.
  auto* r = static_cast<std::uint8_t*>(vxMalloc(7 + 6));
  // This kind has no source or address: the MAC fills bytes 1 to 6 and the text starts at 7. The 6
  // in the allocation is "hello" with its terminator.
  r[0] = 2;
  macOf("00:11:22:33:44:01").bytes(r + 1);
  std::memcpy(r + 7, "hello", 6);
  logging_onRecord(r);
  EXPECT_EQ(last(byIp->log), "hello");
  // A new block is needed, since the first one was given away with the call.
  r = static_cast<std::uint8_t*>(vxMalloc(7 + 6));
  r[0] = 2;
  macOf("00:11:22:33:44:99").bytes(r + 1);
  std::memcpy(r + 7, "lost!", 6);
  // Unlike a MAC in the brackets of a service line, an unknown MAC in this kind of record must not
  // create a terminal.
  const std::int32_t terminals = uiTerminals::all().count();
  logging_onRecord(r);
  EXPECT_EQ(uiTerminals::all().count(), terminals);
}

// An address that no terminal has is looked up in the neighbour table, and its MAC decides: a
// known terminal is given the new address, an unknown MAC gets a new terminal, and without an
// entry nothing is made.
TEST_F(loggingRoutes, unknownTerminalsAreFoundThroughTheNeighbourTableOrMade) {
  ::terminal* moved = addTerminal("00:11:22:33:44:03", "moved", ip(10, 0, 0, 7));
  neighbour(ip(10, 0, 0, 30), "00:11:22:33:44:03");
  neighbour(ip(10, 0, 0, 31), "00:11:22:33:44:04");
  netInterface own;
  own.ip = ip(10, 0, 0, 1);
  own.mac = macOf("00:11:22:33:44:05");
  netInterfaces::list().push(own);
  neighbour(ip(10, 0, 0, 32), "00:11:22:33:44:05");

  post(1, 2, 0, "[10.0.0.30] RRQ a");  // a known MAC at a new address: it takes the address
  EXPECT_EQ(moved->ip, ip(10, 0, 0, 30));
  EXPECT_EQ(last(moved->log), "[TFTP] RRQ a");
  std::string stored;
  EXPECT_TRUE(vxfs::readFile(vxfs::consolePath(terminal("00.11.22.33.44.03") + "ip"), stored));
  EXPECT_EQ(stored.substr(0, 9), "10.0.0.30");

  post(1, 3, 0, "[10.0.0.31] DHCPACK");  // nobody has that MAC: a new terminal with its first line
  ::terminal* made = uiTerminals::findByMAC(macOf("00:11:22:33:44:04"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ip, ip(10, 0, 0, 31));
  EXPECT_EQ(lineText(made->log, 0), "[DHCP] DHCPACK");
  EXPECT_FALSE(made->isHidden());

  post(1, 1, ip(10, 0, 0, 32), "syslog of the server");  // the server's own interface: made, but hidden
  ::terminal* server = uiTerminals::findByMAC(macOf("00:11:22:33:44:05"));
  ASSERT_NE(server, nullptr);
  EXPECT_TRUE(server->isHidden());

  // The line itself gives the MAC, so no neighbour entry is needed to make this terminal.
  post(1, 2, 0, "[00:11:22:33:44:06] RRQ");  // an unknown MAC in brackets
  EXPECT_NE(uiTerminals::findByMAC(macOf("00:11:22:33:44:06")), nullptr);
  post(1, 2, 0, "[10.0.0.99] RRQ");  // an address nobody knows: only the service log
  EXPECT_EQ(last(tftpLog), "[10.0.0.99] RRQ");
}

// A service line whose text is "reread" is a notice, not a log entry. It reloads the terminal with
// that MAC or creates it, and neither the service log nor the terminal's log gets a line.
TEST_F(loggingRoutes, rereadNoticesReloadOrCreateAndStayOutOfTheLogs) {
  ::terminal* known = addTerminal("00:11:22:33:44:55", "before");
  // Written after the terminal was added, so "after" can only come from the reload. The line feed
  // at the end must not become part of the host name.
  install.writeFile(terminal("00.11.22.33.44.55") + "host", "after\n");
  post(1, 2, 0, "[00:11:22:33:44:55] reread");
  EXPECT_STREQ(known->host, "after");
  EXPECT_EQ(known->log.count, 0u);
  EXPECT_EQ(tftpLog.count, 0u);
  post(1, 2, 0, "[00:11:22:33:44:66] reread");
  EXPECT_NE(uiTerminals::findByMAC(macOf("00:11:22:33:44:66")), nullptr);
  EXPECT_EQ(tftpLog.count, 0u);
  post(1, 2, 0, "[10.1.1.1] reread");  // by an address nobody has: nothing
  EXPECT_EQ(tftpLog.count, 0u);
}

// The first line for the shown log invalidates the window and disarms the repaint. Further lines
// then cost no invalidation until a paint arms it again, so a burst of lines leads to one repaint.
TEST_F(loggingRoutes, theShownLogRepaintsOnceUntilItIsPainted) {
  HWND parent = vxtest::ownClassWindow(u"LogRouteTestParent");
  HWND view = logViewIn(parent, 100, 100);
  HWND savedLogging = vxapp::loggingWindow();
  vxapp::setLoggingWindow(view);
  // A new window starts out invalid. It is validated so that a later invalid state can only come
  // from the logging code.
  vxwin::validateRect(view);
  console().shownLog = tftpLogShown;
  console().loggingRepaintArmed = true;

  post(1, 3, 0, "a DHCP line");  // not the shown log
  EXPECT_FALSE(vxwin::isInvalid(view));
  post(1, 2, 0, "a TFTP line");
  EXPECT_TRUE(vxwin::isInvalid(view));
  EXPECT_FALSE(console().loggingRepaintArmed);
  // Validating clears the area without painting, so the repaint stays disarmed and the next line
  // must leave the window valid.
  vxwin::validateRect(view);
  post(1, 2, 0, "another");  // still not painted: no second invalidation
  EXPECT_FALSE(vxwin::isInvalid(view));
  vxwin::invalidateRect(view);
  // Paints at once rather than through the message queue, and that paint arms the repaint again.
  vxwin::updateWindow(view);
  EXPECT_TRUE(console().loggingRepaintArmed);

  logging_clearCurrentLog();
  EXPECT_EQ(tftpLog.count, 0u);
  EXPECT_TRUE(vxwin::isInvalid(view));

  // A service line about the terminal whose log is on screen shows at once.
  ::terminal* shown = addTerminal("00:11:22:33:44:77", "shown");
  currentTerminal = shown;
  console().shownLog = terminalLogShown;
  vxwin::validateRect(view);
  vxwin::invalidateRect(view);
  vxwin::updateWindow(view);  // painted: the repaint is armed again
  ASSERT_TRUE(console().loggingRepaintArmed);
  post(1, 3, 0, "[00:11:22:33:44:77] DHCPACK");
  EXPECT_EQ(shown->log.count, 1u);
  EXPECT_TRUE(vxwin::isInvalid(view));
  currentTerminal = nullptr;

  // The earlier window is put back before this one is destroyed, so the logging code never holds a
  // dead handle.
  vxapp::setLoggingWindow(savedLogging);
  vxwin::destroyWindow(parent);
  vxwin::unregisterClass(u"LogRouteTestParent");
}

// A page without the log (a utility page: the versions page that restarts the terminal on screen) hides the
// log window: lines that reach the shown log meanwhile paint nothing and report nothing; the window shown again
// with a log page draws them.
TEST_F(loggingRoutes, aHiddenLogWindowPaintsOnlyOnceItIsShownAgain) {
  HWND parent = vxtest::ownClassWindow(u"LogHiddenTestParent");
  HWND view = logViewIn(parent, 400, 10 * vxwin::kLineHeight);
  HWND savedLogging = vxapp::loggingWindow();
  vxapp::setLoggingWindow(view);
  auto load = [&](const std::string& html) {
    HTMLayoutLoadHtml(page, reinterpret_cast<const std::uint8_t*>(html.data()), unsigned(html.size()));
  };
  load("<html><body><table id=\"terminalsVersions_list\"></table></body></html>");
  // The zeros for position and size are ignored because of the two NO flags. The call only hides
  // the window and moves it to the bottom.
  vxwin::setWindowPos(view, vxwin::HWND_BOTTOM, 0, 0, 0, 0,
                      vxwin::SWP_NOMOVE | vxwin::SWP_NOSIZE | vxwin::SWP_HIDEWINDOW);  // as the page's log went
  ::terminal* t = addTerminal("00:11:22:33:44:88", "restarted");
  currentTerminal = t;
  console().shownLog = terminalLogShown;
  console().loggingRepaintArmed = true;
  // The number of the last paint. If it is the same after the messages have run, no paint took
  // place.
  const std::uint64_t paintsBefore = vxwin::lastPaint(view).sequence;
  // Keeps only the reports that come from the log view or the logging code, so that others do not
  // disturb the check.
  auto logReports = [&] {
    std::vector<std::string> out;
    for (const std::string& place : recorder.places())
      if (place.rfind("logviewControl:", 0) == 0 || place.rfind("logging:", 0) == 0) out.push_back(place);
    return out;
  };

  // One call with a line break gives two log lines, which are the two runs expected once the
  // window is back.
  logging_addLine(&t->log, "[vxc.exe] Терминал сейчас будет перегружен.\nand a second line");
  // Lets any pending paint message be delivered. Windows sends none to a hidden window, so the
  // paint number must not move.
  vxwin::pumpMessages();
  EXPECT_EQ(vxwin::lastPaint(view).sequence, paintsBefore);
  EXPECT_EQ(logReports(), std::vector<std::string>{});

  // The log page is loaded before the window is shown, so the paint finds the scrollbar it
  // updates.
  load("<html><body><widget id=\"log_scrollbar\" type=\"vscrollbar\"></widget>"
       "<widget type=\"logview\"></widget></body></html>");
  vxwin::showWindow(view, vxwin::SW_SHOW);
  vxwin::invalidateRect(view);
  vxwin::pumpMessages();
  std::vector<std::string> drawn;
  for (const auto& op : vxwin::lastPaint(view).ops)
    if (const auto* r = std::get_if<vxwin::TextRun>(&op)) drawn.push_back(wideToUtf8(r->text));
  // Drawn from the bottom up, so the second line of the message comes first.
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_NE(drawn[0].find("and a second line"), std::string::npos);
  EXPECT_NE(drawn[1].find("перегружен"), std::string::npos);
  EXPECT_EQ(logReports(), std::vector<std::string>{});
  EXPECT_TRUE(console().loggingRepaintArmed);

  currentTerminal = nullptr;
  vxapp::setLoggingWindow(savedLogging);
  vxwin::destroyWindow(parent);
  vxwin::unregisterClass(u"LogHiddenTestParent");
}

// The bracket must open the line, be closed, and hold an IPv4 address or a MAC with colons.
// Loopback and the MACs of all 00, all FF and all 44 are well formed but still name no terminal.
TEST(loggingPrefix, bracketTextsThatNameATerminal) {
  struct row {
    const char* line;
    bool names;
    std::uint32_t address;
    const char* mac;
  };
  const row rows[] = {
      {"[192.168.0.17] x", true, ip(192, 168, 0, 17), nullptr},
      {"[00:11:22:33:44:55] x", true, 0, "00:11:22:33:44:55"},
      {"[127.0.0.1] x", false, 0, nullptr},
      {"[00:00:00:00:00:00] x", false, 0, nullptr},
      {"[FF:FF:FF:FF:FF:FF] x", false, 0, nullptr},
      {"[44:44:44:44:44:44] x", false, 0, nullptr},
      {"[00-11-22-33-44-55] x", false, 0, nullptr},
      {"no bracket", false, 0, nullptr},
      {"[10.0.0.1 no close", false, 0, nullptr},
      {" [10.0.0.1] later", false, 0, nullptr},
  };
  for (const row& r : rows) {
    // Starts at 1 rather than 0, so the MAC row proves that the parser itself sets the address to
    // 0.
    std::uint32_t address = 1;
    MAC mac;
    int length = 0;
    EXPECT_EQ(parseLogLinePrefix(r.line, &address, &mac, &length), r.names) << r.line;
    // For a refused prefix only the result counts. What is left in the address and MAC is not
    // checked.
    if (!r.names) continue;
    EXPECT_EQ(address, r.address) << r.line;
    if (r.mac) {
      EXPECT_TRUE(mac == macOf(r.mac)) << r.line;
    }
  }
}

}  // namespace
