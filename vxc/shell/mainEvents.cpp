// The main page's event routing: every click, menu item, popup, selection and row double click of the main
// page goes from here to the pane, tool or dialog that acts on it.
#include "vxc/shell/mainEvents.h"

#include "common/textCompare.h"
#include "common/textNumbers.h"
#include "common/ui_list_settings.h"
#include "common/vxcLog.h"
#include "platform/win/utf.h"
#include "vxc/editor/DHCP_optionsDialog.h"
#include "vxc/page/consoleState.h"
#include "vxc/shell/DHCP_IPDialog.h"
#include "vxc/shell/addFindTerminal.h"
#include "vxc/shell/copyToDialog.h"
#include "vxc/model/terminal.h"
#include "vxc/terminals/terminals_list.h"
#include "vxc/model/ui_terminals.h"
#include "vxc/terminals/logSession.h"
#include "vxc/page/logWindow.h"
#include "vxc/terminals/logRouting.h"
#include "vxc/editor/logPane.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/videoPane.h"
#include "vxc/shell/mainInput.h"
#include "vxc/shell/terminalActions.h"
#include "vxc/editor/terminalDhcpPane.h"
#include "vxc/editor/ui_config.h"
#include "vxc/editor/ui_files.h"
#include "vxc/editor/ui_templates.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "vxc/media/USBwizard.h"
#include "vxc/editor/ui_options.h"
#include "vxc/page/editMarks.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/terminalSelection.h"
#include "vxc/remote/vxrc_win.h"
#include "vxc/shell/mainPage.h"
#include "vxc/utilities/utilityPages.h"
#include "vxc/utilities/utilities.h"
#include "vxc/terminals/terminalCommands.h"

namespace {
constexpr const char* kSource = "win32";
}  // namespace

// ---------------------------------------------------------------- event routing of the main page

