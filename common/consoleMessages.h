// The console's windows as the other threads see them, and its private messages.
//
// Worker threads (log pipe server and readers, the UDP 779 listener, the instance listener, the start watch,
// the remote-control reader) reach the UI thread only through these messages, sent or posted to these two
// windows. The handles are atomics: the UI thread sets them when the windows are made and clears them before
// they go, while the workers read them at any time. Nobody keeps a copy of a handle or of a number.
#pragma once

#include "platform/win/msgwin.h"

namespace vxapp {

// The private messages (WM_APP + n). Sent means the sender waits until the UI thread handled it.
inline constexpr vxwin::UINT msgListenerDied = vxwin::WM_APP + 0;  // sent to the main window: log pipe server died
inline constexpr vxwin::UINT msgLogRecord = vxwin::WM_APP + 1;     // posted to the logging window; lParam a record
inline constexpr vxwin::UINT msgTemplateDropped = vxwin::WM_APP + 2;
inline constexpr vxwin::UINT msgConnectionDropped = vxwin::WM_APP + 3;
inline constexpr vxwin::UINT msgScreenListDropped = vxwin::WM_APP + 5;
inline constexpr vxwin::UINT msgRebuildTemplateList = vxwin::WM_APP + 6;
inline constexpr vxwin::UINT msgConnectionDropRefused = vxwin::WM_APP + 7;
inline constexpr vxwin::UINT msgDeleteTemplateFile = vxwin::WM_APP + 8;
inline constexpr vxwin::UINT msgDeleteConnectionFile = vxwin::WM_APP + 9;
inline constexpr vxwin::UINT msgLogSessionEnded = vxwin::WM_APP +
                                                  10;               // sent; lParam a 6-byte MAC, freed by the receiver
inline constexpr vxwin::UINT msgTerminalSeen = vxwin::WM_APP + 11;  // lParam a 6-byte MAC, freed by the receiver
inline constexpr vxwin::UINT msgEnd = vxwin::WM_APP + 14;           // sent by the instance listener: end at once
inline constexpr vxwin::UINT msgRefused = vxwin::WM_APP + 15;       // sent to a waiting console's wait window

// The main window: set when it handles its creation, cleared when it is destroyed.
HWND mainWindow();
void setMainWindow(HWND hwnd);
// The logging window ("loggingCtrl"): the receiver of log records.
HWND loggingWindow();
void setLoggingWindow(HWND hwnd);

}  // namespace vxapp
