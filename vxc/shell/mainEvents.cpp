// The main page's event routing: every click, menu item, popup, selection and row double click of the main
// page goes from here to the pane, tool or dialog that acts on it.
#include "vxc/shell/mainEvents.h"

#include "common/listViewSettings.h"
#include "common/textCompare.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "platform/win/utf.h"
#include "platform/win/writeFailure.h"
#include "vxc/editor/DHCP_optionsDialog.h"
#include "vxc/editor/editorTabs.h"
#include "vxc/editor/logPane.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/templateConnectionFiles.h"
#include "vxc/editor/templatesTab.h"
#include "vxc/editor/terminalDhcpPane.h"
#include "vxc/editor/terminalOptionEditing.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/terminalSelection.h"
#include "vxc/editor/textConfigTab.h"
#include "vxc/editor/videoPane.h"
#include "vxc/media/USBwizard.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/busyWork.h"
#include "vxc/page/clickTable.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/page/logWindow.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/remote/vxrc_win.h"
#include "vxc/shell/DHCP_IPDialog.h"
#include "vxc/shell/addFindTerminal.h"
#include "vxc/shell/copyToDialog.h"
#include "vxc/shell/mainInput.h"
#include "vxc/shell/mainPage.h"
#include "vxc/shell/terminalActions.h"
#include "vxc/terminals/logRouting.h"
#include "vxc/terminals/logSession.h"
#include "vxc/terminals/terminalCommands.h"
#include "vxc/terminals/terminals_list.h"
#include "vxc/utilities/utilities.h"
#include "vxc/utilities/utilityPages.h"

namespace {
// Turns the engine's raw element events into calls of the functions that do the work.
// mainEventProc drops input made during long work and then splits events by group; behavior events
// go on to mainOnBehaviorEvent, which lets the utilities and the video tab look first and then
// chooses by command. Button and menu clicks are looked up by element id in compile-time tables:
// first the full id, then the editor's table with the "M2_" of the monitor-2 workplace taken off.
// The handlers share console(), currentTerminal and uiListSettings, and their bool result says
// whether the event counts as handled.
constexpr const char* kSource = "win32";
}  // namespace

// ---------------------------------------------------------------- event routing of the main page

