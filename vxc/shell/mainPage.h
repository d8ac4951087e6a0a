// The main page: its document (style sheets, fonts, edit menus) and its body in terminals and tools mode.
#pragma once

#include "vxc/page/consoleState.h"

#include <string>

// Loads the main window's document: the skin's style sheets and font faces in the head, the edit menus,
// an empty body. Once per main window; it hands buildMainPage to the rebuild seam of the page layer.
void loadMainDocument();
// One button of the left column, marked when its mode is the console's.
std::u16string buildModeButton(consoleModeNumber mode, const char16_t* name);
// Rebuilds the body of the main page for console().consoleMode and fills it.
void buildMainPage();
// Switches the main page to terminals or tools mode within its frame: the terminal list stays in the page,
// hidden while the utilities are shown, and is shown again with only what changed meanwhile made again. Builds
// the page anew when it is not in the frame buildMainPage makes, or when the mode is the one shown.
void showMainMode(consoleModeNumber mode);
std::u16string buildTerminalTabs();
