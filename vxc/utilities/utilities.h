// The utilities pane: the one dispatch of its behavior events, the service pages with their start, stop and
// restart, the HTTPS administrator password block and the setup-password hash page.
#pragma once

#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/htmlayout_dom.hpp"

#include <cstdint>
#include <string>

class DHCPIgnoreMACs;

// ---- dispatch ----
// Every behavior event of the main page while it is in tools mode, before the main handlers see it. Clicks,
// edit changes and dismissed popups of the utility pages go to their handlers; everything else does nothing.
void onUtilityEvent(BEHAVIOR_EVENT_PARAMS& p);
// Tests: called with the name of each action the dispatch runs, before it runs.
extern void (*utilityDispatchTrace)(const char* action);

// Takes over one reference to the input: class "error_ip" when its text is no IPv4 address or 0.0.0.0, an
// empty class otherwise (also when it is empty or disabled). The reference is released.
void validateIpInput(HELEMENT handedOver);
// Opens a page of the documentation folder.
void openHelpPage(const char16_t* fileName);
// Opens "dhcp.html" at its password section "vxpassword".
void openPasswordHelp();

// The console's DHCP ignore list, whose mode the ignore-list page switches.
DHCPIgnoreMACs& consoleIgnoreList();

// ---- service pages (utilities 3 to 6) ----
std::u16string serviceUtilityHtml();
// The service of the current utility ("Varnex TFTP" ...); "ERROR" (reported) outside utilities 3 to 6.
const char* currentServiceName();
// The start button gets bitsToSet set and bitsToClear cleared, the stop and restart buttons the opposite.
void setServiceButtons(unsigned bitsToSet, unsigned bitsToClear);
void utilityStartService();
void utilityStopService();
void utilityRestartService();

// Chooses the service backend of this installation: the supervisor of the simulated services when HKLM
// "Software\Varnex" "ServiceControl" is "supervisor" (their program "vxsim_service" in the bin folder; started at
// once), systemd otherwise. The UI waits of the service polls serve the console's windows. removeServiceBackend
// stops what the supervisor started.
void installServiceBackend();
void removeServiceBackend();

// ---- HTTPS administrator password (utility 5) ----
void httpsPasswordBlockHtml(std::u16string& out, bool enabled);
// Takes over the check box's reference.
bool showHttpsPasswordBlock(HELEMENT handedOver);
void saveHttpsPassword();
bool togglePasswordView(htmlayout::dom::element button, htmlayout::dom::element block);

// ---- setup-password hash (utility 2) ----
std::u16string setuppassUtilityHtml();
void updatePasswordHash(htmlayout::dom::element input);
