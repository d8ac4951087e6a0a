// Work of the main window that belongs to panes and tools still to come: the save question, the drive
// list of the boot-media wizard. Each does nothing visible until its pane exists.
#pragma once

#include <cstdint>
#include <string>

#include "platform/htmlayout/htmlayout_dom.hpp"
#include "vxc/logPane.h"
#include "vxc/screens.h"
#include "vxc/videoPane.h"
#include "vxc/logging.h"
#include "vxc/mainInput.h"
#include "vxc/terminalActions.h"
#include "vxc/terminalDhcpPane.h"
#include "vxc/ui_config.h"
#include "vxc/ui_files.h"
#include "vxc/ui_options.h"
#include "vxc/ui_templates.h"

// ---- the boot media writers: the bootable USB disk or SD card, and the USB image. Each asks the wizard to
// confirm its target disk, then writes nothing yet (logged); true keeps the wizard open ----
bool writeBootMedia();
bool makeISOImage();

// ---- handlers of the main page's buttons, menu items and lists whose panes and dialogs are still to come;
// each leaves the page as it is ----
// The add button of the ignore-list utility follows what is typed into its input.
void updateAddMacButton();

// ---- the configuration editor's side of saving and showing a terminal ----
class terminal;

// ---- handlers of the utility pages still to come, reached through the utilities dispatch; each leaves the
// page as it is ----
void openImage(const char16_t* version);
void removeImage(const char16_t* version);
void generateImage(const char16_t* version);
void saveBootType();
void restoreBootType();
void generatecd();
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
void masterPassword_toggleView(HWND window, htmlayout::dom::element button);
void vxrcStore_onSaveEncrypted();
