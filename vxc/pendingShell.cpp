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



bool writeBootMedia() {
  if (!confirmTargetDisk()) return true;
  vxcLogAt(nullptr, "USBwizard", __LINE__, "Boot media writing is not available yet; nothing was written.");
  return true;
}

bool makeISOImage() {
  vxcLogAt(nullptr, "USBwizard", __LINE__, "Building the USB image is not available yet; nothing was written.");
  return true;
}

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

void generatecd() {}
void masterPassword_toggleView(HWND, htmlayout::dom::element) {}
void vxrcStore_onSaveEncrypted() {}