namespace {

using htmlayout::dom::element;

// A null element gives an empty id, so callers need one test for "no element" and "no id".
std::u16string idOf(const element& e) { return e ? e.attribute("id") : std::u16string(); }

// An id of the editor that carries "M2_" while the monitor-2 workplace is shown.
std::u16string editorId(const char16_t* name) {
  // The opposite of editorKey: this adds the prefix, that one takes it off, and both go by the
  // same flag.
  return console().editingMonitor2 ? std::u16string(u"M2_") + name : std::u16string(name);
}

// The numbers are 0 for reboot, 1 for shutdown and 2 for update, as the table rows below pass
// them. With no terminal selected nothing is sent, yet the click still counts as handled.
void withCurrentTerminal(int command) {
  if (currentTerminal) sendTerminalCommand(currentTerminal->ip, command);
}

// Keeps the two radio buttons in step with the check button. set_state takes the bits to set first
// and the bits to clear second, so each branch checks one radio, unchecks the other and then shows
// or hides the panels itself.
void toggleSecondMonitor(const element& button) {
  element box = button.select_parent("div#div_btns");
  // The radios are looked for only inside the button's own box; outside such a box neither they
  // nor the panels change.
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

// The id as the editor's tables name it: without the "M2_" its ids carry while the monitor-2 workplace is shown;
// an empty id (answered by no row) when the clicked id lacks it then.
std::u16string_view editorKey(std::u16string_view id) {
  // With monitor 2 shown, "M2_add_screen" becomes "add_screen", while a bare "add_screen" becomes
  // empty and finds no row. With monitor 1 shown the id passes unchanged, so "M2_add_screen" finds
  // none. The result points into the caller's string, which must outlive it.
  if (!console().editingMonitor2) return id;
  constexpr std::u16string_view monitor2 = u"M2_";
  return id.starts_with(monitor2) ? id.substr(monitor2.size()) : std::u16string_view();
}

// ---- buttons

using buttonRun = void (*)(const element& button);

// Gives a function without parameters the signature a table row needs. F is a template argument,
// so each use is an ordinary function whose address can stand in a constexpr table.
template <void (*F)()>
void plainButton(const element&) {
  F();
}

template <void (*F)(element)>
void byValue(const element& button) {
  F(button);
}

// The save question first: the rebuild of a mode selects another terminal, and so may the find dialog; without
// the question that selection would save or restore the wrong one.
template <consoleModeNumber Mode>
void modeButton(const element&) {
  // A true answer means the user cancelled: the mode then stays as it is and the edits stay open.
  if (!cancelledBySaveQuestion()) showMainMode(Mode);
}
void findTerminalAfterSaveQuestion() {
  if (!cancelledBySaveQuestion()) findTerminalDialog();
}

// A column switch of the terminal list's menu.
template <void (ui_list_settings::*Set)(bool)>
void columnButton(const element& button) {
  (uiListSettings.*Set)(button.get_state(STATE_CHECKED));
  // Nothing is written to storage here; applyListSettings does that when the menu closes and the
  // settings are marked changed.
  buildColumnsMenu();
}

// A shortcut of the editor to a utility page.
template <utilityNumber Utility>
void utilityShortcut(const element&) {
  // Set before the switch, so that the wanted utility is already chosen when the tools page is
  // brought up.
  console().currentUtility = Utility;
  switchToToolsPage();
}

// Looked up with the full id, before editorButtons. plainButton takes only functions of type
// void(), so a call with arguments, such as withCurrentTerminal(0), stands in a lambda without
// captures. The screen_hidden boxes match by prefix, and as a prefix counts from the start of the
// id, the "M2_" form needs its own row.
constexpr auto mainButtons = routeClicks<buttonRun>({
    {u"terminals", modeButton<terminalsMode>},
    {u"tools", modeButton<toolsMode>},
    {u"find_terminal", plainButton<findTerminalAfterSaveQuestion>},
    {u"terminals_dhcp_new", plainButton<addTerminalDhcpOption>},
    {u"terminals_dhcp_edit", plainButton<editTerminalDhcpOption>},
    {u"dhcp_default", plainButton<setDefaultDhcpOptions>},
    {u"terminals_dhcp_remove", plainButton<removeTerminalDhcpOption>},
    {u"add_terminal", plainButton<addTerminal>},
    {u"delete_filter", plainButton<clearTerminalFilter>},
    {u"copyto_terminal", plainButton<copyConfigToTerminals>},
    {u"hide_terminal", plainButton<hideTerminal>},
    {u"remove_terminal", plainButton<removeTerminal>},
    {u"save_config", [](const element&) { saveTerminalConfig(); }},
    {u"restore_config", plainButton<restoreTerminalConfig>},
    {u"terminals_logStart", plainButton<disableLogStartButton>},
    {u"terminals_logSave", plainButton<logging_saveCurrentLog>},
    {u"terminals_logEnd", plainButton<logging_scrollToEnd>},
    {u"terminals_logClear", plainButton<logging_clearCurrentLog>},
    {u"save_textconfig", [](const element&) { saveTextConfig(); }},
    {u"restore_textconfig", plainButton<restoreTextConfig>},
    {u"WOL", plainButton<sendWakeOnLan>},
    {u"terminals_dhcp_unignore", plainButton<markTerminalDhcpListened>},
    {u"terminals_dhcp_save", [](const element&) { saveTerminalDhcpPane(); }},
    {u"terminals_dhcp_restore", [](const element&) { restoreTerminalDhcpPane(); }},
    {u"dhcp_ip", plainButton<setTerminalIp>},
    {u"radio_extend_desktop", plainButton<hideSecondMonitorPanels>},
    {u"radio_second_monitor", plainButton<showSecondMonitorPanels>},
    {u"apply_type", [](const element&) { saveTerminalConfig(); }},
    {u"add_option", plainButton<addTerminalConfigOption>},
    {u"reboot_terminal", [](const element&) { withCurrentTerminal(0); }},
    {u"shutdown_terminal", [](const element&) { withCurrentTerminal(1); }},
    {u"update_terminal", [](const element&) { withCurrentTerminal(2); }},
    {u"test_textconfig", [](const element&) { testTextConfig(true); }},
    {u"BOOT_USB", [](const element&) { USBwizardDialog(false); }},
    {u"BOOT_pi", [](const element&) { USBwizardDialog(true); }},
    // Both workplaces' boxes, whichever is shown.
    {u"screen_hidden", byValue<onScreenHiddenToggled>, nullptr, clickMatch::noCasePrefix},
    {u"M2_screen_hidden", byValue<onScreenHiddenToggled>, nullptr, clickMatch::noCasePrefix},
    {u"dhcp_interfaces", utilityShortcut<interfacesUtility>},
    {u"dhcp_ranges", utilityShortcut<dhcpRangesUtility>},
    {u"boot_default", utilityShortcut<httpBootUtility>},
    {u"showMAC", columnButton<&ui_list_settings::setShowMAC>},
    {u"showHost", columnButton<&ui_list_settings::setShowHost>},
    {u"showIP", columnButton<&ui_list_settings::setShowIP>},
    {u"showNote", columnButton<&ui_list_settings::setShowNote>},
    {u"showLastlogin", columnButton<&ui_list_settings::setShowLastlogin>},
    {u"showOnline", columnButton<&ui_list_settings::setShowOnline>},
    {u"showTime", columnButton<&ui_list_settings::setShowTime>},
    {u"showVersion", columnButton<&ui_list_settings::setShowVersion>},
    {u"serverTime",
     [](const element& button) {
       uiListSettings.serverTime = button.get_state(STATE_CHECKED);
       logging_repaintIfDirty();
     }},
    {u"check_second_monitor", toggleSecondMonitor},
});

// The buttons of the screens editor, by their id without "M2_" (editorKey).
constexpr auto editorButtons = routeClicks<buttonRun>({
    {u"save_screens_config", [](const element&) { saveTerminalConfig(); }},
    {u"restore_screens_config", plainButton<restoreTerminalConfig>},
    {u"create_config", plainButton<createTerminalConfig>},
    {u"add_screen", plainButton<addScreen>},
});
// mainButtons is asked first, so an id in both tables would make the editor's row unreachable
// while monitor 1 is shown. The check stops the build instead.
static_assert(noIdInBoth(mainButtons, editorButtons));

// False means that no row claimed the click, not that an action failed: the handlers return
// nothing, so a found row always gives true.
bool mainOnButtonClick(const element& button) {
  const std::u16string id = idOf(button);
  if (id.empty()) return false;
  const clickRow<buttonRun>* row = mainButtons.find(id);
  // On monitor 2 "M2_create_config" misses the first table and is found here as "create_config".
  if (!row) row = editorButtons.find(editorKey(id));
  if (!row) return false;
  row->run(button);
  return true;
}

// ---- menu items

using menuRun = void (*)(const element& item, const element& owner);

// The menu's counterpart of plainButton, so that a button and a menu item can run the same
// function, as addTerminal does in both tables.
template <void (*F)()>
void plainItem(const element&, const element&) {
  F();
}
// An item that acts on the list or grid whose menu it is.
template <void (*F)(element)>
void ownerItem(const element&, const element& owner) {
  F(owner);
}
// An item that acts on itself (the item names what it adds).
template <void (*F)(element)>
void itemItem(const element& item, const element&) {
  F(item);
}

// The flag of showTemplateFile tells the two template lists apart: false for an item of the source
// list, true for one of the terminal's list. The double click in mainInput.cpp passes the same
// values.
constexpr auto menuItems = routeClicks<menuRun>({
    {u"terminals_options_new", plainItem<addTerminalConfigOption>},
    {u"terminals_options_remove", plainItem<removeTerminalConfigOption>},
    {u"terminals_options_edit", plainItem<editTerminalConfigOption>},
    {u"terminal_new", plainItem<addTerminal>},
    {u"terminal_copyto", plainItem<copyConfigToTerminals>},
    {u"terminal_hide", plainItem<hideTerminal>},
    {u"webinterface", plainItem<openTerminalWebInterface>},
    {u"terminal_reboot", [](const element&, const element&) { withCurrentTerminal(0); }},
    {u"terminal_remove", plainItem<removeTerminal>},
    {u"templates_source_new", plainItem<newTemplateFile>},
    {u"terminals_dhcp_new", plainItem<addTerminalDhcpOption>},
    {u"terminals_dhcp_edit", plainItem<editTerminalDhcpOption>},
    {u"terminals_dhcp_remove", plainItem<removeTerminalDhcpOption>},
    {u"mac_copy", plainItem<copyMacToClipboard>},
    {u"DHCPignores", plainItem<markTerminalDhcpIgnored>},
    {u"DHCPlistens", plainItem<markTerminalDhcpListened>},
    {u"terminal_vxrc", plainItem<vxrc_restartCurrent>},
    {u"terminal_find", plainItem<findTerminalAfterSaveQuestion>},
    {u"templates_source_edit", [](const element&, const element& owner) { showTemplateFile(owner, false); }},
    {u"templates_source_copy", ownerItem<editOrCopyTemplateFile>},
    {u"templates_target_show", [](const element&, const element& owner) { showTemplateFile(owner, true); }},
    {u"templates_source_remove", ownerItem<removeTemplateSource>},
    {u"templates_source_add", ownerItem<addSelectedTemplateSource>},
});

// The items of the screens editor's and the connections' menus, by their id without "M2_" (editorKey).
constexpr auto editorMenuItems = routeClicks<menuRun>({
    {u"connections_source_edit", ownerItem<editConnectionFile>},
    {u"connections_source_copy", ownerItem<copyConnectionFile>},
    {u"connectionVsCorrection_edit", ownerItem<editConnectionCorrection>},
    {u"templates_target_delete", ownerItem<removeTemplateFromTerminal>},
    {u"connectionVsCorrection_delete", ownerItem<removeConnectionFromScreen>},
    {u"connections_source_remove", ownerItem<removeConnectionSource>},
    {u"screen_remove", ownerItem<removeScreen>},
    {u"connectionVsCorrection_new", ownerItem<addManualConnection>},
    {u"menuTmplt", itemItem<addTemplateFromMenu>},
    {u"menuConn", itemItem<addConnectionFromMenu>},
    {u"menuScreen", itemItem<addConnectionToScreenFromMenu>},
    {u"screen_new", plainItem<addScreen>},
    {u"connections_source_new", plainItem<newConnectionFile>},
});
// The same rule as for the buttons: menuItems is asked first and would hide an editor item of the
// same id.
static_assert(noIdInBoth(menuItems, editorMenuItems));

// The item chooses the row; the owner is only handed on, for the handlers that act on the element
// whose menu was opened.
bool mainOnMenuItemClick(const element& item, const element& owner) {
  const std::u16string id = idOf(item);
  if (id.empty()) return false;
  const clickRow<menuRun>* row = menuItems.find(id);
  if (!row) row = editorMenuItems.find(editorKey(id));
  if (!row) return false;
  row->run(item, owner);
  return true;
}

// These ids carry no "M2_" on either workplace, so they are compared as they stand. Enter in
// mainOnKey opens the same two editors.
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

// Runs when the list's menu closes: takes the sort choice from the caption, then checks, stores
// and shows the settings if something changed.
void applyListSettings(const element& menu) {
  ui_list_settings& s = uiListSettings;
  element caption = menu.find_first("select#sort_terminals caption");
  if (caption) {
    const std::string text = caption.utf8_text();
    // A caption that matches no name below means column 5. "Host" matches "host" and gives 3. Case
    // is ignored for Latin letters only, so the Cyrillic name must match exactly, and a renamed
    // option in the page must be renamed here too.
    std::uint32_t column = 5;
    const std::pair<const char16_t*, std::uint32_t> names[] = {
        {u"MAC", 1}, {u"IP", 2}, {u"host", 3}, {u"comment", 4}, {u"Последний логин", 6}};
    for (const auto& [name, value] : names)
      if (textEqualsNoCase(text.c_str(), name)) {
        column = value;
        break;
      }
    // The setter is called only for a different column, so that closing the menu without a new
    // choice does not by itself cause a save and a rebuild.
    if (column != s.sortColumn) s.setSortColumn(column);
  }
  // Leaves the list and its selection untouched when there is nothing to apply.
  if (!s.changed) return;
  // Comes before both the save and the rebuild, so that the stored and the shown settings are the
  // same checked values.
  s.validate();
  // Cleared just before the save, so that a failure remembered afterwards belongs to this save.
  vxfs::forgetWriteFailure();
  // The list shows the choice all the same; it stays marked changed, so that the menu's next closing stores it.
  if (!s.save()) showSaveErrorBox(vxfs::consolePath(reg::hivePath(reg::hkcu)), u"Вид списка терминалов не сохранен.");
  // The order matters: first which terminals are visible, then the list built from them, and last
  // the current terminal looked up in the new list.
  uiTerminals::rebuildVisible(s);
  terminals_list::rebuild();
  terminals_list::findItem(currentTerminal);
}

// The engine names a menu button's popup as the source of its popup events; the button names the menu.
std::u16string popupId(const element& source) {
  // An id of the source itself wins. Only a source without one takes its parent's id, and only if
  // that parent is a menu button: a nameless popup under button#options_version is answered as
  // "options_version".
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
    // Closing the list counts as an edit; the old and the new boot type are not compared.
    console().dhcpPaneModified = true;
    showUnsavedChanges(true, "terminals_dhcp_save", "terminals_dhcp_restore");
    return true;
  }
  if (id == u"menu_terminals") {
    // The source may be the menu button or its popup. The settings are read from inside the
    // button, so for a popup its parent is passed.
    applyListSettings(source.test("button") ? source : source.parent());
    return true;
  }
  // False here means that the select had no current option.
  if (id == u"filter_terminals") return setFilterFromSelect(source);
  return false;
}

bool mainOnBehaviorEvent(BEHAVIOR_EVENT_PARAMS& p) {
  consoleState& s = console();
  // The result is not used: the utilities see each behavior event in tools mode, and the routing
  // below still goes on with it.
  if (s.consoleMode == toolsMode) onUtilityEvent(p);
  // An event the video pane takes ends here and reaches none of the cases below.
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
      // The mode is tested along with the id, so a selection event of the terminal list outside
      // terminals mode selects nothing.
      if (s.consoleMode == terminalsMode && id == u"terminals_widget") {
        // The two flags come from the reason of the event: a key gives false and true, a
        // synthesized selection true and false, a mouse click true and true.
        onTerminalSelected(element(p.heTarget), p.reason != BY_KEY_CLICK, p.reason != SYNTHESIZED);
        return true;
      }
      if (s.consoleMode == toolsMode && id == u"utility_widget") {
        HELEMENT option = p.heTarget;
        // Adds a reference for the handler to give back. Without it the handler's release would
        // take away a reference it does not own. A null option has none to add.
        if (option) HTMLayout_UseElement(option);  // the handler releases it
        onUtilitySelected(option);
      }
      return false;
    }
    case POPUP_READY:
      // Closing this menu can rebuild the list and look up the current terminal again, so unsaved
      // edits are asked about before it is used. The answer is not used: the routing does not hold
      // the menu back.
      if (popupId(source) == u"menu_terminals") cancelledBySaveQuestion();
      return false;
    case POPUP_DISMISSED: return mainOnPopupDismissed(source);
    // The chosen item is the event's target and the menu's owner its source, so the two are passed
    // in the opposite order to the struct's usual reading.
    case MENU_ITEM_CLICK: return mainOnMenuItemClick(element(p.heTarget), source);
    // Taken as handled without any action; a link that should do something needs its own route.
    case HYPERLINK_CLICK: return true;
    case TABLE_ROW_DBL_CLICK: return mainOnRowDblClick(source);
    case ELEMENT_EXPANDED:
      // Other elements expand too; only one with a "panel" attribute is a configuration tab. The
      // event is passed on in both cases.
      if (source && source.get_attribute("panel")) onConfigTabChanged(source);
      return false;
    default: return false;
  }
}

}  // namespace

