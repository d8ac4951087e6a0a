// Work of the main window that belongs to panes and tools still to come: the save question, the drive
// list of the boot-media wizard, and the drop and rebuild handlers of the configuration editor. Each does nothing visible until its pane exists.
#pragma once

#include <cstdint>
#include <string>

#include "platform/htmlayout/htmlayout_dom.hpp"
#include "vxc/logPane.h"
#include "vxc/logging.h"
#include "vxc/mainInput.h"
#include "vxc/terminalActions.h"
#include "vxc/terminalDhcpPane.h"
#include "vxc/ui_config.h"
#include "vxc/ui_files.h"
#include "vxc/ui_options.h"
#include "vxc/ui_templates.h"

void syncScreensFromPage();
void refreshScreens();
void buildScreensArea(bool monitor2);

// ---- handlers of the main page's buttons, menu items and lists whose panes and dialogs are still to come;
// each leaves the page as it is ----
void addScreen();
void editConnectionCorrection(htmlayout::dom::element owner);
void removeConnectionFromScreen(htmlayout::dom::element owner);
void removeScreen(htmlayout::dom::element owner);
void addManualConnection(htmlayout::dom::element owner);
void addConnectionFromMenu(htmlayout::dom::element item);
void addConnectionToScreenFromMenu(htmlayout::dom::element item);
bool onVideoScriptEvent(BEHAVIOR_EVENT_PARAMS& p);
// The screen (0 to 3) and the connection file under an element of the workplace panes.
bool screenIndexAt(std::int32_t& index, htmlayout::dom::element e);
bool sourceConnectionFileAt(std::u16string& file, htmlayout::dom::element e);
// The add button of the ignore-list utility follows what is typed into its input.
void updateAddMacButton();

// ---- the configuration editor's side of saving and showing a terminal ----
class terminal;
void showVideoPane();
bool isVideoPaneModified();
bool saveVideoSettings();

// ---- handlers of the utility pages still to come, reached through the utilities dispatch; each leaves the
// page as it is ----
