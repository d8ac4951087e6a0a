// Work of the main window that belongs to panes and tools still to come: the save question, the drive
// list of the boot-media wizard, the settings exchange with the terminal the console runs in, and the
// drop and rebuild handlers of the configuration editor. Each does nothing visible until its pane exists.
#pragma once

#include <cstdint>
#include <string>

#include "platform/htmlayout/htmlayout_dom.hpp"
#include "vxc/logPane.h"
#include "vxc/logging.h"
#include "vxc/mainInput.h"
#include "vxc/terminalActions.h"
#include "vxc/terminalDhcpPane.h"

void wizardConfig_check();
void updateTemplateListAfterDrop();
void syncScreensFromPage();
void refreshScreens();
void buildTerminalTemplateList();
void buildScreensArea(bool monitor2);
void deleteTemplateFile(htmlayout::dom::element item);
void deleteConnectionFile(htmlayout::dom::element item);
// Frees the MAC; the terminal's log session is over.
void logging_onSessionEnded(std::uint8_t* mac);
void syncVersionSelect();

// ---- handlers of the main page's buttons, menu items and lists whose panes and dialogs are still to come;
// each leaves the page as it is ----
void addTerminalDhcpOption();
void editTerminalDhcpOption();
void setDefaultDhcpOptions();
void addTerminal();
void findTerminalDialog();
void copyConfigToTerminals();
void createTerminalConfig();
void addScreen();
void disableLogStartButton();
void testTextConfig(bool report);
bool saveTextConfig();
void restoreTextConfig();
void setTerminalIp();
void addTerminalConfigOption();
void removeTerminalConfigOption();
void editTerminalConfigOption();
void showTemplateFile(htmlayout::dom::element owner, bool terminalList);
void editOrCopyTemplateFile(htmlayout::dom::element owner);
void editConnectionFile(htmlayout::dom::element owner);
void copyConnectionFile(htmlayout::dom::element owner);
void editConnectionCorrection(htmlayout::dom::element owner);
void removeTemplateFromTerminal(htmlayout::dom::element owner);
void removeConnectionFromScreen(htmlayout::dom::element owner);
void removeTemplateSource(htmlayout::dom::element owner);
void removeConnectionSource(htmlayout::dom::element owner);
void removeScreen(htmlayout::dom::element owner);
void addManualConnection(htmlayout::dom::element owner);
void newTemplateFile();
void newConnectionFile();
void addTemplateFromMenu(htmlayout::dom::element item);
void addConnectionFromMenu(htmlayout::dom::element item);
void addConnectionToScreenFromMenu(htmlayout::dom::element item);
void addSelectedTemplateSource(htmlayout::dom::element owner);
void onConfigTabChanged(htmlayout::dom::element tab);
void onVersionChanged();
bool onVideoScriptEvent(BEHAVIOR_EVENT_PARAMS& p);
// The screen (0 to 3) and the connection file under an element of the workplace panes.
bool screenIndexAt(std::int32_t& index, htmlayout::dom::element e);
bool sourceConnectionFileAt(std::u16string& file, htmlayout::dom::element e);
// The confirmations of a template or connection file dropped on the trash; true deletes it.
bool confirmTemplateDelete(htmlayout::dom::element item);
bool confirmConnectionDelete(htmlayout::dom::element item);
// The add button of the ignore-list utility follows what is typed into its input.
void updateAddMacButton();

// ---- the configuration editor's side of saving and showing a terminal ----
class terminal;
// Writes the current terminal's "config.vxc"; false when nothing was written (refused, or the write failed
// and the folder was read again).
bool saveTerminalConfigFile();
// True when "config.vxc" may be overwritten.
bool isConfigChangedOutside();
void showVideoPane();
bool isVideoPaneModified();
bool saveVideoSettings();
void loadTextConfigEditor();
void updateWorkplaceTabs();
void refreshTerminalRow(terminal* t);
void refreshCurrentTerminalRow();
void buildTerminalOptionsList();
void showConfigPanels(int configState, bool videoAllowed);
void showNoConfigMac();

// ---- handlers of the utility pages still to come, reached through the utilities dispatch; each leaves the
// page as it is ----
void openImage(const char16_t* version);
void removeImage(const char16_t* version);
void generateImage(const char16_t* version);
void saveBootType();
void restoreBootType();
void clearRangeRow(htmlayout::dom::element button);
void onRangeInterfaceChosen(htmlayout::dom::element select);
void startDhcpSearch();
void saveHiddenList();
void restoreGroupsList();
void saveGroupsList();
void addGroup();
void group_delete(htmlayout::dom::element button);
void group_up(htmlayout::dom::element button);
void group_down(htmlayout::dom::element button);
void group_config(htmlayout::dom::element button);
void restoreIgnoreList();
void ignoreList_addFromList();
void ignoreList_removeFromList();
void startMeasure();
void selectAllVersions();
void selectNoneVersions();
void selectVersion();
void changeToVersion();
void saveInterfaces();
void saveRanges();
