// The DHCP pane of a terminal: its options with their origins, its address, host name, comment and boot
// type, the notice shown while the DHCP service ignores it, and the pane's save and restore. The edit marks
// of the main page's inputs live here too, since the pane's inputs are the ones they mostly guard.
#pragma once

#include "platform/htmlayout/htmlayout_dom.hpp"

#include <cstdint>
#include <string>

class MAC;
class terminal;

// Appends the pane's HTML.
void buildDhcpPanel(std::u16string& out);
// Fills the pane from the current terminal. While the pane holds unsaved edits, only what the terminal
// reports about itself (its address, whether it is ignored) is shown anew: the edits stay on screen.
void refreshTerminalDhcpPane();
bool isDhcpIgnored(const MAC& mac);
void highlightDhcpOption(std::uint32_t code);
// False when nothing or not everything was written; the marks then stay lit and the user was told.
bool saveTerminalDhcpPane();
bool restoreTerminalDhcpPane();
void removeTerminalDhcpOption();
void markTerminalsDhcpModified();
// A terminal with its own fixed host-name option keeps it equal to the host name entered in the pane.
void setTerminalHostOption(const char* hostName);
// The edit marks of the main page's inputs; true for every element with an id.
bool onEditFieldChanged(htmlayout::dom::element source);
