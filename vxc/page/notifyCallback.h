// The notification callback of the main window and of every dialog: the log view control, the loading of
// skin files, fonts and help pages, links, and the behaviors pages name.
#pragma once

#include "platform/htmlayout/htmlayout.h"

#include <cstdint>
#include <string>

intptr_t mainNotifyCallback(unsigned msg, uintptr_t wParam, intptr_t lParam, void* param);
int mainOnLoadData(NMHL_LOAD_DATA* rec);
int loadResourceData(HWND hwnd, const char16_t* uri);
// "open" of a web address or of a page of the documentation folder: a new browser tab. Anything else is
// refused and logged (false).
bool win_shellOpen(const std::u16string& uri);
// What a "vxrc:" link does: remote control of the current terminal. Remote control hands it in at start-up;
// until then the link does nothing.
void setRemoteControlLink(void (*open)());
