// Saving and restoring the current terminal's configuration, the save question that guards everything that
// would drop unsaved edits, and the refresh of the configuration panes.
#include "vxc/editor/terminalSave.h"

#include "common/consoleMessages.h"
#include "common/listViewSettings.h"
#include "common/terminalID.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/utf.h"
#include "platform/win/writeFailure.h"
#include "vxc/editor/configWrite.h"
#include "vxc/editor/editorTabs.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/templateConnectionFiles.h"
#include "vxc/editor/templatesTab.h"
#include "vxc/editor/terminalDhcpPane.h"
#include "vxc/editor/textConfigTab.h"
#include "vxc/editor/videoPane.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/page/mainPageRebuild.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/terminals/terminals_list.h"

#include <string>

using htmlayout::dom::element;

GUIConfigFile baselineConfig;
bool saveQuestionOpen = false;

namespace {

constexpr const char* kSource = "ui";

bool isPi(const terminal* t) { return t->platform == 3 || t->platform == 4; }

bool isShown(const element& e) {
  std::u16string display;
  return !(e.get_style_attribute("display", display) && display == u"none");
}

// The monitor-2 mode the page asks for, read from the control the current terminal's kind shows: the
// "joined" radio of an x86 terminal, the separate-session box of a Pi. The other kind's control stays in the
// page with whatever state it was last given, so it says nothing about this terminal. With the monitor-2 tab
// hidden neither is on screen and the configuration keeps its own mode (kKeepMode).
constexpr auto kKeepMode = static_cast<secondMonitorModeNumber>(-1);

secondMonitorModeNumber secondMonitorModeOnPage() {
  element root = mainRoot();
  element tab2 = tabOfPanel("panel-workplace2");
  if (tab2 && !isShown(tab2)) return kKeepMode;
  if (isPi(currentTerminal)) {
    element separate = root.find_first("button#check_second_monitor");
    if (separate) return separate.get_state(STATE_CHECKED) ? secondMonitorSeparateSession : secondMonitorExtendsDesktop;
  } else {
    element extend = root.find_first("button#radio_extend_desktop");
    if (extend) return extend.get_state(STATE_CHECKED) ? secondMonitorExtendsDesktop : secondMonitorSeparateSession;
  }
  vxcLogError(kSource, 1560);
  return kKeepMode;
}

bool applySecondMonitorMode() {
  // An edited video pane is not the configuration's: the save leaves it on screen, marked, for its own save.
  const bool videoEdited = isVideoPaneModified();
  GUIConfigFile copy(currentTerminal->getConfig());
  if (const secondMonitorModeNumber mode = secondMonitorModeOnPage(); mode != kKeepMode)
    copy.setSecondMonitorMode(mode);
  currentTerminal->setConfig(copy);
  const bool written = saveTerminalConfigFile();
  buildScreensArea(false);
  buildScreensArea(true);
  if (!videoEdited) showVideoPane();
  // Typed text that is not saved yet stays in the view with its mark: only its own save writes it.
  if (!console().textConfigModified) loadTextConfigEditor();
  // The monitor-2 edits are saved only when the file was written: a refused or failed write keeps the mark.
  if (written) setM2ScreensConfigModified(false);
  return written;
}

}  // namespace

void refreshRowIfHostShown() {
  if (!uiListSettings.showHost || !currentTerminal) return;
  terminals_list::updateTerminal(currentTerminal);
  console().hostNameModified = false;
}

bool saveTerminalConfig() {
  if (!currentTerminal) return false;
  const bool written = applySecondMonitorMode();
  if (!written) return false;
  baselineConfig.assign(currentTerminal->getConfig());
  if (currentTerminal->getSpec()) currentTerminal->setVersion(currentTerminal->getSpec());
  else currentTerminal->clearVersion();
  // The text view's mark stands for its own write (saveTextConfig), which this save does not do.
  setConfigModified(false);
  if (!console().textConfigModified) setTextConfigModified(false);
  setScreensConfigModified(false);
  setM2ScreensConfigModified(false);
  updateWorkplaceTabs();
  refreshTerminalRow(currentTerminal);
  return true;
}

void saveShownPane() {
  const consoleState& s = console();
  switch (s.shownEditorTab) {
    case templatesTab:
    case screensTab:
    case m2ScreensTab: saveTerminalConfig(); return;
    // The configuration's save would draw the pane again from the file and write nothing of it.
    case videoTab:
      if (isVideoPaneModified()) saveVideoSettings();
      return;
    case textTab:
      if (s.textConfigModified) saveTextConfig();
      return;
    case dhcpTab:
      if (s.dhcpPaneModified || s.hostNameModified) saveTerminalDhcpPane();
      return;
    // The logs and the pane of a terminal without configuration show nothing to save; the configuration's
    // save would make "config.vxc" behind the pane that offers to make it.
    default: return;
  }
}

void restoreTerminalConfig() {
  if (!currentTerminal) return;
  currentTerminal->setConfig(baselineConfig);
  if (currentTerminal->configState() == 1 && isConfigChangedOutside()) {
    std::u16string path;
    currentTerminal->filePath(path, "config.vxc");
    vxfs::forgetWriteFailure();
    // A restore that writes nothing shows the file, as one whose write failed: what the file holds is what the
    // terminal gets.
    if (!currentTerminal->saveConfig()) {
      showSaveErrorBox(path, u"На экране то, что записано в файле.");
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

bool askSaveTerminalChanges() {
  if (!currentTerminal) return true;
  saveQuestionOpen = true;
  const consoleState& s = console();
  if (anyEditMark() || isVideoPaneModified()) {
    std::u16string name;
    terminalID::displayName(currentTerminal->mac, name);
    const int answer = vxwin::messageBox(vxapp::mainWindow(),
                                         u"Конфигурационный файл терминала " + name +
                                             u" изменен. Сохранить (YES) или отменить (NO) сделанные изменения?",
                                         u"Внимание", vxwin::MB_YESNOCANCEL);
    if (answer == vxwin::IDYES) {
      if ((s.dhcpPaneModified || s.hostNameModified) && !saveTerminalDhcpPane()) {
        saveQuestionOpen = false;
        return false;
      }
      if (s.textConfigModified && !saveTextConfig()) {
        saveQuestionOpen = false;
        return false;
      }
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
  return !(anyEditMark() || isVideoPaneModified());
}

bool cancelledBySaveQuestion() {
  if (!currentTerminal || !(anyEditMark() || isVideoPaneModified())) return false;
  return !askSaveTerminalChanges();
}

void switchToToolsPage() {
  if (cancelledBySaveQuestion()) return;
  console().consoleMode = toolsMode;
  rebuildMainPage();
}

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
    case 2:
    case 3: loadTextConfigEditor(); break;
    default: break;
  }
  syncVersionSelect();
}
