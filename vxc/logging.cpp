/*
 * Sorts incoming log records into the logs of the four services or of single terminals, and paints
 * the end of the service log chosen on the page. One window does both: its procedure receives the
 * records as messages and draws the lines. It is created for the first logview element, moved to
 * the parent of each later one, and only hidden when an element goes away, so records sent to it
 * still arrive while no log is on screen.
 */
#include "vxc/logging.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/MAC.h"
#include "common/consoleMessages.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "platform/win/paintdc.h"
#include "vxc/consoleState.h"
#include "vxc/terminal.h"
#include "vxc/ui_terminals.h"

logviewControl tftpLog, dhcpLog, httpLog, httpsLog;

namespace {

constexpr const char* kSource = "logging";
constexpr char16_t kClassName[] = u"loggingCtrl";

bool isLogview(HELEMENT he) {
  const HLCHAR* type = nullptr;
  if (!he || HTMLayoutGetAttributeByName(he, "type", &type) != HLDOM_OK || !type) return false;
  return std::u16string_view(type) == u"logview";
}

// Null for any other source, which logging_onRecord uses as its test.
logviewControl* serviceLog(std::uint8_t source) {
  switch (source) {
    case 2: return &tftpLog;
    case 3: return &dhcpLog;
    case 4: return &httpLog;
    case 5: return &httpsLog;
    default: return nullptr;
  }
}

// The last lines of the service log that a service page shows, as many as the window holds.
void paintShownServiceLog(vxwin::PaintDC& dc) {
  // Numbered from 1 as in shownLog, hence the empty first place. The sources in the records are
  // numbered differently: the TFTP log is 1 here and 2 in serviceLog.
  static logviewControl* const shown[] = {nullptr, &tftpLog, &dhcpLog, &httpLog, &httpsLog};
  const int which = console().shownLog;
  if (which < 1 || which > 4) return;
  const logviewControl& log = *shown[which];
  const std::int32_t lineHeight = dc.textExtent(u"X").y > 0 ? dc.textExtent(u"X").y : 16;
  const vxwin::Rect client = dc.clientRect();
  // A window the browser has not measured yet has no height: then the last lines up to a screenful.
  const std::int32_t height = client.bottom - client.top;
  const std::uint32_t fits = height > 0 ? std::uint32_t(std::max<std::int32_t>(1, height / lineHeight)) : 100;
  // The counts are unsigned, so a log shorter than the window must not be subtracted from: the
  // result would wrap to a huge index.
  const std::uint32_t first = log.count > fits ? log.count - fits : 0;
  std::int32_t y = 0;
  for (std::uint32_t i = first; i < log.count; ++i, y += lineHeight) {
    const logLine* line = log.lineAt(i);
    if (!line) continue;
    // The stamp is taken by its fixed length of 15 characters, without looking for a terminator.
    std::u16string text(line->stamp, 15);
    text.append(line->text, line->length);
    dc.textOut(2, y, text);
  }
}

}  // namespace

// Has to run before the first logview_attach, which creates its window by this class name.
std::uint16_t LoggingRegisterClass() {
  vxwin::WindowClass wc;
  wc.name = kClassName;
  wc.proc = loggingCtrl_wndProc;
  return vxwin::registerClass(wc);
}

// Takes ownership of the record and frees it on every path. Byte 0 is the kind. Kind 2 has a MAC
// in bytes 1 to 6 and text from byte 7; kind 1 has a source in byte 1, an address in bytes 2 to 5
// and text from byte 6.
void logging_onRecord(std::uint8_t* record) {
  if (!record) {
    vxcLogError(kSource, 30);
    return;
  }
  if (record[0] == 2) {
    terminal* t = uiTerminals::findByMAC(MAC(record + 1));
    if (t) t->log.add(reinterpret_cast<const char*>(record + 7));
  } else if (record[0] == 1 && serviceLog(record[1])) {
    serviceLog(record[1])->add(reinterpret_cast<const char*>(record + 6));
    // Only the service logs are painted in this window, so lines for a terminal's own log need no
    // repaint.
    vxwin::invalidateRect(vxapp::loggingWindow());
  } else if (record[0] == 1 && record[1] == 1) {
    // A terminal's syslog line names the terminal by its address: found, the line joins its log.
    std::uint32_t address = 0;
    // Copied because byte 2 of the record need not be aligned for a 32-bit read.
    std::memcpy(&address, record + 2, 4);
    terminalTable& all = uiTerminals::all();
    // Address 0 skips the search, since it would match the first terminal without an address. A
    // line whose address matches no terminal is dropped.
    for (std::int32_t i = 0; address && i < all.count(); ++i)
      if (terminal* t = all.entry(i); t && t->ip == address) {
        t->log.add(reinterpret_cast<const char*>(record + 6));
        break;
      }
  } else {
    vxcLogError(kSource, 50);
  }
  vxFree(record);
}

vxwin::LRESULT loggingCtrl_wndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  switch (msg) {
    case vxwin::WM_PAINT: {
      vxwin::PaintDC* dc = vxwin::beginPaint(hwnd);
      if (dc) {
        dc->fillRect(dc->clientRect(), vxwin::rgb(212, 208, 200));
        paintShownServiceLog(*dc);
        vxwin::endPaint(hwnd, dc);
      }
      return 1;
    }
    // Claims the background as erased: WM_PAINT fills the whole area itself, and erasing first
    // would make it flicker.
    case vxwin::WM_ERASEBKGND: return 1;
    case vxapp::msgLogRecord: logging_onRecord(reinterpret_cast<std::uint8_t*>(lParam)); return 1;
    default: return vxwin::defWindowProc(hwnd, msg, wParam, lParam);
  }
}

intptr_t logview_attach(NMHL_CREATE_CONTROL* rec) {
  if (!rec || !isLogview(rec->helement)) return 0;
  HWND window = vxapp::loggingWindow();
  if (!window) {
    vxwin::CreateParams p;
    p.className = kClassName;
    p.style = vxwin::WS_CHILD | vxwin::WS_VISIBLE | vxwin::WS_CLIPCHILDREN;
    // The size starts at zero; HTMLayout places the window over its element once it has been
    // handed over in outControlHwnd.
    p.x = p.y = p.width = p.height = 0;
    p.parent = rec->inHwndParent;
    window = vxwin::createWindow(p);
    if (!window) {
      vxcLogError(kSource, 110);
      return 0;
    }
    vxapp::setLoggingWindow(window);
  } else {
    vxwin::setParent(window, rec->inHwndParent);
    vxwin::showWindow(window, vxwin::SW_SHOW);
  }
  rec->outControlHwnd = window;
  vxwin::invalidateRect(window);  // the log it shows now may differ from what it last drew
  return 0;
}

intptr_t logview_detach(NMHL_DESTROY_CONTROL* rec) {
  if (!rec || !isLogview(rec->helement)) return 0;
  HWND window = vxapp::loggingWindow();
  if (!window) {
    vxcLogError(kSource, 130);
    return 0;
  }
  if (rec->inoutControlHwnd != window) vxcLogError(kSource, 133);
  // A null handle tells HTMLayout not to destroy the window, which is kept hidden for the next
  // attach.
  rec->inoutControlHwnd = nullptr;
  vxwin::setWindowPos(window, vxwin::HWND_BOTTOM, 0, 0, 0, 0,
                      vxwin::SWP_NOMOVE | vxwin::SWP_NOSIZE | vxwin::SWP_HIDEWINDOW);
  return 0;
}
