// The dialog "Изменить IP терминала": sets or clears the fixed IPv4 address the console keeps for the current
// terminal (its "ip" file) and offers to restart the terminal so that it takes the new address.
#pragma once

// True when the address input was edited and the run was not cancelled.
bool DHCP_IPDialog();
// The DHCP pane's "Изменить IP": the dialog, then the pane's address and the list row.
void setTerminalIp();
