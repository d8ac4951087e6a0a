// The current terminal's "config.vxc" as the editor writes it and shows it as text, the terminal's list row
// after its configuration changed, and the editor's panels and tabs: which tabs a terminal gets from the
// state of its configuration and its platform, the panel of a terminal without configuration, and the tab
// change that the save question guards.
#pragma once

#include <string>

#include "platform/htmlayout/htmlayout_dom.hpp"

class terminal;

// True when "config.vxc" may be overwritten: it is missing, or not changed since the configuration was
// loaded or saved, or the user answered that it be saved all the same. A file that cannot be opened for
// writing is shown to the user (the save error box) and gives false.
bool isConfigChangedOutside();
// Writes the current terminal's "config.vxc"; false when nothing was written (refused, or the write failed
// and the folder was read again).
bool saveTerminalConfigFile();
void refreshTerminalRow(terminal* t);
void refreshCurrentTerminalRow();

// ---- the text tab ----
std::u16string buildTextConfigPanel();
void setTextConfigText(const char16_t* path);
void loadTextConfigEditor();
bool testTextConfig(bool report);
// False when nothing was saved; the typed text and its mark then stay.
bool saveTextConfig();
void restoreTextConfig();
// True while the text view shows only the first part of a file too long for it (the view is read-only).
bool textConfigViewIsCut();

// ---- panels and tabs ----
// The workplace tabs and the monitor-2 controls from the configuration's monitor-2 mode and the platform.
void updateWorkplaceTabs();
void showConfigPanels(int configState, bool videoAllowed);
void createTerminalConfig();
std::u16string buildNoConfigPanel();
void showNoConfigMac();
void onConfigTabChanged(htmlayout::dom::element tab);