namespace {

using htmlayout::dom::element;

std::u16string idOf(const element& e) { return e ? e.attribute("id") : std::u16string(); }

// An id of the editor that carries "M2_" while the monitor-2 workplace is shown.
std::u16string editorId(const char16_t* name) {
  return console().editingMonitor2 ? std::u16string(u"M2_") + name : std::u16string(name);
}

void withCurrentTerminal(int command) {
  if (currentTerminal) sendTerminalCommand(currentTerminal->ip, command);
}

void setColumnFromButton(const std::u16string& id, const element& button) {
  const bool on = button.get_state(STATE_CHECKED);
  ui_list_settings& s = uiListSettings;
  if (id == u"showMAC") s.setShowMAC(on);
  else if (id == u"showHost") s.setShowHost(on);
  else if (id == u"showIP") s.setShowIP(on);
  else if (id == u"showNote") s.setShowNote(on);
  else if (id == u"showLastlogin") s.setShowLastlogin(on);
  else if (id == u"showOnline") s.setShowOnline(on);
  else if (id == u"showTime") s.setShowTime(on);
  else if (id == u"showVersion") s.setShowVersion(on);
  buildColumnsMenu();
}

bool isColumnButton(const std::u16string& id) {
  for (const char16_t* name :
       {u"showMAC", u"showHost", u"showIP", u"showNote", u"showLastlogin", u"showOnline", u"showTime", u"showVersion"})
    if (id == name) return true;
  return false;
}

void toggleSecondMonitor(const element& button) {
  element box = button.select_parent("div#div_btns");
  if (!box) return;
  element second = box.find_first("button#radio_second_monitor");
  element extend = box.find_first("button#radio_extend_desktop");
  if (button.get_state(STATE_CHECKED)) {
    if (second) second.set_state(STATE_CHECKED, 0);
    if (extend) extend.set_state(0, STATE_CHECKED);
    showSecondMonitorPanels();
  } else {
    if (second) second.set_state(0, STATE_CHECKED);
    if (extend) extend.set_state(STATE_CHECKED, 0);
    hideSecondMonitorPanels();
  }
}

bool mainOnButtonClick(const element& button) {
  const std::u16string id = idOf(button);
  if (id.empty()) return false;
  consoleState& s = console();
  struct plain {
    const char16_t* id;
    void (*action)();
  };
  static const plain plainButtons[] = {
      {u"terminals_dhcp_new", addTerminalDhcpOption},
      {u"terminals_dhcp_edit", editTerminalDhcpOption},
      {u"dhcp_default", setDefaultDhcpOptions},
      {u"terminals_dhcp_remove", removeTerminalDhcpOption},
      {u"add_terminal", addTerminal},
      {u"delete_filter", clearTerminalFilter},
      {u"copyto_terminal", copyConfigToTerminals},
      {u"hide_terminal", hideTerminal},
      {u"remove_terminal", removeTerminal},
      {u"save_config", [] { saveTerminalConfig(); }},
      {u"restore_config", restoreTerminalConfig},
      {u"terminals_logStart", disableLogStartButton},
      {u"terminals_logSave", logging_saveCurrentLog},
      {u"terminals_logEnd", logging_scrollToEnd},
      {u"terminals_logClear", logging_clearCurrentLog},
      {u"save_textconfig", [] { saveTextConfig(); }},
      {u"restore_textconfig", restoreTextConfig},
      {u"WOL", sendWakeOnLan},
      {u"terminals_dhcp_unignore", markTerminalDhcpListened},
      {u"terminals_dhcp_save", [] { saveTerminalDhcpPane(); }},
      {u"terminals_dhcp_restore", [] { restoreTerminalDhcpPane(); }},
      {u"dhcp_ip", setTerminalIp},
      {u"radio_extend_desktop", hideSecondMonitorPanels},
      {u"radio_second_monitor", showSecondMonitorPanels},
      {u"apply_type", [] { saveTerminalConfig(); }},
      {u"add_option", addTerminalConfigOption},
      {u"reboot_terminal", [] { withCurrentTerminal(0); }},
      {u"shutdown_terminal", [] { withCurrentTerminal(1); }},
      {u"update_terminal", [] { withCurrentTerminal(2); }},
      {u"test_textconfig", [] { testTextConfig(true); }},
      {u"BOOT_USB", [] { USBwizardDialog(false); }},
      {u"BOOT_pi", [] { USBwizardDialog(true); }},
  };
  if (id == u"terminals") {
    // The save question first, as for "tools": the rebuild selects another terminal, and without the
    // question that selection would save or restore the wrong one.
    if (!cancelledBySaveQuestion()) showMainMode(terminalsMode);
    return true;
  }
  if (id == u"tools") {
    if (!cancelledBySaveQuestion()) showMainMode(toolsMode);
    return true;
  }
  if (id == u"find_terminal") {
    if (!cancelledBySaveQuestion()) findTerminalDialog();
    return true;
  }
  for (const plain& b : plainButtons)
    if (id == b.id) {
      b.action();
      return true;
    }
  struct monitorButton {
    const char16_t* name;
    void (*action)();
  };
  static const monitorButton monitorButtons[] = {
      {u"save_screens_config", [] { saveTerminalConfig(); }},
      {u"restore_screens_config", restoreTerminalConfig},
      {u"create_config", createTerminalConfig},
      {u"add_screen", addScreen},
  };
  for (const monitorButton& b : monitorButtons)
    if (id == editorId(b.name)) {
      b.action();
      return true;
    }
  if (wcsStartsWithNoCase(id.c_str(), u"screen_hidden") || wcsStartsWithNoCase(id.c_str(), u"M2_screen_hidden")) {
    onScreenHiddenToggled(button);
    return true;
  }
  const std::pair<const char16_t*, utilityNumber> shortcuts[] = {
      {u"dhcp_interfaces", interfacesUtility}, {u"dhcp_ranges", dhcpRangesUtility}, {u"boot_default", httpBootUtility}};
  for (const auto& [name, utility] : shortcuts)
    if (id == name) {
      s.currentUtility = utility;
      switchToToolsPage();
      return true;
    }
  if (isColumnButton(id)) {
    setColumnFromButton(id, button);
    return true;
  }
  if (id == u"serverTime") {
    uiListSettings.serverTime = button.get_state(STATE_CHECKED);
    logging_repaintIfDirty();
    return true;
  }
  if (id == u"check_second_monitor") {
    toggleSecondMonitor(button);
    return true;
  }
  return false;
}

bool mainOnMenuItemClick(const element& item, const element& owner) {
  const std::u16string id = idOf(item);
  if (id.empty()) return false;
  struct plain {
    const char16_t* id;
    void (*action)();
  };
  static const plain plainItems[] = {
      {u"terminals_options_new", addTerminalConfigOption},
      {u"terminals_options_remove", removeTerminalConfigOption},
      {u"terminals_options_edit", editTerminalConfigOption},
      {u"terminal_new", addTerminal},
      {u"terminal_copyto", copyConfigToTerminals},
      {u"terminal_hide", hideTerminal},
      {u"webinterface", openTerminalWebInterface},
      {u"terminal_reboot", [] { withCurrentTerminal(0); }},
      {u"terminal_remove", removeTerminal},
      {u"templates_source_new", newTemplateFile},
      {u"terminals_dhcp_new", addTerminalDhcpOption},
      {u"terminals_dhcp_edit", editTerminalDhcpOption},
      {u"terminals_dhcp_remove", removeTerminalDhcpOption},
      {u"mac_copy", copyMacToClipboard},
      {u"DHCPignores", markTerminalDhcpIgnored},
      {u"DHCPlistens", markTerminalDhcpListened},
  };
  for (const plain& m : plainItems)
    if (id == m.id) {
      m.action();
      return true;
    }
  if (id == u"terminal_vxrc") {
    vxrc_restartCurrent();
    return true;
  }
  if (id == u"terminal_find") {
    if (!cancelledBySaveQuestion()) findTerminalDialog();
    return true;
  }
  struct withOwner {
    const char16_t* id;
    bool monitorPrefix;
    void (*action)(htmlayout::dom::element);
  };
  static const withOwner ownerItems[] = {
      {u"templates_source_edit", false, [](element o) { showTemplateFile(o, false); }},
      {u"templates_source_copy", false, editOrCopyTemplateFile},
      {u"connections_source_edit", true, editConnectionFile},
      {u"connections_source_copy", true, copyConnectionFile},
      {u"connectionVsCorrection_edit", true, editConnectionCorrection},
      {u"templates_target_show", false, [](element o) { showTemplateFile(o, true); }},
      {u"templates_target_delete", true, removeTemplateFromTerminal},
      {u"connectionVsCorrection_delete", true, removeConnectionFromScreen},
      {u"templates_source_remove", false, removeTemplateSource},
      {u"connections_source_remove", true, removeConnectionSource},
      {u"screen_remove", true, removeScreen},
      {u"connectionVsCorrection_new", true, addManualConnection},
      {u"templates_source_add", false, addSelectedTemplateSource},
  };
  for (const withOwner& m : ownerItems)
    if (id == (m.monitorPrefix ? editorId(m.id) : std::u16string(m.id))) {
      m.action(owner);
      return true;
    }
  static const withOwner itemItems[] = {
      {u"menuTmplt", true, addTemplateFromMenu},
      {u"menuConn", true, addConnectionFromMenu},
      {u"menuScreen", true, addConnectionToScreenFromMenu},
  };
  for (const withOwner& m : itemItems)
    if (id == editorId(m.id)) {
      m.action(item);
      return true;
    }
  if (id == editorId(u"screen_new")) {
    addScreen();
    return true;
  }
  if (id == editorId(u"connections_source_new")) {
    newConnectionFile();
    return true;
  }
  return false;
}

bool mainOnRowDblClick(const element& widget) {
  const std::u16string id = idOf(widget);
  if (id == u"terminals_templates_options") {
    editTerminalConfigOption();
    return true;
  }
  if (id == u"terminals_DHCP") {
    editTerminalDhcpOption();
    return true;
  }
  return false;
}

void applyListSettings(const element& menu) {
  ui_list_settings& s = uiListSettings;
  element caption = menu.find_first("select#sort_terminals caption");
  if (caption) {
    const std::string text = caption.utf8_text();
    std::uint32_t column = 5;
    const std::pair<const char16_t*, std::uint32_t> names[] = {
        {u"MAC", 1}, {u"IP", 2}, {u"host", 3}, {u"comment", 4}, {u"Последний логин", 6}};
    for (const auto& [name, value] : names)
      if (textEqualsNoCase(text.c_str(), name)) {
        column = value;
        break;
      }
    if (column != s.sortColumn) s.setSortColumn(column);
  }
  if (!s.changed) return;
  s.validate();
  s.save();
  uiTerminals::rebuildVisible(s);
  terminals_list::rebuild();
  terminals_list::findItem(currentTerminal);
}

// The engine names a menu button's popup as the source of its popup events; the button names the menu.
std::u16string popupId(const element& source) {
  std::u16string id = idOf(source);
  if (id.empty() && source) {
    element owner = source.parent();
    if (owner && owner.test("button[type=menu]")) id = idOf(owner);
  }
  return id;
}

bool mainOnPopupDismissed(const element& source) {
  const std::u16string id = popupId(source);
  if (id == u"options_version") {
    onVersionChanged();
    return true;
  }
  if (id == u"boot_type") {
    console().dhcpPaneModified = true;
    showUnsavedChanges(true, "terminals_dhcp_save", "terminals_dhcp_restore");
    return true;
  }
  if (id == u"menu_terminals") {
    applyListSettings(source.test("button") ? source : source.parent());
    return true;
  }
  if (id == u"filter_terminals") return setFilterFromSelect(source);
  return false;
}

bool mainOnBehaviorEvent(BEHAVIOR_EVENT_PARAMS& p) {
  consoleState& s = console();
  if (s.consoleMode == toolsMode) onUtilityEvent(p);
  if (s.shownEditorTab == videoTab && onVideoScriptEvent(p)) return true;
  element source(p.he);
  switch (p.cmd) {
    case BUTTON_CLICK: return mainOnButtonClick(source);
    case EDIT_VALUE_CHANGED: return onEditFieldChanged(source);
    case SELECT_SELECTION_CHANGED: {
      // The engine names the list as the source and the chosen option as the target.
      element w = source.select_parent("widget");
      if (!w) return false;
      const std::u16string id = idOf(w);
      if (s.consoleMode == terminalsMode && id == u"terminals_widget") {
        onTerminalSelected(element(p.heTarget), p.reason != BY_KEY_CLICK, p.reason != SYNTHESIZED);
        return true;
      }
      if (s.consoleMode == toolsMode && id == u"utility_widget") {
        HELEMENT option = p.heTarget;
        if (option) HTMLayout_UseElement(option);  // the handler releases it
        onUtilitySelected(option);
      }
      return false;
    }
    case POPUP_READY:
      if (popupId(source) == u"menu_terminals") cancelledBySaveQuestion();
      return false;
    case POPUP_DISMISSED: return mainOnPopupDismissed(source);
    case MENU_ITEM_CLICK: return mainOnMenuItemClick(element(p.heTarget), source);
    case HYPERLINK_CLICK: return true;
    case TABLE_ROW_DBL_CLICK: return mainOnRowDblClick(source);
    case ELEMENT_EXPANDED:
      if (source && source.get_attribute("panel")) onConfigTabChanged(source);
      return false;
    default: return false;
  }
}

}  // namespace

