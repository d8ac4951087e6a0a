// What the list's buttons and context menu do to the current terminal (web interface, hide, remove, the
// DHCP service's ignore list, its MAC to the clipboard, the filter row) and the switches of the workplace
// panes (the second monitor's panels, hidden screens).
#pragma once

#include "platform/htmlayout/htmlayout_dom.hpp"

void openTerminalWebInterface();
void hideTerminal();
void removeTerminal();
void clearTerminalFilter();
// False when the list could not take the terminal (it is full) or could not be written.
bool setTerminalDhcpIgnored(bool ignore);
void markTerminalDhcpIgnored();
void markTerminalDhcpListened();
void copyMacToClipboard();
void hideSecondMonitorPanels();
void showSecondMonitorPanels();
void onScreenHiddenToggled(htmlayout::dom::element button);
// Empties the element's text when it has children; the caller hands over its reference to the element.
void clearElementText(HELEMENT handedOver);
