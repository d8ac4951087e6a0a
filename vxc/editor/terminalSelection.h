// The selection of a terminal in the main page's list, which loads it into the panes.
#pragma once

#include "platform/htmlayout/htmlayout_dom.hpp"

// The selected list item is a template's pseudo-terminal.
extern bool pseudoTerminalSelected;

void onTerminalSelected(htmlayout::dom::element item, bool reload);
void setLinksEnabled(htmlayout::dom::element e, bool enable);
