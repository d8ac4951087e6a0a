// The current terminal's "config.vxc" as the editor writes it, and the terminal's list row after its
// configuration changed.
#pragma once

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
