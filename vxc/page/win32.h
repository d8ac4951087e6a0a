// Window helpers of the console: the main window's handle and the page element helpers that read input
// fields and switch classes and states of the elements of a window's page in one call.
#pragma once

#include <cstdint>
#include <string>

#include "common/consoleMessages.h"
#include "platform/htmlayout/htmlayout.h"

// The text of the first element of hwnd's page matching the selector, cut at 63 units and ended with 0.
// False with a report when the page root or the element is missing; the buffer is then unchanged.
bool getInputText(char16_t (&out)[64], const char* selector, HWND hwnd);

// The text of "input#tftpPrefix" of the main page as bytes: at most 127 and a terminating 0. Text that
// is not plain ASCII is refused with a report (false, buffer unchanged): a prefix is part of a path
// and of a boot file's lines, and cutting a letter to its low byte can make a separator or a line feed.
bool win_getTftpPrefix(char (&out)[128]);

// The text of the first element of the main page matching the selector, as a whole dotted IPv4
// address (the first number in the lowest byte). False with a report when it cannot be read or parsed.
bool win_getInputIP(std::uint32_t* out, const char* selector);

// Sets the attribute "class" of the first matching element of the main page.
bool win_setElementClass(const char* selector, const char16_t* cls);

// Sets and clears state bits of the first matching element of the main page, updating it at once.
bool win_setElementState(const char* selector, unsigned bitsToSet, unsigned bitsToClear);

// Whether "button#radioInterfacesList" of the main page is checked; false when missing (reported).
bool win_isInterfacesListChecked();

// ---- dialog windows ----
// Registers a dialog's window class; an existing class counts as success (a dialog opens many times).
// Any other failure shows the INTERNAL ERROR box; true all the same when the user chose Retry.
bool win_registerClass(vxwin::WNDPROC proc, const char16_t* className);
// Shows the dialog, disables the main window and dispatches every window's messages while *dialog names a
// live window. A quit ends the loop and is posted again, so the main loop ends too.
void win_modalLoop(HWND* dialog);
// Enables the main window, then destroys the dialog.
void win_closeDialog(HWND dialog);
// The dialog's place under HKCU "Software\Varnex\RARodove" as name + "posX", "posY", "width", "height".
void win_savePosition(HWND dialog, const char* name);
// The caller fills the four values with its defaults first; each stored value replaces one. A place whose
// centre lies on no monitor moves to the top-left corner of the nearest monitor.
void win_restorePosition(const char* name, std::int32_t* x, std::int32_t* y, std::int32_t* width, std::int32_t* height);
// The "INTERNAL ERROR" box (Retry, Cancel). Returns only when the user chose Retry; Cancel ends the program
// with exit code 0.
void win_internalErrorBox(const char* file, int line, const char* function);

// The monitor rule of saved window places: true (and x, y moved) when the centre of the rectangle lies on
// no monitor. The centre is computed in 64 bits, so stored extreme values cannot overflow.
bool win_moveToNearestMonitor(std::int32_t* x, std::int32_t* y, std::int32_t width, std::int32_t height);

// The support address the INTERNAL ERROR box names: HKLM "Software\Varnex" "SupportEmail" (REG_SZ), read
// once at start; the project's default when missing or malformed (reported).
void win_loadSupportAddress();
const std::string& win_supportAddress();

// ---- the notification callback of the main window and of every dialog ----
intptr_t mainNotifyCallback(unsigned msg, uintptr_t wParam, intptr_t lParam, void* param);
int mainOnLoadData(NMHL_LOAD_DATA* rec);
int loadResourceData(HWND hwnd, const char16_t* uri);
// "open" of a web address or of a page of the documentation folder: a new browser tab. Anything else is
// refused and logged (false).
bool win_shellOpen(const std::u16string& uri);

// Every element event of the main page: mouse, key, scroll and behavior events.
bool mainEventProc(void* tag, HELEMENT he, unsigned group, void* prms);
// 0 when the clicked id equals the name, otherwise not 0.
int idEquals(const char16_t* clicked, const char16_t* name);
// "connectionVsCorrection", with "M2_" before it while the monitor-2 workplace is shown.
std::u16string connectionVsCorrectionId();
// The UTF-8 text has the same characters as the wide text, Latin letters without case.
bool textEqualsNoCase(const char* utf8, const char16_t* text);
// The filter select's current option becomes the list filter when it differs (validated, marked changed).
bool setFilterFromSelect(HELEMENT select);

// ---- the boot-media wizard's readers and bounded copies; the readers look under the wizard's page ----
// The input's text as a whole dotted IPv4 address; an empty text is 0.0.0.0. False with a report otherwise.
bool getInputIP(std::uint32_t* out, const char* selector);
// "input#httpPort" as a decimal number; false (and 0 stored) for 0 or no number.
bool readHttpPortInput(std::uint32_t* out);
// "input#httpPrefix", the low byte of each character, at most 63.
bool readHttpPrefixInput(char (&out)[64]);
// Bounded copies: false for a null output or text (the output then empty) and for a cut text.
bool copyWideToNarrow64(char* out, const char16_t* text);
bool copy35(char* out, const char* text);
bool wcopy10240(char16_t* out, const char16_t* text);
// UTF-8 into 1024 bytes; a text reaching 1014 bytes ends in "..."; the length in bytes.
int wideToUtf8Buffer(char* out, const char16_t* text);
void wappendChar260(char16_t* path, char16_t c);
void wappendNarrowChar260(char16_t* path, char c);
// The next item of a list separated by ";" or ","; *cursor moves behind it (null after the last item).
bool nextListItem(const char16_t** cursor, char16_t (&out)[64]);
const char16_t* findListSeparator(const char16_t* text);
void setTargetDrive(char16_t letter);
bool fileExists2(const char16_t* path);
