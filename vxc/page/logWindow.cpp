#include "vxc/page/logWindow.h"

#include "common/consoleMessages.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_behavior.hpp"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/htmlayout/input.h"
#include "platform/win/paintdc.h"
#include "vxc/page/consoleState.h"

#include <string_view>

namespace {

constexpr const char* kSource = "logging";
constexpr char16_t kClassName[] = u"loggingCtrl";
constexpr vxwin::COLORREF kBackground = vxwin::rgb(212, 208, 200);

logWindowSource g_source;

bool isLogview(HELEMENT he) {
  const HLCHAR* type = nullptr;
  if (!he || HTMLayoutGetAttributeByName(he, "type", &type) != HLDOM_OK || !type) return false;
  return std::u16string_view(type) == u"logview";
}

logviewControl* currentLog() { return g_source.currentLog ? g_source.currentLog() : nullptr; }

logviewControl* shownLog() { return g_source.shownLog ? g_source.shownLog() : nullptr; }

}  // namespace

std::uint16_t logWindow_registerClass(const logWindowSource& source) {
  g_source = source;
  vxwin::WindowClass wc;
  wc.name = kClassName;
  wc.proc = loggingCtrl_wndProc;
  return vxwin::registerClass(wc);
}

void logging_repaintIfDirty() {
  HWND window = vxapp::loggingWindow();
  if (!window || !console().loggingRepaintArmed) return;
  vxwin::invalidateRect(window, nullptr, false);
  console().loggingRepaintArmed = false;
}

void logging_scrollToEnd() {
  logviewControl* log = currentLog();
  if (!log) return;
  log->end();
  vxwin::invalidateRect(vxapp::loggingWindow(), nullptr, false);
}

void logging_clearCurrentLog() {
  logviewControl* log = currentLog();
  if (!log) return;
  log->clear();
  vxwin::invalidateRect(vxapp::loggingWindow(), nullptr, false);
}

vxwin::LRESULT loggingCtrl_wndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  switch (msg) {
    case vxwin::WM_PAINT: {
      // A hidden window belongs to no page that shows a log (a utility page, the main page while another one
      // is built): it draws nothing, as a hidden window gets no paint on the desktop. The page that shows it
      // again has it painted (logview_attach), with the scrollbar the paint keeps in step.
      if (!vxwin::isWindowVisible(hwnd)) return 1;
      if (logviewControl* log = currentLog()) {
        log->paint(hwnd);
      } else if (vxwin::PaintDC* dc = vxwin::beginPaint(hwnd)) {
        dc->fillRect(dc->clientRect(), kBackground);
        vxwin::endPaint(hwnd, dc);
      }
      console().loggingRepaintArmed = true;
      return 1;
    }
    case vxwin::WM_ERASEBKGND: return 1;
    case vxapp::msgLogRecord: {
      auto* record = reinterpret_cast<std::uint8_t*>(lParam);
      if (g_source.receiveRecord) g_source.receiveRecord(record);
      else vxFree(record);
      return 1;
    }
    case vxwin::WM_SIZE:
      // The page sizes the window to its element. Lines are drawn up from the bottom edge, so a new height
      // moves every one of them.
      vxwin::invalidateRect(hwnd, nullptr, false);
      return 0;
    case vxwin::WM_MOUSEWHEEL: {
      // The wheel over the window belongs to its element (the page's "logview" behavior), as the platform's
      // default handling passes it up to the page under the mouse.
      const auto delta = static_cast<std::int16_t>(vxwin::hiWord(wParam));
      const std::uint32_t node = htmlayout::control_node(hwnd);
      if (node && delta) htmlayout::input::wheel(vxwin::getParent(hwnd), node, delta > 0 ? 1 : -1);
      return 0;
    }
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
    p.x = p.y = p.width = p.height = 0;
    p.parent = rec->inHwndParent;
    window = vxwin::createWindow(p);
    if (!window) {
      vxcLogError(kSource, 470);
      return 0;
    }
    vxapp::setLoggingWindow(window);
  } else {
    vxwin::setParent(window, rec->inHwndParent);
    vxwin::showWindow(window, vxwin::SW_SHOW);
    vxwin::invalidateRect(window, nullptr, false);
  }
  rec->outControlHwnd = window;
  vxwin::invalidateRect(window);  // the log it shows now may differ from what it last drew
  return 0;
}

intptr_t logview_detach(NMHL_DESTROY_CONTROL* rec) {
  if (!rec || !isLogview(rec->helement)) return 0;
  HWND window = vxapp::loggingWindow();
  if (!window) {
    vxcLogError(kSource, 490);
    return 0;
  }
  if (rec->inoutControlHwnd != window) vxcLogError(kSource, 493);
  rec->inoutControlHwnd = nullptr;
  vxwin::setWindowPos(window, vxwin::HWND_BOTTOM, 0, 0, 0, 0,
                      vxwin::SWP_NOMOVE | vxwin::SWP_NOSIZE | vxwin::SWP_HIDEWINDOW);
  return 0;
}

bool logview_onCommand(SCROLL_PARAMS* p) {
  // The page's window handlers see every event twice, sinking and bubbling: it is acted on once, on its
  // way back, unless something on the way handled it.
  if (!p || (p->cmd & (SINKING | HANDLED))) return false;
  // The browser reports the scrolling of any element that overflows (the terminal list, a pane): only the
  // log's own view and scrollbar move the log.
  if (p->target && !htmlayout::dom::element(p->target).select_parent("widget#log_scrollbar, widget[type=logview]"))
    return false;
  logviewControl* log = shownLog();
  if (!log) return false;
  const int before = log->viewIndex;
  switch (p->cmd) {
    case SCROLL_HOME: log->home(); break;
    case SCROLL_END: log->end(); break;
    case SCROLL_STEP_PLUS: log->lineDown(); break;
    case SCROLL_STEP_MINUS: log->lineUp(); break;
    case SCROLL_PAGE_PLUS: log->pageDown(); break;
    case SCROLL_PAGE_MINUS: log->pageUp(); break;
    case SCROLL_POS: {
      SCROLLBAR_VALUE_PARAMS now{};
      now.base.methodID = SCROLL_BAR_GET_VALUE;
      if (p->target && HTMLayoutCallBehaviorMethod(p->target, &now.base) == HLDOM_OK && now.value == p->pos)
        return false;
      log->setPosition(p->pos);
      break;
    }
    default: return false;
  }
  if (log->viewIndex != before) logging_repaintIfDirty();
  return true;
}

namespace htmlayout {

// behavior:logview — the mouse wheel pages the shown log.
struct logview : behavior {
  logview() : behavior(HANDLE_MOUSE, "logview") {}
  ~logview() override = default;
  bool handle_mouse(HELEMENT, MOUSE_PARAMS& p) override {
    if (p.cmd != (unsigned(MOUSE_WHEEL) | unsigned(SINKING))) return false;
    logviewControl* log = shownLog();
    if (!log) return false;
    const int before = log->viewIndex;
    if (p.wheel_delta > 0) log->pageUp();
    else log->pageDown();
    if (log->viewIndex != before) logging_repaintIfDirty();
    return true;
  }
};

logview logviewBehavior;

}  // namespace htmlayout
