// The console's user-interface state that the data layers touch.
#pragma once

class terminal;

// The terminal shown in the main window's panes; null while none is selected.
extern terminal* currentTerminal;
