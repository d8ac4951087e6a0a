/*
 * Loads the main window's bare document, then fills its body with the terminals widget and takes
 * the current terminal from the rebuilt list.
 */
#include "vxc/ui.h"

#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "vxc/terminals_list.h"
#include "vxc/ui_terminals.h"

terminal* currentTerminal = nullptr;

std::u16string skinFilePath(const char16_t* name) { return fileio::folder(fileio::skin) + name; }

void loadMainDocument() {
    static const char doc[] = "<html>\n<head>\n<style>\n</style>\n<menu></menu>\n</head>\n<body>\n</body>\n</html>\n";
    // The length leaves out the literal's ending zero byte.
    HTMLayoutLoadHtml(vxapp::mainWindow(), reinterpret_cast<const std::uint8_t*>(doc), sizeof doc - 1);
}

void buildMainPage() {
    htmlayout::dom::element body = htmlayout::dom::element::root_element(vxapp::mainWindow()).find_first("body");
    if (!body) return;
    body.set_html(std::string("<widget type=\"select\" class=\"terminals_widget\" id=\"terminals_widget\"></widget>"));
    uiTerminals::rebuildVisible(uiListSettings);
    // Read after the rebuild, before findItem uses it.
    currentTerminal = uiTerminals::current();
    terminals_list::rebuild();
    terminals_list::findItem(currentTerminal);
}

// Takes over the caller's reference, so the caller must not release it again.
void onUtilitySelected(HELEMENT option) { HTMLayout_UnuseElement(option); }
