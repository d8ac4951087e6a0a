#include "vxc/shell/mainInput.h"

#include "common/consoleMessages.h"
#include "common/textNumbers.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/utf.h"
#include "vxc/editor/DHCP_optionsDialog.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/templateConnectionFiles.h"
#include "vxc/editor/terminalOptionEditing.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/shell/mainEvents.h"

using htmlayout::dom::element;
using namespace vxapp;

element droppedElement;

namespace {

bool dragOver = false;

std::u16string idOf(const element& e) { return e ? e.attribute("id") : std::u16string(); }

std::u16string editorId(const char16_t* name) {
  return console().editingMonitor2 ? std::u16string(u"M2_") + name : std::u16string(name);
}

void post(vxwin::UINT msg) { vxwin::postMessage(vxapp::mainWindow(), msg, 0, 0); }

// Every key-down of the main window in tools mode: it would enable the add button of a DHCP terminals view
// while that view's MAC field holds a valid MAC. No utility page of this console has such a field (the
// ignore list adds from its lists), so there is nothing to enable.
void updateAddMacButton() {}

bool isOrInside(const element& e, const char* selector) { return e && (e.test(selector) || e.select_parent(selector)); }

void recordMenuContext(const element& target) {
  if (screenIndexAt(menuScreenIndex, target)) return;
  menuScreenIndex = -1;
  if (!sourceConnectionFileAt(menuConnectionFile, target)) menuConnectionFile.clear();
}

// The screen under the pointer: -1 unless the target names a screen of the edited monitor.
int screenUnder(const element& target) {
  if (!currentTerminal || !target) return -1;
  const char16_t* number = target.get_attribute("screen");
  if (!number) return -1;
  const int index = wideToInt(number) - 1;
  const bool monitor2 = console().editingMonitor2;
  if (index < 0 || index >= int(currentTerminal->getConfig().screens(monitor2).count)) return -1;
  return index;
}

// A connection may lie on a hidden screen only alone: the drop is undone by building the screens again.
void hiddenScreenRule(int screen) {
  const bool monitor2 = console().editingMonitor2;
  if (screen != -1 && currentTerminal && currentTerminal->getConfig().isScreenHidden(screen, monitor2) &&
      !currentTerminal->getConfig().screenListIsEmpty(screen, monitor2)) {
    vxwin::messageBox(vxapp::mainWindow(), u"Скрытый экран может содержать не более 1 соединения", u"Ошибка",
                      vxwin::MB_OK);
    post(msgConnectionDropRefused);
    return;
  }
  post(msgConnectionDropped);
}

void drop(const MOUSE_PARAMS& p) {
  element dragged(p.dragging);
  const std::u16string id = idOf(dragged);
  if (!dragged || id.empty()) return;
  element target(p.target);
  const int screen = screenUnder(target);
  const std::string trash = console().editingMonitor2 ? "div#M2_trash" : "div#trash";
  const bool overTrash = isOrInside(target, trash.c_str());
  if (id == u"template") {
    if (overTrash) post(msgTemplateDropped);
    return;
  }
  if (id == u"sourcetemplate") {
    if (overTrash) {
      if (confirmTemplateDelete(dragged)) {
        droppedElement = dragged;
        post(msgDeleteTemplateFile);
      }
      return;
    }
    dragged.set_attribute("class", u"template");
    dragged.set_attribute("id", u"template");
    post(msgTemplateDropped);
    return;
  }
  if (id == editorId(u"connection")) {
    const std::u16string placed = connectionVsCorrectionId();
    dragged.set_attribute("class", placed.c_str());
    dragged.set_attribute("id", placed.c_str());
    if (overTrash) {
      if (confirmConnectionDelete(dragged)) {
        droppedElement = dragged;
        post(msgDeleteConnectionFile);
      }
      return;
    }
    hiddenScreenRule(screen);
    return;
  }
  if (id == editorId(u"connectionVsCorrection")) {
    hiddenScreenRule(screen);
    return;
  }
  for (const char16_t* list : {u"connections_list1", u"connections_list2", u"connections_list3", u"connections_list4"})
    if (id == editorId(list)) {
      post(msgScreenListDropped);
      return;
    }
}

// The item a double click opens: the target itself when it carries one of the ids, else its nearest
// ancestor with the first id, else with the second.
element itemAt(const element& target, const std::u16string& first, const std::u16string& second) {
  const std::u16string id = idOf(target);
  if (id == first || id == second) return target;
  const std::string a = "li#" + vxutf::toUtf8(first);
  const std::string b = "li#" + vxutf::toUtf8(second);
  element found = target.select_parent(a.c_str());
  if (!found) found = target.select_parent(b.c_str());
  return found;
}

void doubleClick(const element& target) {
  if (!target) return;
  const std::u16string id = idOf(target);
  if (id == u"terminals_templates_options" || target.select_parent("widget#terminals_templates_options")) {
    editTerminalConfigOption();
    return;
  }
  if (id == u"terminals_DHCP" || target.select_parent("widget#terminals_DHCP")) {
    editTerminalDhcpOption();
    return;
  }
  if (element item = itemAt(target, u"template", u"sourcetemplate")) {
    if (item.select_parent("ul#templates")) showTemplateFile(item, false);
    else if (item.select_parent("ul#templates_list")) showTemplateFile(item, true);
    return;
  }
  if (element item = itemAt(target, editorId(u"connection"), editorId(u"connectionVsCorrection"))) {
    const std::string sources = "ul#" + vxutf::toUtf8(editorId(u"connections"));
    if (item.select_parent(sources.c_str())) editConnectionFile(item);
    else editConnectionCorrection(item);
  }
}

}  // namespace

