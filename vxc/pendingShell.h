// Work of the main window that belongs to panes and tools still to come: the save question, the drive
// list of the boot-media wizard, the settings exchange with the terminal the console runs in, and the
// drop and rebuild handlers of the configuration editor. Each does nothing visible until its pane exists.
#pragma once

#include <cstdint>

#include "platform/htmlayout/htmlayout_dom.hpp"

// The dragged element of a confirmed file deletion, handed over with the delete messages.
extern htmlayout::dom::element droppedElement;

// True when the main window may close (nothing unsaved, or the user chose to go on).
bool askSaveTerminalChanges();
void fillUsbDiskList();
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
void refreshTerminalDhcpPane();
void syncVersionSelect();

// The list's selection changed to this item: its terminal becomes the current one and fills the panes.
void onTerminalSelected(htmlayout::dom::element item, bool byMouse);
