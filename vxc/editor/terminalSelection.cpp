// The selection of a terminal in the list: the save question first, then the terminal loaded into the panes
// and the menu items and tabs that only a real terminal has.
#include "vxc/editor/terminalSelection.h"

#include "common/consoleMessages.h"
#include "common/listViewSettings.h"
#include "common/terminalID.h"
#include "common/vxcLog.h"
#include "platform/win/msgbox.h"
#include "platform/win/utf.h"
#include "vxc/editor/configWrite.h"
#include "vxc/editor/logPane.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/templateConnectionFiles.h"
#include "vxc/editor/templatesTab.h"
#include "vxc/editor/terminalDhcpPane.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/videoPane.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/page/pageElements.h"
#include "vxc/terminals/terminals_list.h"

#include <string>

using htmlayout::dom::element;

bool pseudoTerminalSelected = false;

namespace {

constexpr const char* kSource = "ui";

std::string macSelectorText(const terminal* t) {
  char16_t text[18];
  return vxutf::toUtf8(t->mac.toColonText(text));
}

// The DHCP and log tabs and the menu items that only a real terminal has: on, with the DHCP ignore marks of
// the terminal, for a real one; off for a pseudo-terminal, whose editor leaves a tab it no longer has.
void showItemsOfTerminalKind(element root, const terminal& t) {
  setEnabled(root.find_first("li#webinterface"), t.ip != 0);
  const char* realOnly[] = {"li#terminal_remove", "li#terminal_hide", "li#terminal_reboot", "select#options_version",
                            "li#mac_copy"};
  element dhcpTab = tabOfPanel("panel-dhcp");
  element logsTab = tabOfPanel("panel-logs");
  element ignores = root.find_first("li#DHCPignores");
  element listens = root.find_first("li#DHCPlistens");
  if (!pseudoTerminalSelected) {
    if (dhcpTab) dhcpTab.set_style_attribute("display", u"block");
    if (logsTab) logsTab.set_style_attribute("display", u"block");
    for (const char* sel : realOnly) setEnabled(root.find_first("%s", sel), true);
    refreshTerminalDhcpPane();
    refreshLogPane();
    const bool ignored = isDhcpIgnored(t.mac);
    if (ignores) {
      ignores.set_state(0, STATE_DISABLED, true);
      ignores.set_attribute("class", ignored ? u"item_checked" : u"");
    }
    if (listens) {
      listens.set_state(0, STATE_DISABLED, true);
      listens.set_attribute("class", ignored ? u"" : u"item_checked");
    }
  } else {
    if (dhcpTab) dhcpTab.set_style_attribute("display", u"none");
    if (logsTab) logsTab.set_style_attribute("display", u"none");
    for (const char* sel : realOnly) setEnabled(root.find_first("%s", sel), false);
    if (console().shownEditorTab == editorTabNumber::dhcpTab || console().shownEditorTab == editorTabNumber::logsTab) {
      element templatesTab = tabOfPanel("panel-templates");
      if (templatesTab) {
        element strip = templatesTab.parent();
        if (strip) strip.post_event(ACTIVATE_CHILD, 0, templatesTab);
      }
    }
    for (element* e : {&ignores, &listens})
      if (*e) e->set_state(STATE_DISABLED, STATE_CHECKED, true);
  }
}

}  // namespace

void setLinksEnabled(element e, bool enable) { terminals_list::setRowLinks(e, enable); }

void onTerminalSelected(element item, bool reload, bool byUser) {
  if (saveQuestionOpen) return;
  const std::u16string id = item ? item.attribute("tlgID") : std::u16string();
  if (id.empty()) {
    vxcLogError(kSource, 1700);
    return;
  }
  element root = mainRoot();
  element tabs = root.find_first("div#main_tabs");
  element widget = root.find_first("widget#terminals_widget");
  const char16_t* shown = tabs ? tabs.get_attribute("tlgID") : nullptr;
  if (!shown) {
    vxcLogError(kSource, 1706);
    return;
  }
  if (id == shown) return;
  // The row the user chose is drawn at once; the terminal loaded into the editor follows in the next frame.
  if (byUser) HTMLayoutUpdateElementEx(item, REDRAW_NOW);
  if (currentTerminal && (anyEditMark() || isVideoPaneModified()) && !askSaveTerminalChanges()) {
    // Back to the terminal whose edits stay; when it has no item (filtered out), the list stays as it is
    // rather than selecting the first item, whose selection would ask again after every Cancel.
    element own;
    if (terminals_list::findItemByTerminal(own, currentTerminal)) terminals_list::selectItem(own);
    return;
  }
  pseudoTerminalSelected = item.get_attribute("tmplt") != nullptr;
  terminal* t = findTerminalByMACText(id.c_str());
  if (!t) {
    vxcLogError(kSource, 1724);
    return;
  }
  // The links move to the new row only now: after a cancelled question the terminal shown, and its row's links,
  // stay.
  if (currentTerminal && widget)
    setLinksEnabled(widget.find_first("option[tlgID='%s']", macSelectorText(currentTerminal).c_str()), false);
  setLinksEnabled(item, true);
  currentTerminal = t;
  clearAllEditMarks();
  const bool wasHeld = !t->configHold.empty();
  if (reload) loadTerminal(t);
  // The file it waited for is back: the other configurations that waited for it load as well.
  if (wasHeld && t->configHold.empty()) {
    refreshTerminalRow(t);
    for (terminal* other : reloadHeldConfigs()) refreshTerminalRow(other);
  }
  baselineConfig.assign(t->getConfig());
  showTerminalConfigPanes();
  showItemsOfTerminalKind(root, *t);
  if (tabs) tabs.set_attribute("tlgID", id.c_str());
}
