// The selection of a terminal in the main page's list, which loads it into the panes.
#pragma once

#include "platform/htmlayout/htmlayout_dom.hpp"

// The selected list item is a template's pseudo-terminal.
extern bool pseudoTerminalSelected;

// byUser: the user chose the row (a click, a key); its row is drawn before the terminal is loaded. A row the
// console chose (a terminal added, found) comes in one frame with the editor.
void onTerminalSelected(htmlayout::dom::element item, bool reload, bool byUser = true);
void setLinksEnabled(htmlayout::dom::element e, bool enable);
