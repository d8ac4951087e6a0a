// The logging window: the bottom-up paint with its scrollbar, and the scroll and wheel commands.
#include "common/consoleMessages.h"
#include "common/netInterfaces.h"
#include "common/textEncoding.h"
#include "common/textNumbers.h"
#include "common/vxalloc.h"
#include "platform/win/arp.h"
#include "platform/win/files.h"
#include "platform/win/paintdc.h"
#include "platform/win/utf.h"
#include "tests/support/logViewWindow.h"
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

void fillLog(logviewControl& log, int n, const char* prefix = "line") {
  for (int i = 0; i < n; ++i) log.addLine((std::string(prefix) + " " + std::to_string(i)).c_str());
}

using vxctest::logViewIn;

class logviewPaint : public vxctest::mainPageFixture {
 protected:
  logviewPaint() : mainPageFixture(0x7C10) {}
  HWND parent = nullptr;
  HWND view = nullptr;

  void SetUp() override {
    mainPageFixture::SetUp();
    parent = vxtest::ownClassWindow(u"LogPaintTestParent");
    view = logViewIn(parent, 400, 30 * vxwin::kLineHeight);
    const std::string html = "<html><body><widget id=\"log_scrollbar\" type=\"vscrollbar\"></widget>"
                             "<widget type=\"logview\" style=\"behavior:logview\"></widget>"
                             "<button id=\"terminals_logEnd\">_</button>"
                             "<div id=\"other\" style=\"overflow:auto\">another scrolled element</div></body></html>";
    HTMLayoutLoadHtml(page, reinterpret_cast<const std::uint8_t*>(html.data()), unsigned(html.size()));
  }
  void TearDown() override {
    vxwin::destroyWindow(parent);
    vxwin::unregisterClass(u"LogPaintTestParent");
    vxwin::unregisterClass(u"loggingCtrl");
    mainPageFixture::TearDown();
  }
  std::vector<vxwin::TextRun> paint(logviewControl& log) {
    vxwin::invalidateRect(view);
    log.paint(view);
    std::vector<vxwin::TextRun> texts;
    for (const auto& op : vxwin::lastPaint(view).ops)
      if (const auto* t = std::get_if<vxwin::TextRun>(&op)) texts.push_back(*t);
    return texts;
  }
  // A terminal whose log is the one shown, with every scroll event of the page routed to the log view, as the main
  // window routes them.
  ::terminal* showTerminalLog(const char* name) {
    HTMLayoutWindowAttachEventHandler(
        page,
        [](void*, HELEMENT, unsigned group, void* p) {
          return group == HANDLE_SCROLL && logview_onCommand(static_cast<SCROLL_PARAMS*>(p));
        },
        nullptr, HANDLE_SCROLL);
    ::terminal* t = addTerminal("00:11:22:33:44:55", name);
    currentTerminal = t;
    console().shownLog = terminalLogShown;
    return t;
  }
  int scrollbar(const char* name) { return int(wideToInt(ui.attribute("widget#log_scrollbar", name).c_str())); }
};

