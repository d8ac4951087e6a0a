/*
 * Collects the elements a search finds into a vector, one per callback; the list operations are
 * empty here, and findItemByTerminal answers false without touching its out element.
 */
#include "vxc/terminals_list.h"

#include "vxc/terminal.h"

bool find_all_to_vector::on_element(HELEMENT he) {
    elements.emplace_back(he);
    // False lets the search go on to further matches.
    return false;
}

namespace terminals_list {
void rebuild() {}
void findItem(terminal*) {}
void selectItem(HELEMENT) {}
bool findItemByTerminal(htmlayout::dom::element&, const terminal*) { return false; }
void scrollToCurrent() {}
void insertItem(terminal*) {}
void addTerminal(terminal*) {}
void updateTerminal(terminal*) {}
void refreshItems() {}
void refreshAccessTimes() {}
void refreshAll() {}
void setOnlineClass(HELEMENT, bool) {}
void setTerminalOnline(terminal*, bool) {}
}  // namespace terminals_list

void buildColumnsMenu() {}
