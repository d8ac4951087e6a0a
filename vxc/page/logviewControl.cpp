/*
 * Shows a log through viewIndex, the index of the line at the bottom edge of the window, with
 * older lines drawn upwards from it. The scrolling methods move that index within limits set by
 * the line count and by how many lines the last paint drew; that number lives in the console
 * state, so all logs share it. A paint measures the font once, draws the view and the views a
 * wheel turn or the end button would lead to, then updates the page's scrollbar. Saving asks for a
 * name and writes the whole log as UTF-16 text.
 */
#include "vxc/page/logviewControl.h"

#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/fstream.h"
#include "common/listViewSettings.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/localTime.h"
#include "platform/win/msgbox.h"
#include "platform/win/paintdc.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/pageElements.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>

namespace {

constexpr const char* kSource = "logviewControl";
constexpr vxwin::COLORREF kBackground = vxwin::rgb(212, 208, 200);
constexpr vxwin::COLORREF kText = vxwin::rgb(0, 0, 0);
constexpr std::uint32_t kRussianCharset = 204;
constexpr std::uint32_t kModernFamily = 0x30;
constexpr std::size_t kMaxPath = 259;
// Lines are written in blocks of about this many bytes: one write per block, each one checked.
constexpr std::size_t kWriteBlock = 64 * 1024;

int& visibleLines() { return console().logviewVisibleLines; }

// The log font and its metrics, made on the first paint and kept for the run.
struct logFont {
  bool made = false;
  vxwin::Font font;
  int lineHeight = 0;
  int charWidth = 0;
};
logFont& theFont() {
  static logFont f;
  return f;
}

// Multiplies in 64 bits and rounds to the nearest value for a positive c: 10 * 120 / 72 gives
// (1200 + 36) / 72 = 17, where plain division gives 16.
int mulDiv(int a, int b, int c) {
  long long p = static_cast<long long>(a) * b;
  return static_cast<int>((p + (p >= 0 ? c / 2 : -c / 2)) / c);
}

bool endsWithTxt(const std::u16string& name) {
  if (name.size() < 4) return false;
  const char16_t* tail = name.c_str() + name.size() - 4;
  const char16_t want[] = u".txt";
  for (int i = 0; i < 4; ++i) {
    char16_t c = tail[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    if (c != want[i]) return false;
  }
  return true;
}

// Low byte first, to match the FF FE mark that writeFile() puts at the start.
void putUnits(std::string& out, const char16_t* units, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    out += static_cast<char>(units[i] & 0xFF);
    out += static_cast<char>(units[i] >> 8);
  }
}

}  // namespace

void logviewControl::clampToFirstPage() {
  const int visible = visibleLines();
  if (viewIndex < visible - 1) viewIndex = std::min(visible - 1, int(count) - 1);
}

void logviewControl::addLine(const char* text) {
  // Compared with the count before add(): a view on the last line follows the new one, a view
  // scrolled up keeps its index. An empty log, with viewIndex at -1, follows too.
  const bool onLastLine = viewIndex + 1 >= int(count);
  add(text);
  if (onLastLine || viewIndex >= int(count)) viewIndex = int(count) - 1;
}

void logviewControl::clear() {
  basic_log::clear();
  viewIndex = -1;
}

// The remaining lines move down by dropLines, so the index moves with them and the same text stays
// in view; a view whose own lines went lands on the first page.
void logviewControl::onLinesDropped() {
  viewIndex -= int(dropLines);
  clampToFirstPage();
}

void logviewControl::home() { viewIndex = std::min(visibleLines() - 1, int(count) - 1); }

void logviewControl::end() { viewIndex = int(count) - 1; }

void logviewControl::lineDown() { viewIndex = std::min(viewIndex + 1, int(count) - 1); }

void logviewControl::lineUp() {
  viewIndex -= 1;
  clampToFirstPage();
}

void logviewControl::pageDown() { viewIndex = std::min(viewIndex + visibleLines(), int(count) - 1); }

void logviewControl::pageUp() {
  viewIndex -= visibleLines();
  clampToFirstPage();
}

// Reverses the value paint() gives the scrollbar (viewIndex - visible): with 30 visible lines,
// position 50 leads to index 80 if the log is that long. Zero or less shows the first page, and
// the count or more the last line.
void logviewControl::setPosition(int position) {
  const int visible = visibleLines();
  if (position >= int(count)) viewIndex = int(count) - 1;
  else if (position <= 0) viewIndex = std::min(visible - 1, int(count) - 1);
  else viewIndex = std::min(visible + position, int(count) - 1);
}

