// The unsaved-change marks of the editor panes: the flag in the console state and the look of the pane's
// save and restore buttons.
#pragma once

class terminal;

void showUnsavedChanges(bool on, const char* saveId, const char* restoreId);
void setConfigModified(bool on);
void setTextConfigModified(bool on);
void setScreensConfigModified(bool on);
void setM2ScreensConfigModified(bool on);
void setTerminalsDhcpModified(bool on);
// The marks of the configuration panes (options, text, both workplaces) cleared.
void clearConfigMarks();
// Every pane's mark cleared: the configuration panes', the DHCP pane's and the host name's.
void clearAllEditMarks();
// Any pane of the current terminal has unsaved changes (the video pane keeps its own).
bool anyEditMark();
// True while the DHCP pane of this terminal (the current one) holds edits that are not saved; the paths that
// reload a terminal's DHCP part from its folder leave such a terminal's in-memory options alone.
bool dhcpPaneKeepsEdits(const terminal* t);
