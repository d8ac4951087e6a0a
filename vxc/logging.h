// The logging window "loggingCtrl": the one child window that shows a log inside the pages, and the
// receiver of the log records (vxapp::msgLogRecord) that the log pipe readers and other threads post.
#pragma once

#include <cstdint>

#include "platform/htmlayout/htmlayout.h"
#include "platform/win/msgwin.h"
#include "vxc/logviewControl.h"

// The four service logs: TFTP, DHCP, HTTP, HTTPS (records of sources 2 to 5).
extern logviewControl tftpLog, dhcpLog, httpLog, httpsLog;

// Registers the class "loggingCtrl"; the class atom, 0 on failure.
std::uint16_t LoggingRegisterClass();
vxwin::LRESULT loggingCtrl_wndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam);

// Routes one record (kind 1: a service line; kind 2: a terminal's text) and frees it.
void logging_onRecord(std::uint8_t* record);

// HLN_CREATE_CONTROL / HLN_DESTROY_CONTROL of a widget type="logview": the window is made on first use and
// afterwards re-parented into the page that shows a log, and hidden when that element goes.
intptr_t logview_attach(NMHL_CREATE_CONTROL* rec);
intptr_t logview_detach(NMHL_DESTROY_CONTROL* rec);
