/*
 * Carries out commands on the current terminal, changing its model or files first and the page
 * afterwards. Hiding and removing share one path that drops the list row and hands the selection
 * to a neighbour; currentTerminal still points to the old terminal until that posted selection is
 * handled, so a removed object must outlive the call. The DHCP commands share one load, change and
 * save of the ignore list, then update the menu marks. The monitor and hidden-screen switches set
 * modified marks instead of calling a save here.
 */
#include "vxc/shell/terminalActions.h"

#include "common/DHCPIgnoreMACs.h"
#include "common/consoleMessages.h"
#include "common/ipv4Text.h"
#include "common/listViewSettings.h"
#include "common/textEncoding.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/clipboard.h"
#include "platform/win/msgbox.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/terminalDhcpPane.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/textConfigTab.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/page/pageElements.h"
#include "vxc/terminals/terminals_list.h"

#include <string>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "ui";

// A removed terminal stays the current one until the selection of its neighbour has been handled (that
// selection is posted); it is deleted at the next removal, long after nobody points to it.
terminal* removedTerminal = nullptr;

// Takes ownership of t and frees the one held before, so at most one removed terminal is alive.
// Passing null frees the held one at once, which suits an emptied list, where no selection is
// pending.
void keepRemoved(terminal* t) {
  delete removedTerminal;
  removedTerminal = t;
}

// Takes the item out of the list and selects its next neighbour, else its previous one; false when the
// list is left without an item to select.
bool removeItemAndSelectNeighbour(element item) {
  // The neighbour is looked up before destroy(), because a destroyed item has no siblings left to
  // ask.
  element neighbour = item.next_sibling();
  if (!neighbour) neighbour = item.prev_sibling();
  item.destroy();
  if (!neighbour) return false;
  terminals_list::selectItem(neighbour);
  return true;
}

void setMenuMarks(bool ignored) {
  element root = mainRoot();
  if (element e = root.find_first("li#DHCPignores")) e.set_attribute("class", ignored ? u"item_checked" : u"");
  if (element e = root.find_first("li#DHCPlistens")) e.set_attribute("class", ignored ? u"" : u"item_checked");
}

void markIgnored(bool ignore) {
  if (!currentTerminal) return;
  const bool done = setTerminalDhcpIgnored(ignore);
  // The marks show the list as it now is on disk, not as the user asked for it.
  setMenuMarks(isDhcpIgnored(currentTerminal->mac));
  // Marks and pane are brought up to date before the message box, which holds this function until
  // the user answers.
  refreshTerminalDhcpPane();
  if (!done)
    vxwin::messageBox(vxapp::mainWindow(),
                      u"Не удалось изменить список терминалов, игнорируемых службой DHCP: в списке уже 1024 "
                      u"терминала или его файлы не удалось записать.",
                      u"Ошибка", vxwin::MB_OK);
}

// Both elements are found before either style changes, so a missing one leaves the page and the
// modified mark as they were.
void setMonitor2Panels(bool shown) {
  if (!currentTerminal || !console().editingMonitor2) return;
  element root = mainRoot();
  element panels = root.find_first("div#M2_panels");
  if (!panels) {
    vxcLogError(kSource, 4200);
    return;
  }
  element notice = root.find_first("div#div_M2_noscreens");
  if (!notice) {
    vxcLogError(kSource, 4210);
    return;
  }
  panels.set_style_attribute("display", shown ? u"block" : u"none");
  notice.set_style_attribute("display", shown ? u"none" : u"block");
  setM2ScreensConfigModified(true);
}

}  // namespace

void openTerminalWebInterface() {
  if (!currentTerminal || currentTerminal->ip == 0) return;
  win_shellOpen(u"http://" + ipToWideText(currentTerminal->ip));
}

void hideTerminal() {
  // The save question comes before any change, so cancelling it leaves the terminal visible and
  // its hidden flag unsaved.
  if (!currentTerminal || cancelledBySaveQuestion()) return;
  currentTerminal->setHidden(true);
  if (!currentTerminal->saveHidden()) vxcLogError(kSource, 4000);
  element widget = mainRoot().find_first("widget#terminals_widget");
  if (!widget) {
    vxcLogError(kSource, 4010);
    return;
  }
  element item = widget.find_first(":current");
  if (!item) return;
  // Under this filter value a hidden terminal keeps its row and stays current; only the row's
  // class changes.
  if (uiListSettings.filterColumn == 5) {
    item.set_attribute("class", u"hidden_item current");
    return;
  }
  // Only the visible table lets go of the terminal; the object is not deleted, unlike in
  // removeTerminal.
  uiTerminals::visible().remove(currentTerminal);
  if (!removeItemAndSelectNeighbour(item)) {
    currentTerminal = nullptr;
    terminals_list::findItem(nullptr);
  }
}