int idEquals(const char16_t* clicked, const char16_t* name) {
  return std::u16string_view(clicked ? clicked : u"").compare(std::u16string_view(name ? name : u""));
}

std::u16string connectionVsCorrectionId() { return editorId(u"connectionVsCorrection"); }

bool textEqualsNoCase(const char* utf8, const char16_t* text) {
  if (!utf8 || !text) return false;
  const std::u16string decoded = vxutf::fromUtf8(utf8);
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  std::size_t i = 0;
  for (; i < decoded.size() && text[i]; ++i)
    if (fold(decoded[i]) != fold(text[i])) return false;
  return i == decoded.size() && !text[i];
}

bool setFilterFromSelect(HELEMENT select) {
  element current = select ? element(select).find_first("option:current") : element();
  if (!current) {
    vxcLogError(kSource, 1060);
    return false;
  }
  const std::uint32_t mode = std::uint32_t(wideToInt(current.attribute("value").c_str()));
  if (mode != uiListSettings.filterColumn) uiListSettings.setFilterColumn(mode);
  return true;
}

bool mainEventProc(void*, HELEMENT, unsigned group, void* prms) {
  if (!prms) return false;
  switch (group) {
    case HANDLE_MOUSE: return mainOnMouse(*static_cast<MOUSE_PARAMS*>(prms));
    case HANDLE_KEY: return mainOnKey(*static_cast<KEY_PARAMS*>(prms));
    case HANDLE_SCROLL: return logview_onCommand(static_cast<SCROLL_PARAMS*>(prms));
    case HANDLE_BEHAVIOR_EVENT: return mainOnBehaviorEvent(*static_cast<BEHAVIOR_EVENT_PARAMS*>(prms));
    default: return false;
  }
}
