// Saving and restoring the current terminal's configuration, the save question that guards everything that
// would drop unsaved edits, and the refresh of the configuration panes.
#pragma once

#include "vxc/model/GUIConfigFile.h"

// The current terminal's configuration as it was at its selection or its last successful save.
extern GUIConfigFile baselineConfig;
extern bool saveQuestionOpen;

void refreshRowIfHostShown();
// False when nothing was written (refused at the outside-change question, or the write failed): the marks
// and the old baseline then stay, so that the edits are not lost at the next selection.
bool saveTerminalConfig();
// Ctrl+S: the pane on screen through its own save: the configuration for the templates and screens tabs, the
// video settings, the typed text or the DHCP pane when changed; nothing in a tab that has nothing to save.
void saveShownPane();
void restoreTerminalConfig();
bool askSaveTerminalChanges();
bool cancelledBySaveQuestion();
void switchToToolsPage();
void refreshConfigPanes();
void showTerminalConfigPanes();
