/*
 * Keeps a flag in the console state for each editor pane's unsaved edits, shows it on that pane's
 * save and restore buttons, and asks before those edits are dropped. A save puts the edits into
 * the current terminal's configuration, writes the file, and only then takes the result as the new
 * baseline; a restore goes back from that baseline. The video pane has no flag here, so the
 * question also asks the pane itself. Selecting a terminal settles the question while the old
 * terminal is still current, then switches, clears the marks, loads, takes the baseline and draws
 * the panes, in that order.
 */
#include "vxc/editor/ui_save.h"

#include <cerrno>
#include <string>

#include "common/consoleMessages.h"
#include "common/terminalID.h"
#include "common/ui_list_settings.h"
#include "common/vxcLog.h"
#include "platform/win/msgbox.h"
#include "platform/win/utf.h"
#include "vxc/page/consoleState.h"
#include "vxc/model/loadEverything.h"
#include "vxc/editor/logPane.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/ui_config.h"
#include "vxc/editor/ui_files.h"
#include "vxc/editor/ui_templates.h"
#include "vxc/editor/videoPane.h"
#include "vxc/shell/pendingShell.h"
#include "vxc/model/terminal.h"
#include "vxc/terminals/terminals_list.h"
#include "vxc/page/ui.h"

using htmlayout::dom::element;

GUIConfigFile baselineConfig;
bool saveQuestionOpen = false;
bool pseudoTerminalSelected = false;

namespace {

constexpr const char* kSource = "ui";
constexpr int kTextTab = 4;  // shownEditorTab of panel-text

element mainRoot() { return element::root_element(vxapp::mainWindow()); }

// Ties one flag of the console state to the ids of its two buttons, so that setMark can change all
// three together. The pointer to member lets one function serve every pane; a new pane needs only
// another constant of this type.
struct markPair {
  bool consoleState::*mark;
  const char* saveId;
  const char* restoreId;
};
constexpr markPair kConfigMark{&consoleState::configModified, "save_config", "restore_config"};
constexpr markPair kTextMark{&consoleState::textConfigModified, "save_textconfig", "restore_textconfig"};
constexpr markPair kScreensMark{&consoleState::screensModified, "save_screens_config", "restore_screens_config"};
constexpr markPair kM2ScreensMark{&consoleState::m2ScreensModified, "M2_save_screens_config",
                                  "M2_restore_screens_config"};
constexpr markPair kDhcpMark{&consoleState::dhcpPaneModified, "terminals_dhcp_save", "terminals_dhcp_restore"};

// The flag is written before the buttons are looked up, so it is right even when the page has no
// such buttons at the moment.
void setMark(const markPair& m, bool on) {
  console().*m.mark = on;
  showUnsavedChanges(on, m.saveId, m.restoreId);
}

// The DHCP mark and hostNameModified are left alone: they belong to the DHCP pane, which is saved
// and restored by its own functions.
void clearConfigMarks() {
  setMark(kConfigMark, false);
  setMark(kTextMark, false);
  setMark(kScreensMark, false);
  setMark(kM2ScreensMark, false);
}

// Covers the flagged panes only. Video edits are found by comparing the page with the
// configuration, so callers that guard edits test isVideoPaneModified as well.
bool anyMark() {
  const consoleState& s = console();
  return s.configModified || s.screensModified || s.m2ScreensModified || s.textConfigModified || s.dhcpPaneModified ||
         s.hostNameModified;
}

std::string macSelectorText(const terminal* t) {
  // Six two-digit groups and five colons make 17 characters; the 18th is the terminating null.
  char16_t text[18];
  return vxutf::toUtf8(t->mac.toColonText(text));
}

// The first argument of set_state holds the bits to set and the second the bits to clear, so
// enabling is done by clearing STATE_DISABLED. An element missing from the page is skipped.
void setEnabled(const element& root, const char* selector, bool enable) {
  element e = root.find_first("%s", selector);
  if (e) e.set_state(enable ? 0 : STATE_DISABLED, enable ? STATE_DISABLED : 0, true);
}

// The monitor-2 mode of the radio pair goes into the configuration and the file is written. Without the
// radio the configuration keeps its own mode: the edits of the other panes are still written.
bool applySecondMonitorMode() {
  element extend = mainRoot().find_first("button#radio_extend_desktop");
  GUIConfigFile copy(currentTerminal->getConfig());
  if (extend) copy.setSecondMonitorMode(extend.get_state(STATE_CHECKED) ? 1 : 2);
  else vxcLogError(kSource, 1560);
  // The changed copy must be in place before the write, because saveTerminalConfigFile takes what
  // it writes from the current terminal. The panes below are built again even after a failed
  // write, since the folder has then been read again and the configuration may differ.
  currentTerminal->setConfig(copy);
  const bool written = saveTerminalConfigFile();
  buildScreensArea(false);
  buildScreensArea(true);
  showVideoPane();
  // Typed text that is not saved yet stays in the view with its mark: only its own save writes it.
  if (!console().textConfigModified) loadTextConfigEditor();
  // The monitor-2 edits are saved only when the file was written: a refused or failed write keeps the mark.
  if (written) setMark(kM2ScreensMark, false);
  return written;
}

}  // namespace