// Null counts as an empty id, so two nulls are equal. The comparison is exact, including case.
int idEquals(const char16_t* clicked, const char16_t* name) {
  return std::u16string_view(clicked ? clicked : u"").compare(std::u16string_view(name ? name : u""));
}

// The drop code in mainInput.cpp writes this value as id and class on a connection placed on a
// screen, and later recognizes the placed item by the same id.
std::u16string connectionVsCorrectionId() { return editorId(u"connectionVsCorrection"); }

// Null on either side gives false, even when both are null. The UTF-8 text is decoded first, so
// that the loop compares UTF-16 units on both sides.
bool textEqualsNoCase(const char* utf8, const char16_t* text) {
  if (!utf8 || !text) return false;
  const std::u16string decoded = vxutf::fromUtf8(utf8);
  // Only a to z are folded: 'h' (104) becomes 'H' (72). Other letters, Cyrillic among them, keep
  // their case.
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  std::size_t i = 0;
  for (; i < decoded.size() && text[i]; ++i)
    if (fold(decoded[i]) != fold(text[i])) return false;
  // Both texts must end together. For "comments" against "comment" the loop stops at 7 with one
  // character left over, so the answer is false.
  return i == decoded.size() && !text[i];
}

bool setFilterFromSelect(HELEMENT select) {
  element current = select ? element(select).find_first("option:current") : element();
  if (!current) {
    // Without a current option the filter stays as it was.
    vxcLogError(kSource, 1060);
    return false;
  }
  const std::uint32_t mode = std::uint32_t(wideToInt(current.attribute("value").c_str()));
  if (mode != uiListSettings.filterColumn) uiListSettings.setFilterColumn(mode);
  // True also when the chosen filter is the one already set: the event was understood, there was
  // just nothing to change.
  return true;
}

