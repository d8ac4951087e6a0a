// An in-process clipboard that the browser client copies from. Used like the platform's: open, empty,
// set data, close. The data is copied in, so the caller keeps ownership of its buffer.
#pragma once

#include "platform/win/msgwin.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vxwin {

inline constexpr UINT CF_TEXT = 1, CF_UNICODETEXT = 13;

// Fails while another thread holds the clipboard open.
bool openClipboard(HWND owner);
bool emptyClipboard();                                               // only while opened by this thread
bool setClipboardData(UINT format, const void* data, size_t bytes);  // CF_TEXT: up to the first NUL
bool closeClipboard();
// Reading needs no open (the mirror and tests read it): the bytes of a format, without a NUL.
std::optional<std::string> clipboardData(UINT format);
// CF_UNICODETEXT when set, else CF_TEXT taken as UTF-8; empty when the clipboard is empty.
std::u16string clipboardText();

}  // namespace vxwin