// Does nothing unless both buttons are in the page, so the pair never shows half a change. With
// unsaved edits both are enabled and the save button glows; without them both are disabled.
void showUnsavedChanges(bool on, const char* saveId, const char* restoreId) {
  element root = mainRoot();
  element save = root.find_first("button#%s", saveId);
  element restore = root.find_first("button#%s", restoreId);
  if (!save || !restore) return;
  if (on) {
    save.set_state(0, STATE_DISABLED, true);
    save.set_style_attribute("outline-style", u"glow");
    save.set_style_attribute("outline-color", u"white");
    save.set_style_attribute("outline-width", u"1px");
    save.set_style_attribute("outline-offset", u"3px");
    restore.set_state(0, STATE_DISABLED, true);
  } else {
    save.set_state(STATE_DISABLED, 0, true);
    // Without a style no outline is drawn, so its colour, width and offset can stay as they are.
    save.set_style_attribute("outline-style", u"none");
    restore.set_state(STATE_DISABLED, 0, true);
  }
}

void setConfigModified(bool on) { setMark(kConfigMark, on); }
void setTextConfigModified(bool on) { setMark(kTextMark, on); }
void setScreensConfigModified(bool on) { setMark(kScreensMark, on); }
void setM2ScreensConfigModified(bool on) { setMark(kM2ScreensMark, on); }
void setTerminalsDhcpModified(bool on) { setMark(kDhcpMark, on); }

// The host name counts as settled only when the row is really drawn again; with the host hidden in
// the list, neither the row nor the flag changes.
void refreshRowIfHostShown() {
  if (!uiListSettings.showHost || !currentTerminal) return;
  terminals_list::updateTerminal(currentTerminal);
  console().hostNameModified = false;
}

// Everything after the write depends on its success: a refused write returns before the baseline,
// the version and the remaining marks are touched, so a later restore still goes back to the last
// saved state.
bool saveTerminalConfig() {
  if (!currentTerminal) return false;
  const bool written = applySecondMonitorMode();
  if (!written) return false;
  // Taken after the write, so that the baseline stands for what is in the file and not for edits
  // that failed to reach it.
  baselineConfig.assign(currentTerminal->getConfig());
  if (currentTerminal->getSpec()) currentTerminal->setVersion(currentTerminal->getSpec());
  else currentTerminal->clearVersion();
  // The text view's mark stands for its own write (saveTextConfig), which this save does not do.
  setMark(kConfigMark, false);
  if (!console().textConfigModified) setMark(kTextMark, false);
  setMark(kScreensMark, false);
  setMark(kM2ScreensMark, false);
  updateWorkplaceTabs();
  refreshTerminalRow(currentTerminal);
  return true;
}

void saveShownPane() {
  // The text tab returns here even when its text is unchanged: marks of other panes then wait for
  // their own save.
  if (console().shownEditorTab == kTextTab) {
    if (console().textConfigModified) saveTextConfig();
    return;
  }
  saveTerminalConfig();
}

// Puts the baseline back into memory and, where the terminal has a configuration, into the file
// too. The marks are cleared before the panes are built again from the result.
void restoreTerminalConfig() {
  if (!currentTerminal) return;
  currentTerminal->setConfig(baselineConfig);
  // Read the call by its result and not by its name: true means that the file may be overwritten.
  // Only state 1, in which all configuration panes are filled, leads to a write.
  if (currentTerminal->configState() == 1 && isConfigChangedOutside()) {
    if (!currentTerminal->saveConfig()) {
      showSaveErrorBox(u"config.vxc");
      // After a failed write the folder is read again, and the panes below are built from what
      // that gives instead of from the baseline.
      loadTerminalDir(currentTerminal);
    }
  }
  if (!currentTerminal->getSpec()) currentTerminal->clearVersion();
  clearConfigMarks();
  buildTerminalOptionsList();
  buildTerminalTemplateList();
  buildScreensArea(false);
  updateWorkplaceTabs();
  buildScreensArea(true);
  loadTextConfigEditor();
}

