// The templates tab of the terminal editor: the options that have a value for the current terminal with
// where each value comes from, the terminal's own template list, the source list of every template file,
// and the version select of the main page.
#pragma once

#include "platform/htmlayout/htmlayout_dom.hpp"

#include <string>

std::u16string buildTemplatesPanel();
void buildTerminalOptionsList();
// Makes the item of that key current; the first item when the key is empty or not listed.
void selectConfigOption(const char* key);
void removeTerminalConfigOption();
void buildTerminalTemplateList();
void buildTemplateSourceList();
void addTemplateToTerminal(const char* name);
void addTemplateFromMenu(htmlayout::dom::element item);
void addSelectedTemplateSource(htmlayout::dom::element owner);
void removeTemplateFromTerminal(htmlayout::dom::element owner);
// Takes the order of ul#templates_list, as a drop left it, into the terminal's configuration.
void updateTemplateListAfterDrop();
void syncVersionSelect();
void onVersionChanged();
// The panes, the version select and the list row of the current terminal after its version changed (the main
// page's select, or the option editor and its incompatible-version dialog, however that editor closed).
void showCurrentTerminalVersion();
