// Saving and restoring the current terminal's configuration, the save question that guards everything that
// would drop unsaved edits, and the refresh of the configuration panes.
#include "vxc/editor/terminalSave.h"

#include <string>

#include "common/consoleMessages.h"
#include "common/terminalID.h"
#include "common/ui_list_settings.h"
#include "common/vxcLog.h"
#include "platform/win/msgbox.h"
#include "platform/win/utf.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/terminalDhcpPane.h"
#include "vxc/editor/ui_config.h"
#include "vxc/editor/ui_files.h"
#include "vxc/editor/ui_templates.h"
#include "vxc/editor/videoPane.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/terminals/terminals_list.h"
#include "vxc/page/mainPageRebuild.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/saveFailureBox.h"

using htmlayout::dom::element;

GUIConfigFile baselineConfig;
bool saveQuestionOpen = false;

namespace {

constexpr const char* kSource = "ui";
constexpr int kTextTab = 4;  // shownEditorTab of panel-text

bool applySecondMonitorMode() {
  element extend = mainRoot().find_first("button#radio_extend_desktop");
  GUIConfigFile copy(currentTerminal->getConfig());
  if (extend) copy.setSecondMonitorMode(extend.get_state(STATE_CHECKED) ? 1 : 2);
  else vxcLogError(kSource, 1560);
  currentTerminal->setConfig(copy);
  const bool written = saveTerminalConfigFile();
  buildScreensArea(false);
  buildScreensArea(true);
  showVideoPane();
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
  if (console().shownEditorTab == kTextTab) {
    if (console().textConfigModified) saveTextConfig();
    return;
  }
  saveTerminalConfig();
}

void restoreTerminalConfig() {
  if (!currentTerminal) return;
  currentTerminal->setConfig(baselineConfig);
  if (currentTerminal->configState() == 1 && isConfigChangedOutside()) {
    if (!currentTerminal->saveConfig()) {
      showSaveErrorBox(u"config.vxc");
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
  console().consoleMode = 1;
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
    case 2: loadTextConfigEditor(); break;
    default: break;
  }
  syncVersionSelect();
}