// True means that nothing is left unsaved and the caller may go on. Cancel changes nothing, so the
// marks are still there at the last line and the result is false.
bool askSaveTerminalChanges() {
  if (!currentTerminal) return true;
  // Stays set while the box is open, so that onTerminalSelected ignores selections and
  // currentTerminal cannot change under the question. Every way out below has to clear it, or no
  // terminal could be selected again.
  saveQuestionOpen = true;
  const consoleState& s = console();
  if (anyMark() || isVideoPaneModified()) {
    std::u16string name;
    terminalID::displayName(currentTerminal->mac, name);
    const int answer = vxwin::messageBox(vxapp::mainWindow(),
                                         u"Конфигурационный файл терминала " + name +
                                             u" изменен. Сохранить (YES) или отменить (NO) сделанные изменения?",
                                         u"Внимание", vxwin::MB_YESNOCANCEL);
    if (answer == vxwin::IDYES) {
      // The saves run one after another, and a failed one ends the sequence, so the edits behind
      // it stay marked and are not half handled.
      if ((s.dhcpPaneModified || s.hostNameModified) && !saveTerminalDhcpPane()) {
        saveQuestionOpen = false;
        return false;
      }
      if (s.textConfigModified && !saveTextConfig()) {
        saveQuestionOpen = false;
        return false;
      }
      // The result need not be tested here: a refused write leaves its marks. With only
      // screensModified set and the write refused, anyMark is still true at the end and the
      // function returns false.
      if (s.configModified || s.screensModified || s.m2ScreensModified) saveTerminalConfig();
      if (isVideoPaneModified() && !saveVideoSettings()) {
        saveQuestionOpen = false;
        return false;
      }
    } else if (answer == vxwin::IDNO) {
      if (isVideoPaneModified()) {
        showVideoPane();
      } else {
        restoreTerminalConfig();
        restoreTerminalDhcpPane();
      }
    }
  }
  saveQuestionOpen = false;
  return !(anyMark() || isVideoPaneModified());
}

// True means that the caller must stop. Without unsaved edits no box is shown and the answer is
// false at once.
bool cancelledBySaveQuestion() {
  if (!currentTerminal || !(anyMark() || isVideoPaneModified())) return false;
  return !askSaveTerminalChanges();
}

void switchToToolsPage() {
  // Asked before the mode changes, so that a Cancel leaves both the mode and the page as they
  // were.
  if (cancelledBySaveQuestion()) return;
  console().consoleMode = 1;
  buildMainPage();
}

// Asks no question: showVideoPane draws over video edits that are not saved yet, so a caller that
// wants to keep them has to settle them first.
void refreshConfigPanes() {
  if (!currentTerminal) return;
  buildTerminalOptionsList();
  buildScreensArea(false);
  buildScreensArea(true);
  showVideoPane();
  buildTerminalTemplateList();
  loadTextConfigEditor();
  syncVersionSelect();
  refreshCurrentTerminalRow();
}

void showTerminalConfigPanes() {
  if (!currentTerminal) return;
  const int state = currentTerminal->configState();
  const bool videoAllowed = currentTerminal->platform != 3 && currentTerminal->platform != 4;
  showConfigPanels(state, videoAllowed);
  // State 1 fills all panes, state 0 shows the panel of a terminal without configuration, and
  // state 2 fills only the text view. Any other state fills nothing beyond what showConfigPanels
  // did.
  switch (state) {
    case 1:
      showVideoPane();
      updateWorkplaceTabs();
      buildTerminalOptionsList();
      buildTerminalTemplateList();
      buildScreensArea(false);
      buildScreensArea(true);
      loadTextConfigEditor();
      break;
    case 0: showNoConfigMac(); break;
    case 2: loadTextConfigEditor(); break;
    default: break;
  }
  syncVersionSelect();
}

void setLinksEnabled(element e, bool enable) {
  // A row that find_first did not find arrives here as an empty element, which is allowed.
  if (!e) return;
  find_all_to_vector links;
  e.find_all(&links, "a");
  for (element& a : links.elements) a.set_state(enable ? 0 : STATE_DISABLED, enable ? STATE_DISABLED : 0, true);
}

