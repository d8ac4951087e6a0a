// The editor's panels and tabs: which tabs a terminal gets from the state of its configuration and its
// platform, the panel of a terminal without configuration, and the tab change that the save question guards.
#pragma once

#include "platform/htmlayout/htmlayout_dom.hpp"

#include <string>

class terminal;

// The video tab is offered to every platform but the Raspberry Pi's.
bool videoAllowedFor(const terminal* t);
// The workplace tabs and the monitor-2 controls from the configuration's monitor-2 mode and the platform.
void updateWorkplaceTabs();
// By basic_terminal::configState: a broken (2) or held (3) configuration gets the text tab only.
void showConfigPanels(int configState, bool videoAllowed);
void createTerminalConfig();
std::u16string buildNoConfigPanel(const terminal* t);
void showNoConfigMac();
void onConfigTabChanged(htmlayout::dom::element tab);
