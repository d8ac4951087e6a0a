// The logging window "loggingCtrl": the one child window that shows a log inside the pages (a widget
// type="logview" places it), paints the shown log, scrolls it by the page's scrollbar and the mouse wheel, and
// receives the log records (vxapp::msgLogRecord) that the log pipe readers and other threads post to it.
//
// Which log is shown and where a record goes is the log routing's (vxc/terminals/logRouting): it hands both
// in when it registers the class (LoggingRegisterClass).
#pragma once

#include "platform/htmlayout/htmlayout.h"
#include "platform/win/msgwin.h"
#include "vxc/page/logviewControl.h"

#include <cstdint>

struct logWindowSource {
  // The shown log; null (and an internal-error line) when there is none.
  logviewControl* (*currentLog)() = nullptr;
  // The shown log without the internal-error line.
  logviewControl* (*shownLog)() = nullptr;
  // Routes one record posted to the window and frees it.
  void (*receiveRecord)(std::uint8_t* record) = nullptr;
};

// Registers the class "loggingCtrl" with the source of its logs; the class atom, 0 on failure.
std::uint16_t logWindow_registerClass(const logWindowSource& source);
vxwin::LRESULT loggingCtrl_wndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam);

// Repaints the window when a paint has drawn since the last repaint (the throttle of a busy log).
void logging_repaintIfDirty();
void logging_scrollToEnd();
void logging_clearCurrentLog();

// HLN_CREATE_CONTROL / HLN_DESTROY_CONTROL of a widget type="logview": the window is made on first use and
// afterwards re-parented into the page that shows a log, and hidden when that element goes.
intptr_t logview_attach(NMHL_CREATE_CONTROL* rec);
intptr_t logview_detach(NMHL_DESTROY_CONTROL* rec);
// The scroll events of the main page: the log scrollbar moves the shown log.
bool logview_onCommand(SCROLL_PARAMS* p);
