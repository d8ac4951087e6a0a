// The current terminal's own options in the option editor window: a new option, and the options list's
// current item (the editor opens on it).
#pragma once

void addTerminalConfigOption();
void editTerminalConfigOption();
