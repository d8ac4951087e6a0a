// Page element helpers: read input fields and switch classes and states of the elements of a window's page
// in one call.
#pragma once

#include <cstdint>
#include <string>

#include "common/consoleMessages.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/htmlayout_dom.hpp"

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

// The first element matching the selector below the main window's root; empty when there is none.
htmlayout::dom::element mainPageElement(const char* selector);
// Replaces the element's content with the page text; an empty text empties the element.
void setContentHtml(htmlayout::dom::element& e, const std::u16string& html);

// Makes the row the current row of its table through the table's behavior (a "sel-grid" answers; anything
// else leaves the call unanswered).
void callParentBehaviorMethod(htmlayout::dom::element row);
