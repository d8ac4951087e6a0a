#include "vxc/pendingShell.h"

#include "common/MAC.h"
#include "common/vxalloc.h"
#include "vxc/terminal.h"
#include "vxc/ui.h"
#include "common/consoleMessages.h"
#include "platform/win/msgbox.h"
#include "vxc/loadEverything.h"
#include "vxc/ui_terminals.h"

htmlayout::dom::element droppedElement;

void fillUsbDiskList() {}
void wizardConfig_check() {}
void syncScreensFromPage() {}
void refreshScreens() {}
void buildScreensArea(bool) {}

void logging_onSessionEnded(std::uint8_t* mac) {
  if (!mac) return;
  if (terminal* t = uiTerminals::findByMAC(MAC(mac))) t->log.feedMark = -1;
  vxFree(mac);
}

void refreshTerminalDhcpPane() {}

void USBwizardDialog(int) {}
void addTerminalDhcpOption() {}
void editTerminalDhcpOption() {}
void setDefaultDhcpOptions() {}
void removeTerminalDhcpOption() {}
void addTerminal() {}
void findTerminalDialog() {}
void clearTerminalFilter() {}
void copyConfigToTerminals() {}
void hideTerminal() {}
void removeTerminal() {}
void addScreen() {}
void disableLogStartButton() {}
void logging_saveCurrentLog() {}
void logging_scrollToEnd() {}
void logging_clearCurrentLog() {}
void logging_repaintIfDirty() {}
void sendTerminalCommand(std::uint32_t, int) {}
void sendWakeOnLan() {}
void onScreenHiddenToggled(htmlayout::dom::element) {}
void markTerminalDhcpListened() {}
void markTerminalDhcpIgnored() {}
bool saveTerminalDhcpPane() { return true; }
void restoreTerminalDhcpPane() {}
void setTerminalIp() {}
void hideSecondMonitorPanels() {}
void showSecondMonitorPanels() {}
void openTerminalWebInterface() {}
void copyMacToClipboard() {}
void editConnectionCorrection(htmlayout::dom::element) {}
void removeConnectionFromScreen(htmlayout::dom::element) {}
void removeScreen(htmlayout::dom::element) {}
void addManualConnection(htmlayout::dom::element) {}
void addConnectionFromMenu(htmlayout::dom::element) {}
void addConnectionToScreenFromMenu(htmlayout::dom::element) {}
bool onUtilityEvent(BEHAVIOR_EVENT_PARAMS&) { return false; }
bool onVideoScriptEvent(BEHAVIOR_EVENT_PARAMS&) { return false; }
bool onEditFieldChanged(htmlayout::dom::element) { return false; }
bool mainOnMouse(MOUSE_PARAMS&) { return false; }
bool mainOnKey(KEY_PARAMS&) { return false; }
bool logview_onCommand(SCROLL_PARAMS*) { return false; }

void showSaveErrorBox(const char16_t* fileName) {
  vxwin::messageBox(vxapp::mainWindow(),
                    std::u16string(u"Невозможно сохранить файл ") + fileName +
                        u". Убедитесь, что у вас достаточно прав для доступа к файлу.",
                    u"Ошибка", vxwin::MB_OK);
}

void showVideoPane() {}
bool isVideoPaneModified() { return false; }
bool saveVideoSettings() { return true; }
bool isDhcpIgnored() { return false; }
