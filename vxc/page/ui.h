// The console's user-interface state that the data layers touch, the skin folder and the main page: its
// document head (style sheets, fonts, edit menus), its body in terminals and tools mode, and the small
// HTML pieces that other pages share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/htmlayout/htmlayout_dom.hpp"

class terminal;

// The terminal shown in the main window's panes; null while none is selected.
extern terminal* currentTerminal;

// ---- the skin folder and the main document ----

// The skin folder followed directly by the name.
std::u16string skinFilePath(const char16_t* name);
// A skin file's bytes as they stand; empty when it cannot be read (a missing file is no report).
std::string readSkinFile(const char16_t* name);
// The two context menus of the text editing controls, which every page puts into its head's `menu`.
const std::u16string& editContextMenusHtml();
// Loads the main window's document: the skin's style sheets and font faces in the head, the edit menus,
// an empty body. Once per main window.
void loadMainDocument();
// One button of the left column: mode 0 terminals, 1 tools, 2 the boot media makers.
std::u16string buildModeButton(int mode, const char16_t* name);

// ---- the main page ----

// Rebuilds the body of the main page for console().consoleMode and fills it.
void buildMainPage();
std::u16string buildTerminalTabs();
// The page of console().currentUtility; "ERROR" for a number no utility has.
std::u16string buildUtilityPageHtml();
// Puts the page of console().currentUtility into div#utility_fill.
void showUtilityPage();
// The user picked an option of the utility list; picking the shown one does nothing. The caller hands over
// a reference to the option, which is released here.
void onUtilitySelected(HELEMENT option);

// The password field with its show button and, unless enterId is empty, an enter button.
std::u16string html_passwordInput(std::u16string_view value, std::u16string_view inputId, std::u16string_view tabIndex,
                                  std::u16string_view viewId, std::u16string_view viewInput,
                                  std::u16string_view enterId, std::u16string_view placeholder,
                                  std::u16string_view size);

// Decimal digits of v and a terminating 0; out holds at least 11 units.
void uintToWideDecimal(char16_t* out, std::uint32_t v);
