// The system's open-file dialog as the console's pages ask for it.
#pragma once

#include "platform/win/msgwin.h"

#include <string>

// The system's open-file dialog: all files, the initial folder (may be empty). True with path set when a
// file was picked; false and path untouched otherwise.
bool openFileDialog(HWND owner, std::u16string& path, const char16_t* initialFolder);
