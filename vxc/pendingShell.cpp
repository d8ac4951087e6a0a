#include "vxc/pendingShell.h"

#include "common/MAC.h"
#include "common/vxalloc.h"
#include "vxc/terminal.h"
#include "vxc/ui.h"
#include "vxc/ui_terminals.h"

htmlayout::dom::element droppedElement;

bool askSaveTerminalChanges() { return true; }
void fillUsbDiskList() {}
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

void refreshTerminalDhcpPane() {}
void syncVersionSelect() {}

void onTerminalSelected(htmlayout::dom::element item, bool) {
    const char16_t* id = item.get_attribute("tlgID");
    if (terminal* t = id ? findTerminalByMACText(id) : nullptr) currentTerminal = t;
}