bool mainOnMouse(MOUSE_PARAMS& p) {
  if (p.cmd == MOUSE_WHEEL) return true;
  element target(p.target);
  if (p.button_state == PROP_MOUSE_BUTTON) {
    recordMenuContext(target);
    return false;
  }
  if (p.cmd == MOUSE_DCLICK || p.cmd == (unsigned(MOUSE_DCLICK) | unsigned(HANDLED))) {
    doubleClick(target);
    return true;
  }
  if (p.cmd == MOUSE_UP) {
    if (!target || idOf(target) != u"splitter") return false;
    element frameset = target.select_parent("frameset");
    element column = frameset ? frameset.find_first("div#col_table") : element();
    if (!column) return false;
    const HL_RECT box = column.get_location(ROOT_RELATIVE | CONTENT_BOX);
    console().terminalsWidth = box.right - box.left;
    return true;
  }
  // The engine sends the enter and leave of a drag with its dragging flag; only the bubbling ones count.
  if ((p.cmd & ~unsigned(DRAGGING)) == DRAG_ENTER) {
    dragOver = true;
    return false;
  }
  if ((p.cmd & ~unsigned(DRAGGING)) == DRAG_LEAVE) {
    dragOver = false;
    return false;
  }
  if (p.cmd != (unsigned(MOUSE_UP) | unsigned(DRAGGING)) || !dragOver) return false;
  drop(p);
  return false;
}

bool mainOnKey(KEY_PARAMS& p) {
  if (p.cmd != KEY_DOWN) return false;
  if (console().consoleMode == toolsMode) updateAddMacButton();
  element target(p.target);
  if (p.key_code == 13) {
    // The key comes from the list (which holds the focus) or from one of its rows, which may carry no id (the
    // DHCP rows carry none).
    if (idOf(target) == u"terminals_templates_options" || target.select_parent("widget#terminals_templates_options"))
      editTerminalConfigOption();
    else if (idOf(target) == u"terminals_DHCP" || target.select_parent("widget#terminals_DHCP"))
      editTerminalDhcpOption();
    return true;
  }
  // The editor's keys while the utilities stand in its place would restore or save a terminal the user does not
  // see (its configuration written again in the console's order, though nobody edited it).
  const bool ctrlOnly = p.alt_state == CONTROL_KEY_PRESSED && console().consoleMode == terminalsMode;
  if (ctrlOnly && (p.key_code == 90 || p.key_code == 122)) {
    restoreTerminalConfig();
    return true;
  }
  if (ctrlOnly && (p.key_code == 83 || p.key_code == 115)) {
    saveShownPane();
    return true;
  }
  return false;
}