TEST_F(logviewPaint, linesAreDrawnUpFromTheBottomAndTheScrollbarFollows) {
  logviewControl log;
  fillLog(log, 100);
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

TEST_F(logviewPaint, aPaintDrawsWhatATurnOfTheWheelWouldShowAndTheTurnPaintsExactlyThat) {
  ::terminal* t = showTerminalLog("turns");
  uiListSettings.serverTime = false;
  auto texts = [](const std::vector<vxwin::PaintOp>& ops) {
    std::vector<std::string> out;
    for (const auto& op : ops)
      if (const auto* r = std::get_if<vxwin::TextRun>(&op)) out.push_back(wideToUtf8(r->text));
    return out;
  };
  struct step {
    int wheel;         // the turn taken after the paint: 1 away from the user (a page up), -1 toward
    const char* up;    // the lowest line a turn up would show, or "" when it would not move the view
    const char* down;  // the same for a turn down
    const char* end;   // the same for the end button
  };
  // 100 lines in a view of 30: at the end, a page up, the top, and back down.
  fillLog(t->log, 100);
  paint(t->log);
  const step steps[] = {{1, "line 69", "", ""},
                        {1, "line 39", "line 99", "line 99"},
                        {1, "line 29", "line 69", "line 99"},
                        {-1, "", "line 59", "line 99"},
                        {-1, "line 29", "line 89", "line 99"}};
  for (const step& s : steps) {
    SCOPED_TRACE(testing::Message() << "view at " << t->log.viewIndex);
    paint(t->log);
    const vxwin::PaintRecord shown = vxwin::lastPaint(view);
    const auto up = texts(shown.wheelUp), down = texts(shown.wheelDown);
    EXPECT_EQ(up.empty() ? "" : up.front(), std::string(s.up));
    EXPECT_EQ(down.empty() ? "" : down.front(), std::string(s.down));
    const auto end = texts(shown.toEnd);
    EXPECT_EQ(end.empty() ? "" : end.front(), std::string(s.end));
    // The end is the end button's to show.
    if (!end.empty()) {
      EXPECT_EQ(shown.endControl, ui.find("button#terminals_logEnd").get_element_uid());
      EXPECT_NE(shown.endControl, 0u);
    }
    // What the view would show is drawn as the view is: a full view's lines, up from the same bottom edge.
    for (const auto* turn : {&shown.wheelUp, &shown.wheelDown, &shown.toEnd}) {
      if (!turn->empty()) {
        EXPECT_EQ(std::get<vxwin::TextRun>(turn->front()).y, 29 * vxwin::kLineHeight);
      }
    }
    EXPECT_EQ(texts(shown.ops).size(), 30u);
    // The turn taken: the view it paints is the drawing of that turn, run for run.
    const auto& expected = s.wheel > 0 ? shown.wheelUp : shown.wheelDown;
    ASSERT_FALSE(expected.empty());
    ui.wheel("widget[type=logview]", s.wheel);
    paint(t->log);
    EXPECT_EQ(vxwin::lastPaint(view).ops, expected);
  }
  // The end button's move: the view it paints is the drawing of the end, run for run.
  const auto toEnd = vxwin::lastPaint(view).toEnd;
  ASSERT_FALSE(toEnd.empty());
  t->log.end();
  paint(t->log);
  EXPECT_EQ(vxwin::lastPaint(view).ops, toEnd);
  EXPECT_TRUE(vxwin::lastPaint(view).toEnd.empty());
  // A log that fits moves by no turn: nothing is drawn for one.
  logviewControl shortLog;
  fillLog(shortLog, 10);
  paint(shortLog);
  EXPECT_TRUE(vxwin::lastPaint(view).wheelUp.empty());
  EXPECT_TRUE(vxwin::lastPaint(view).wheelDown.empty());
  EXPECT_TRUE(vxwin::lastPaint(view).toEnd.empty());
  currentTerminal = nullptr;
}

TEST_F(logviewPaint, aServicePagesEndButtonNamesTheEndItShows) {
  // The utilities' service page has its own end button beside the same scrollbar.
  const std::string html = "<html><body><widget id=\"log_scrollbar\" type=\"vscrollbar\"></widget>"
                           "<widget type=\"logview\" id=\"service_log\" style=\"behavior:logview\"></widget>"
                           "<button id=\"service_logEnd\">_</button></body></html>";
  HTMLayoutLoadHtml(page, reinterpret_cast<const std::uint8_t*>(html.data()), unsigned(html.size()));
  ::terminal* t = showTerminalLog("service");
  fillLog(t->log, 100);
  paint(t->log);
  EXPECT_TRUE(vxwin::lastPaint(view).toEnd.empty());
  t->log.pageUp();
  paint(t->log);
  EXPECT_FALSE(vxwin::lastPaint(view).toEnd.empty());
  EXPECT_EQ(vxwin::lastPaint(view).endControl, ui.find("button#service_logEnd").get_element_uid());
  currentTerminal = nullptr;
}

TEST_F(logviewPaint, aLogThatFitsStaysOnItsLastLineAndAnEmptyOneIsOnlyBackground) {
  logviewControl empty;
  EXPECT_TRUE(paint(empty).empty());
  EXPECT_EQ(empty.viewIndex, -1);
  bool filled = false;
  for (const auto& op : vxwin::lastPaint(view).ops)
    if (const auto* f = std::get_if<vxwin::FillRun>(&op)) filled = f->colour == vxwin::rgb(212, 208, 200);
  EXPECT_TRUE(filled);

  logviewControl shortLog;
  fillLog(shortLog, 10);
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
  ::terminal* t = showTerminalLog("wheel");
  fillLog(t->log, 200);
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
  ui.scroll("widget#log_scrollbar", SCROLL_POS, 100);
  EXPECT_EQ(t->log.viewIndex, 130);
  ui.scroll("widget#log_scrollbar", SCROLL_END);
  EXPECT_EQ(t->log.viewIndex, 199);
  // The browser scrolling any other element (the terminal list, a pane) leaves the log where it is.
  ASSERT_TRUE(ui.scroll("div#other", SCROLL_POS, 10));
  ASSERT_TRUE(ui.scroll("div#other", SCROLL_HOME));
  EXPECT_EQ(t->log.viewIndex, 199);
  currentTerminal = nullptr;
}

}  // namespace
