// The log pane of the terminal editor (panel-logs): the current terminal's log with its buttons, the
// restart and shutdown buttons and Wake-on-LAN.
#pragma once

#include <cstdint>
#include <string>

// Appends the pane's HTML.
void buildLogsPanel(std::u16string& out);
// Repaints the log if pending; sets the start button and the Wake-on-LAN port for the current terminal.
void refreshLogPane();
// Sends the magic packet for the current terminal once through every local interface, to the port typed
// in input#WOL_port (1 to 65535; another text is refused with a message and nothing is sent or stored).
void sendWakeOnLan();

// The terminal commands and the Wake-on-LAN packet themselves: vxc/terminals/terminalCommands.
