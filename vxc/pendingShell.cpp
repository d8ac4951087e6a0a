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

void wizardConfig_check() {}
void updateTemplateListAfterDrop() {}
void syncScreensFromPage() {}
void refreshScreens() {}
void buildTerminalTemplateList() {}
void buildScreensArea(bool) {}
void deleteTemplateFile(htmlayout::dom::element) {}
void deleteConnectionFile(htmlayout::dom::element) {}

void logging_onSessionEnded(std::uint8_t* mac) {
  if (!mac) return;
  if (terminal* t = uiTerminals::findByMAC(MAC(mac))) t->log.feedMark = -1;
  vxFree(mac);
}

void syncVersionSelect() {}

void addTerminalDhcpOption() {}
void editTerminalDhcpOption() {}
void setDefaultDhcpOptions() {}
void addTerminal() {}
void findTerminalDialog() {}
void copyConfigToTerminals() {}
void createTerminalConfig() {}
void addScreen() {}
void disableLogStartButton() {}
void testTextConfig(bool) {}
bool saveTextConfig() { return true; }
void restoreTextConfig() {}
void setTerminalIp() {}
void addTerminalConfigOption() {}
void removeTerminalConfigOption() {}
void editTerminalConfigOption() {}
void showTemplateFile(htmlayout::dom::element, bool) {}
void editOrCopyTemplateFile(htmlayout::dom::element) {}
void editConnectionFile(htmlayout::dom::element) {}
void copyConnectionFile(htmlayout::dom::element) {}
void editConnectionCorrection(htmlayout::dom::element) {}
void removeTemplateFromTerminal(htmlayout::dom::element) {}
void removeConnectionFromScreen(htmlayout::dom::element) {}
void removeTemplateSource(htmlayout::dom::element) {}
void removeConnectionSource(htmlayout::dom::element) {}
void removeScreen(htmlayout::dom::element) {}
void addManualConnection(htmlayout::dom::element) {}
void newTemplateFile() {}
void newConnectionFile() {}
void addTemplateFromMenu(htmlayout::dom::element) {}
void addConnectionFromMenu(htmlayout::dom::element) {}
void addConnectionToScreenFromMenu(htmlayout::dom::element) {}
void addSelectedTemplateSource(htmlayout::dom::element) {}
void onConfigTabChanged(htmlayout::dom::element) {}
void onVersionChanged() {}
bool onVideoScriptEvent(BEHAVIOR_EVENT_PARAMS&) { return false; }
bool screenIndexAt(std::int32_t&, htmlayout::dom::element) { return false; }
bool sourceConnectionFileAt(std::u16string&, htmlayout::dom::element) { return false; }
bool confirmTemplateDelete(htmlayout::dom::element) { return false; }
bool confirmConnectionDelete(htmlayout::dom::element) { return false; }
void updateAddMacButton() {}

bool saveTerminalConfigFile() {
  if (!currentTerminal || !isConfigChangedOutside()) return false;
  if (currentTerminal->saveConfig()) return true;
  showSaveErrorBox(u"config.vxc");
  loadTerminalDir(currentTerminal);
  return false;
}

bool isConfigChangedOutside() { return true; }

void showVideoPane() {}
bool isVideoPaneModified() { return false; }
bool saveVideoSettings() { return true; }
void loadTextConfigEditor() {}
void updateWorkplaceTabs() {}
void refreshTerminalRow(terminal*) {}
void refreshCurrentTerminalRow() {}
void buildTerminalOptionsList() {}
void showConfigPanels(int, bool) {}
void showNoConfigMac() {}

void openImage(const char16_t*) {}
void removeImage(const char16_t*) {}
void generateImage(const char16_t*) {}
void saveBootType() {}
void restoreBootType() {}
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
