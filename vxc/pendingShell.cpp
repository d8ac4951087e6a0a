#include "vxc/pendingShell.h"

#include "common/MAC.h"
#include "common/vxalloc.h"
#include "vxc/terminal.h"
#include "vxc/ui.h"
#include "common/consoleMessages.h"
#include "platform/win/msgbox.h"
#include "vxc/loadEverything.h"
#include "vxc/USBwizard.h"
#include "common/vxcLog.h"
#include "vxc/ui_terminals.h"

void syncScreensFromPage() {}
void refreshScreens() {}
void buildScreensArea(bool) {}

void addScreen() {}
void editConnectionCorrection(htmlayout::dom::element) {}
void removeConnectionFromScreen(htmlayout::dom::element) {}
void removeScreen(htmlayout::dom::element) {}
void addManualConnection(htmlayout::dom::element) {}
void addConnectionFromMenu(htmlayout::dom::element) {}
void addConnectionToScreenFromMenu(htmlayout::dom::element) {}
bool onVideoScriptEvent(BEHAVIOR_EVENT_PARAMS&) { return false; }
bool screenIndexAt(std::int32_t&, htmlayout::dom::element) { return false; }
bool sourceConnectionFileAt(std::u16string&, htmlayout::dom::element) { return false; }
void updateAddMacButton() {}

void showVideoPane() {}
bool isVideoPaneModified() { return false; }
bool saveVideoSettings() { return true; }