// Returns the number of lines drawn, a cut one at the top included: a height of 100 with lines of
// 16 gives 7.
int logviewControl::drawLines(vxwin::PaintDC& dc, int bottom) const {
  const vxwin::Rect client = dc.clientRect();
  const logFont& f = theFont();
  const bool withStamp = uiListSettings.serverTime;
  int drawn = 0;
  std::u16string run;
  for (int y = client.bottom, i = bottom; y > 0; --i, y -= f.lineHeight) {
    if (i < 0) {
      // The log ended below the top edge. The rest must be filled here, because the window answers
      // WM_ERASEBKGND without erasing.
      dc.fillRect({client.left, client.top, client.right, y}, kBackground);
      break;
    }
    const logLine* line = lineAt(std::uint32_t(i));
    if (!line) {
      vxcLogError(kSource, 140);
      break;
    }
    run.clear();
    if (withStamp) run.append(line->stamp, 15);
    run.append(line->text, line->length);
    dc.textOut(0, y - f.lineHeight, run);
    // One character width serves the whole run because the font is monospaced; 64 bits keep the
    // product of a very long line from overflowing.
    const long long width = static_cast<long long>(f.charWidth) * static_cast<long long>(run.size());
    if (width < client.width()) dc.fillRect({client.left + int(width), y - f.lineHeight, client.right, y}, kBackground);
    ++drawn;
  }
  return drawn;
}

void logviewControl::paint(HWND hwnd) {
  vxwin::PaintDC* dc = vxwin::beginPaint(hwnd);
  if (!dc) return;
  dc->setTextColor(kText);
  dc->setBkColor(kBackground);
  logFont& f = theFont();
  if (!f.made) {
    f.font.face = u"Lucida Console";
    // A negative height asks for the character height instead of the cell height; 72 is the number
    // of points in an inch.
    f.font.height = -mulDiv(10, vxwin::kLogPixelsY, 72);
    f.font.charset = kRussianCharset;
    f.font.pitchAndFamily = kModernFamily;
    vxwin::Font old = dc->selectFont(f.font);
    vxwin::Point one = dc->textExtent(u"1");
    dc->selectFont(old);
    f.lineHeight = one.y;
    f.charWidth = one.x;
    // With a measured height of 0 this stays false and the next paint measures again; drawing with
    // it would put every line at the same y.
    f.made = f.lineHeight > 0;
    if (!f.made) {
      vxcLogError(kSource, 96);
      vxwin::endPaint(hwnd, dc);
      return;
    }
  }
  const vxwin::Font oldFont = dc->selectFont(f.font);
  const int n = int(count);
  // After clear() the index is -1, which means the newest line here. In an empty log it stays -1,
  // and drawLines() only fills the background.
  if (viewIndex == -1) viewIndex = n - 1;
  if (viewIndex >= n || (viewIndex < 0 && n > 0)) {
    vxcLogError(kSource, 118);
    dc->selectFont(oldFont);
    vxwin::endPaint(hwnd, dc);
    return;
  }
  // A reference into the console state: the value assigned here is what the scrolling methods read
  // until the next paint.
  int& visible = visibleLines();
  visible = drawLines(*dc, viewIndex);
  // What a turn of the wheel would show (the browser's page shows it at once, while the turn comes here): the
  // view a page up and a page down, where the turn would move it. The moves work with the count just drawn.
  for (const auto drawing : {vxwin::PaintDC::Drawing::wheelUp, vxwin::PaintDC::Drawing::wheelDown}) {
    const int shown = viewIndex;
    if (drawing == vxwin::PaintDC::Drawing::wheelUp) pageUp();
    else pageDown();
    // The real index returns before the drawing starts, so the trial move does not change the
    // view.
    const int turned = std::exchange(viewIndex, shown);
    if (turned == shown) continue;
    dc->drawFor(drawing);
    drawLines(*dc, turned);
  }
  // And what the end button shows, named by its element.
  htmlayout::dom::element root = mainRoot();
  if (viewIndex != n - 1 && root) {
    htmlayout::dom::element button = root.find_first("button#terminals_logEnd");
    if (!button) button = root.find_first("button#service_logEnd");
    if (button) {
      dc->endShownBy(button.get_element_uid());
      dc->drawFor(vxwin::PaintDC::Drawing::toEnd);
      drawLines(*dc, n - 1);
    }
  }
  dc->drawFor(vxwin::PaintDC::Drawing::view);
  dc->selectFont(oldFont);
  vxwin::endPaint(hwnd, dc);

  htmlayout::dom::element bar = root ? root.find_first("widget#log_scrollbar") : htmlayout::dom::element();
  if (!bar) {
    vxcLogError(kSource, 171);
    return;
  }
  // A log that fits shows from its first line: the view goes to the last line, whatever moved it.
  if (n <= visible + 1 && viewIndex != n - 1) {
    // The paint requested here finds the view on the last line, so it does not ask for another.
    viewIndex = n - 1;
    vxwin::invalidateRect(hwnd);
  }
  SCROLLBAR_VALUE_PARAMS values{};
  values.base.methodID = SCROLL_BAR_SET_VALUE;
  // With 100 lines, 30 visible and the view at the end, the value is 69, the page 30 and the
  // maximum 99.
  values.value = std::max(0, viewIndex - visible);
  values.min_value = 0;
  values.max_value = std::max(visible, n - 1);
  values.page_value = visible;
  values.step_value = 1;
  bar.call_behavior_method(&values.base);
}

