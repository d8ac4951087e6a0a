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

bool writeBootMedia() {
  if (!confirmTargetDisk()) return true;
  vxcLogAt(nullptr, "USBwizard", __LINE__, "Boot media writing is not available yet; nothing was written.");
  return true;
}

bool makeISOImage() {
  vxcLogAt(nullptr, "USBwizard", __LINE__, "Building the USB image is not available yet; nothing was written.");
  return true;
}

void updateAddMacButton() {}

void openImage(const char16_t*) {}
void removeImage(const char16_t*) {}
void generateImage(const char16_t*) {}
void saveBootType() {}
void restoreBootType() {}
void generatecd() {}
void clearRangeRow(htmlayout::dom::element) {}
void onRangeInterfaceChosen(htmlayout::dom::element) {}
void startDhcpSearch() {}
void saveHiddenList() {}
void restoreGroupsList() {}
void saveGroupsList() {}
void addGroup() {}
void group_delete(htmlayout::dom::element) {}
void group_up(htmlayout::dom::element) {}
void group_down(htmlayout::dom::element) {}
void group_config(htmlayout::dom::element) {}
void restoreIgnoreList() {}
void ignoreList_addFromList() {}
void ignoreList_removeFromList() {}
void startMeasure() {}
void selectAllVersions() {}
void selectNoneVersions() {}
void selectVersion() {}
void changeToVersion() {}
void saveInterfaces() {}
void saveRanges() {}
void masterPassword_toggleView(HWND, htmlayout::dom::element) {}
void vxrcStore_onSaveEncrypted() {}