bool mainEventProc(void*, HELEMENT, unsigned group, void* prms) {
  // The tag and the element handle are unused, as the handlers take their elements from the
  // parameter block; without that block there is nothing to route.
  if (!prms) return false;
  // Keys and clicks the user made while long work held the window (the boot CD image's tool) that reach it only
  // after are the work's: they must not act on what the page shows after it.
  if ((group == HANDLE_KEY || group == HANDLE_BEHAVIOR_EVENT || group == HANDLE_MOUSE) && vxwin::inputMadeAt() &&
      busyWork::inputNow())
    return true;
  // The group decides what type prms points to, so each cast must stay with its own constant.
  // Scroll events are not in the test above and reach the log view even when they come from the
  // time of long work.
  switch (group) {
    case HANDLE_MOUSE: return mainOnMouse(*static_cast<MOUSE_PARAMS*>(prms));
    case HANDLE_KEY: return mainOnKey(*static_cast<KEY_PARAMS*>(prms));
    case HANDLE_SCROLL: return logview_onCommand(static_cast<SCROLL_PARAMS*>(prms));
    case HANDLE_BEHAVIOR_EVENT: return mainOnBehaviorEvent(*static_cast<BEHAVIOR_EVENT_PARAMS*>(prms));
    default: return false;
  }
}
