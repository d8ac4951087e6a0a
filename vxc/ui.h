// The console's user-interface state that the data layers touch.
#pragma once

class terminal;

// The terminal shown in the main window's panes; null while none is selected.
extern terminal* currentTerminal;

#include <string>

#include "platform/htmlayout/htmlayout.h"

// The path of a file of the skin folder: the folder followed directly by the name.
std::u16string skinFilePath(const char16_t* name);
// The main window's document: the skin's style sheets, the font faces and the edit menus in its head.
void loadMainDocument();
// The main page's body for the current mode.
void buildMainPage();
// The utility of the selected option of the utility list becomes the shown page.
void onUtilitySelected(HELEMENT option);