void onTerminalSelected(element item, bool reload) {
  // The list can still report selections while the question box is open; following one would
  // switch the terminal whose edits are being asked about.
  if (saveQuestionOpen) return;
  const std::u16string id = item ? item.attribute("tlgID") : std::u16string();
  if (id.empty()) {
    vxcLogError(kSource, 1700);
    return;
  }
  element root = mainRoot();
  element tabs = root.find_first("div#main_tabs");
  element widget = root.find_first("widget#terminals_widget");
  // This attribute holds the id of the terminal that the panes show. It is written as the very
  // last step, so a selection of the terminal already shown, such as one returning to it after a
  // Cancel, ends at the comparison below.
  const char16_t* shown = tabs ? tabs.get_attribute("tlgID") : nullptr;
  if (!shown) {
    vxcLogError(kSource, 1706);
    return;
  }
  if (id == shown) return;
  if (currentTerminal && widget)
    setLinksEnabled(widget.find_first("option[tlgID='%s']", macSelectorText(currentTerminal).c_str()), false);
  setLinksEnabled(item, true);
  if (currentTerminal && (anyMark() || isVideoPaneModified()) && !askSaveTerminalChanges()) {
    // Back to the terminal whose edits stay; when it has no item (filtered out), the list stays as it is
    // rather than selecting the first item, whose selection would ask again after every Cancel.
    element own;
    if (terminals_list::findItemByTerminal(own, currentTerminal)) terminals_list::selectItem(own);
    return;
  }
  // The mere presence of the attribute makes the row a pseudo terminal; its value is not looked
  // at.
  pseudoTerminalSelected = item.get_attribute("tmplt") != nullptr;
  terminal* t = findTerminalByMACText(id.c_str());
  if (!t) {
    vxcLogError(kSource, 1724);
    return;
  }
  currentTerminal = t;
  // Marks describe the terminal just left. Carried over, they would make the next question ask
  // about edits that nobody made to this one.
  setConfigModified(false);
  setTextConfigModified(false);
  setTerminalsDhcpModified(false);
  console().hostNameModified = false;
  setScreensConfigModified(false);
  setM2ScreensConfigModified(false);
  if (reload) loadTerminal(t);
  // Has to follow the load, or a restore would bring back the configuration from before it.
  baselineConfig.assign(t->getConfig());
  showTerminalConfigPanes();
  // An ip of 0 counts as no address, and without one there is no page to open.
  setEnabled(root, "li#webinterface", t->ip != 0);
  // Menu items and the version list that need a real terminal; they are enabled or disabled
  // together below.
  const char* realOnly[] = {"li#terminal_remove", "li#terminal_hide", "li#terminal_reboot", "select#options_version",
                            "li#mac_copy"};
  element dhcpTab = root.find_first("div[panel=panel-dhcp]");
  element logsTab = root.find_first("div[panel=panel-logs]");
  element ignores = root.find_first("li#DHCPignores");
  element listens = root.find_first("li#DHCPlistens");
  if (!pseudoTerminalSelected) {
    if (dhcpTab) dhcpTab.set_style_attribute("display", u"block");
    if (logsTab) logsTab.set_style_attribute("display", u"block");
    for (const char* sel : realOnly) setEnabled(root, sel, true);
    refreshTerminalDhcpPane();
    refreshLogPane();
    // One answer drives two opposite items, so exactly one of them carries the check mark.
    const bool ignored = isDhcpIgnored(t->mac);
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
    for (const char* sel : realOnly) setEnabled(root, sel, false);
    // The DHCP and log tabs have just been hidden, so a user on tab 5 or 6 is moved to the
    // templates tab. The event is posted to the tab strip and not sent, so it is handled later,
    // after this function has gone on.
    if (console().shownEditorTab == 5 || console().shownEditorTab == 6) {
      element templatesTab = root.find_first("div[panel=panel-templates]");
      if (templatesTab) {
        element strip = templatesTab.parent();
        if (strip) strip.post_event(ACTIVATE_CHILD, 0, templatesTab);
      }
    }
    for (element* e : {&ignores, &listens})
      if (*e) e->set_state(STATE_DISABLED, STATE_CHECKED, true);
  }
  if (tabs) tabs.set_attribute("tlgID", id.c_str());
}
