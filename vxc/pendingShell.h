// Work of the main window that belongs to panes and tools still to come: the save question, the drive
// list of the boot-media wizard, the settings exchange with the terminal the console runs in, and the
// drop and rebuild handlers of the configuration editor. Each does nothing visible until its pane exists.
#pragma once

#include <cstdint>

#include "platform/htmlayout/htmlayout_dom.hpp"
#include "vxc/ui_config.h"
#include "vxc/ui_files.h"
#include "vxc/ui_templates.h"

// The dragged element of a confirmed file deletion, handed over with the delete messages.
extern htmlayout::dom::element droppedElement;

void fillUsbDiskList();
void wizardConfig_check();
void syncScreensFromPage();
void refreshScreens();
void buildScreensArea(bool monitor2);
// Frees the MAC; the terminal's log session is over.
void logging_onSessionEnded(std::uint8_t* mac);
void refreshTerminalDhcpPane();

// ---- handlers of the main page's buttons, menu items and lists whose panes and dialogs are still to come;
// each leaves the page as it is ----
void USBwizardDialog(int kind);  // 1 USB disk, 2 Raspberry Pi SD card
void addTerminalDhcpOption();
void editTerminalDhcpOption();
void setDefaultDhcpOptions();
void removeTerminalDhcpOption();
void addTerminal();
void findTerminalDialog();
void clearTerminalFilter();
void copyConfigToTerminals();
void hideTerminal();
void removeTerminal();
void addScreen();
void disableLogStartButton();
void logging_saveCurrentLog();
void logging_scrollToEnd();
void logging_clearCurrentLog();
void logging_repaintIfDirty();
void sendTerminalCommand(std::uint32_t address, int command);
void sendWakeOnLan();
void onScreenHiddenToggled(htmlayout::dom::element button);
void markTerminalDhcpListened();
void markTerminalDhcpIgnored();
bool saveTerminalDhcpPane();
void restoreTerminalDhcpPane();
void setTerminalIp();
void hideSecondMonitorPanels();
void showSecondMonitorPanels();
void openTerminalWebInterface();
void copyMacToClipboard();
void editConnectionCorrection(htmlayout::dom::element owner);
void removeConnectionFromScreen(htmlayout::dom::element owner);
void removeScreen(htmlayout::dom::element owner);
void addManualConnection(htmlayout::dom::element owner);
void addConnectionFromMenu(htmlayout::dom::element item);
void addConnectionToScreenFromMenu(htmlayout::dom::element item);
bool onUtilityEvent(BEHAVIOR_EVENT_PARAMS& p);
bool onVideoScriptEvent(BEHAVIOR_EVENT_PARAMS& p);
bool onEditFieldChanged(htmlayout::dom::element source);
bool mainOnMouse(MOUSE_PARAMS& p);
bool mainOnKey(KEY_PARAMS& p);
bool logview_onCommand(SCROLL_PARAMS* p);

// ---- the configuration editor's side of saving and showing a terminal ----
class terminal;
void showSaveErrorBox(const char16_t* fileName);
void showVideoPane();
bool isVideoPaneModified();
bool saveVideoSettings();
bool isDhcpIgnored();
