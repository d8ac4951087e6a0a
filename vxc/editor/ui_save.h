// The unsaved-change marks of the editor panes, saving and restoring the current terminal's configuration,
// the save question that guards everything that would drop unsaved edits, and the selection of a terminal in
// the list, which loads it into the panes.
#pragma once

#include "platform/htmlayout/htmlayout_dom.hpp"
#include "vxc/model/GUIConfigFile.h"

// The current terminal's configuration as it was at its selection or its last successful save.
extern GUIConfigFile baselineConfig;
extern bool saveQuestionOpen;
extern bool pseudoTerminalSelected;

void showUnsavedChanges(bool on, const char* saveId, const char* restoreId);
void setConfigModified(bool on);
void setTextConfigModified(bool on);
void setScreensConfigModified(bool on);
void setM2ScreensConfigModified(bool on);
void setTerminalsDhcpModified(bool on);
void refreshRowIfHostShown();
// False when nothing was written (refused at the outside-change question, or the write failed): the marks
// and the old baseline then stay, so that the edits are not lost at the next selection.
bool saveTerminalConfig();
// Ctrl+S: the pane on screen through its own save (the text tab: its typed text, when changed; any other:
// the configuration).
void saveShownPane();
void restoreTerminalConfig();
bool askSaveTerminalChanges();
bool cancelledBySaveQuestion();
void switchToToolsPage();
void refreshConfigPanes();
void showTerminalConfigPanes();
void onTerminalSelected(htmlayout::dom::element item, bool reload);
void setLinksEnabled(htmlayout::dom::element e, bool enable);
