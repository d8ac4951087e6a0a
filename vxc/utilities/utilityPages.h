// The utility pages of tools mode: the list of utilities, the page of each, and the one shown.
#pragma once

#include "platform/htmlayout/htmlayout_dom.hpp"

#include <string>

// The list of utilities of the main page's left column, the shown one selected.
std::u16string utilityListHtml();
// The page of console().currentUtility; "ERROR" for a number no utility has.
std::u16string buildUtilityPageHtml();
// Puts the page of console().currentUtility into div#utility_fill.
void showUtilityPage();
// The user picked an option of the utility list; picking the shown one does nothing. The caller hands over
// a reference to the option, which is released here.
void onUtilitySelected(HELEMENT option);