std::u16string logview_defaultFileName(const char16_t* sourceName) {
  vxtime::LocalTime now;
  vxtime::localTime(std::time(nullptr), now);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%d-%02d-%02d_%02d-%02d-%02d", now.year, now.month, now.day, now.hour, now.minute,
                now.second);
  std::u16string name = fileio::folder(fileio::logs).str() + u"Varnex_" + (sourceName ? sourceName : u"") + u"_";
  for (const char* p = stamp; *p; ++p) name += char16_t(*p);
  name += u".txt";
  // 259 units and a terminating zero fill the 260 the dialog is given. The cut can take off the
  // ".txt", which saveToFile() checks for on the chosen name.
  if (name.size() > kMaxPath) name.resize(kMaxPath);
  return name;
}

bool logviewControl::saveToFile(const char16_t* sourceName) {
  vxwin::FileDialogRequest request;
  request.owner = vxapp::mainWindow();
  request.filters = {{u"Text file (*.txt)", u"*.txt"}, {u"All files (*.*)", u"*.*"}};
  request.filterIndex = 1;
  request.fileName = logview_defaultFileName(sourceName);
  request.maxPathChars = 260;
  request.title = u"Сохранить лог терминала как...";
  request.flags = vxwin::OFN_EXPLORER | vxwin::OFN_FILEMUSTEXIST | vxwin::OFN_PATHMUSTEXIST |
                  vxwin::OFN_OVERWRITEPROMPT;
  std::u16string chosen;
  // Refusing the replacement opens the dialog again with the completed name; cancelling the dialog
  // ends the save with nothing written.
  for (;;) {
    if (!vxwin::saveFileDialog(request, &chosen)) return false;
    if (endsWithTxt(chosen)) break;
    // The dialog asked about the name as chosen; the file written is the one with ".txt".
    chosen += u".txt";
    const vxfs::Kind there = vxfs::stat(chosen);
    if (there == vxfs::Kind::missing || there == vxfs::Kind::folder || vxwin::confirmReplace(request, chosen)) break;
    request.fileName = chosen;
  }
  return writeFile(chosen.c_str());
}

bool logviewControl::writeFile(const char16_t* path) const {
  fstream file;
  if (!path || !file.openWrite(path, false)) return false;
  // A full disk must not pass for a saved log: every write and the close are checked, and the file takes
  // its place only when all of them succeeded.
  std::string block("\xFF\xFE", 2);
  bool ok = true;
  for (std::uint32_t i = 0; i < count && ok; ++i) {
    const logLine* line = lineAt(i);
    if (!line) {
      vxcLogError(kSource, 230);
      putUnits(block, u"FAIL\r\n", 6);
      break;
    }
    putUnits(block, line->stamp, 15);
    putUnits(block, line->text, line->length);
    putUnits(block, u"\r\n", 2);
    if (block.size() >= kWriteBlock) {
      ok = file.writeAll(block.data(), int(block.size()));
      block.clear();
    }
  }
  // For an empty log the block still holds the byte order mark, so the file gets those two bytes.
  if (ok && !block.empty()) ok = file.writeAll(block.data(), int(block.size()));
  if (!ok) vxcLogError(kSource, 246);
  // Closed after a failed write too; a failed close is logged only when the writes succeeded, so
  // the first failure is the one reported.
  const bool closed = file.closeFile();
  if (ok && !closed) vxcLogError(kSource, 249);
  return ok && closed;
}