void removeTerminal() {
  if (!currentTerminal) return;
  element widget = mainRoot().find_first("widget#terminals_widget");
  if (!widget) {
    vxcLogError(kSource, 4100);
    return;
  }
  element item = widget.find_first("option:current");
  if (!item) return;
  if (vxwin::messageBox(vxapp::mainWindow(),
                        u"Вы действительно хотите удалить терминал со всеми настройками и конфигурационным файлом?",
                        u"Внимание", vxwin::MB_YESNO) != vxwin::IDYES)
    return;
  // The folder goes first: if deleting it fails, the terminal keeps its table entry, its row and
  // its edit marks.
  if (!deleteCurrentTerminalFolder()) return;
  terminal* gone = currentTerminal;
  if (!uiTerminals::remove(gone)) vxcLogError(kSource, 4120);
  // The removed terminal's edits go with it: answering Yes to the save question that the neighbour's
  // selection would ask would write its folder back, and it would return at the next start.
  clearAllEditMarks();
  keepRemoved(gone);
  if (!removeItemAndSelectNeighbour(item)) {
    keepRemoved(nullptr);
    currentTerminal = nullptr;
    terminals_list::findItem(nullptr);
  }
}

void clearTerminalFilter() {
  element root = mainRoot();
  if (element e = root.find_first("div#div_nofilter")) e.set_style_attribute("display", u"block");
  if (element e = root.find_first("div#div_filter")) e.set_style_attribute("display", u"none");
  element widget = root.find_first("widget#terminals_widget");
  if (!widget) return;
  // Without the filter row every item the list holds is shown again: the list already leaves out what the
  // list settings' filter excludes.
  for (unsigned i = 0; i < widget.children_count(); ++i) {
    element item = widget.child(i);
    if (item) item.set_style_attribute("display", u"block");
  }
}

bool setTerminalDhcpIgnored(bool ignore) {
  if (!currentTerminal) return false;
  DHCPIgnoreMACs list;
  list.load();
  const MAC& mac = currentTerminal->mac;
  bool done = true;
  // A zero flag means the list names ignored terminals, otherwise it names the listened ones. With
  // flag 0, ignore = true adds the MAC; with flag 1 the same request gives true == false and
  // removes it. A MAC already listed counts as success without a second entry.
  if (ignore == (list.flag == 0)) done = list.contains(mac) || list.add(mac);
  else if (mac.isValid()) list.remove(mac);
  if (!list.save()) {
    vxcLogError(kSource, 4300);
    done = false;
  }
  return done;
}

void markTerminalDhcpIgnored() { markIgnored(true); }
void markTerminalDhcpListened() { markIgnored(false); }

void copyMacToClipboard() {
  if (!currentTerminal) return;
  // Six bytes as two hex digits each, five colons and the closing NUL: 12 + 5 + 1 = 18.
  char16_t wide[18];
  const std::string text = wstringToString(currentTerminal->mac.toColonText(wide));
  if (!vxwin::openClipboard(nullptr)) return;
  // The size includes the terminating NUL, by which readers of CF_TEXT find the end of the text.
  if (vxwin::emptyClipboard() && !vxwin::setClipboardData(vxwin::CF_TEXT, text.c_str(), text.size() + 1))
    vxcLogError(kSource, 4400);
  vxwin::closeClipboard();
}

void hideSecondMonitorPanels() { setMonitor2Panels(false); }
void showSecondMonitorPanels() { setMonitor2Panels(true); }

void onScreenHiddenToggled(element button) {
  if (!button || !currentTerminal) return;
  const bool monitor2 = console().editingMonitor2;
  const std::u16string id = button.attribute("id");
  const std::size_t prefix = monitor2 ? 16 : 13;
  // The digits after the id's fixed prefix count screens from 1, the configuration from 0: a
  // 13-character prefix followed by "3" gives index 2.
  const int index = (id.size() > prefix ? wideToInt(id.c_str() + prefix) : 0) - 1;
  const bool checked = button.get_state(STATE_CHECKED);
  configFile& config = currentTerminal->getConfig();
  if (checked && config.screenHasSeveralConnections(index, monitor2)) {
    // The first argument sets state bits and the second clears them, so this unticks the button
    // again and the configuration stays unchanged.
    button.set_state(0, STATE_CHECKED, true);
    vxwin::messageBox(vxapp::mainWindow(), u"Скрытый экран может содержать не более 1 соединения", u"Ошибка",
                      vxwin::MB_OK);
    return;
  }
  config.setScreenHidden(index, checked, monitor2);
  buildScreensArea(monitor2);
  loadTextConfigEditor();
  if (monitor2) setM2ScreensConfigModified(true);
  else setScreensConfigModified(true);
}

void clearElementText(HELEMENT handedOver) {
  // The wrapper takes its own reference before the caller's is released, so the element cannot
  // vanish in between.
  element e(handedOver);
  if (handedOver) HTMLayout_UnuseElement(handedOver);
  if (e && e.children_count() > 0) e.set_text(u"", 0);
}
