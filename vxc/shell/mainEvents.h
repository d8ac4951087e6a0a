// The main page's event routing: mouse, key, scroll and behavior events of the main window's page.
#pragma once

#include "platform/htmlayout/htmlayout.h"

#include <string>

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
