// The frame of the console's dialog windows: the window class, the modal loop and the saved place.
#pragma once

#include "common/consoleMessages.h"
#include "platform/win/msgwin.h"

#include <cstdint>

// Registers a dialog's window class; an existing class counts as success (a dialog opens many times).
// Any other failure shows the INTERNAL ERROR box; true all the same when the user chose Retry.
bool win_registerClass(vxwin::WNDPROC proc, const char16_t* className);
// Shows the dialog, disables every window behind it (the main window, and the dialog that opened it) and
// dispatches every window's messages while *dialog names a live window; then enables what it disabled. A quit
// ends the loop and is posted again, so the main loop ends too.
void win_modalLoop(HWND* dialog);
// Enables what the dialog's loop disabled (the main window when it runs none), then destroys the dialog.
void win_closeDialog(HWND dialog);
// The dialog's place under HKCU "Software\Varnex\RARodove" as name + "posX", "posY", "width", "height".
void win_savePosition(HWND dialog, const char* name);
// The caller fills the four values with its defaults first; each stored value replaces one. A place whose
// centre lies on no monitor moves to the top-left corner of the nearest monitor.
void win_restorePosition(const char* name, std::int32_t* x, std::int32_t* y, std::int32_t* width, std::int32_t* height);

// The monitor rule of saved window places: true (and x, y moved) when the centre of the rectangle lies on
// no monitor. The centre is computed in 64 bits, so stored extreme values cannot overflow.
bool win_moveToNearestMonitor(std::int32_t* x, std::int32_t* y, std::int32_t width, std::int32_t height);
