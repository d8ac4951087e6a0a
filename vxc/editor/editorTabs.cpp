/*
 * Fits the editor's tab strip and monitor-2 controls to the current terminal and reacts when
 * another tab comes up. Elements are looked up again on each call, and the tab last shown is kept
 * in console().shownEditorTab, which the functions here read to decide whether the selection must
 * move. showConfigPanels picks tabs by configuration state, while updateWorkplaceTabs settles the
 * second workplace tab by monitor mode, so it runs after the former when a configuration is
 * created.
 */
#include "vxc/editor/editorTabs.h"

#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/writeFailure.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/videoPane.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/saveFailureBox.h"

#include <iterator>
#include <string>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "ui";

// Six two-digit bytes and five colons make 17 characters, and the eighteenth place is for the
// terminator. A null terminal gives an empty text.
std::u16string macColonText(const terminal* t) {
  char16_t text[18];
  return t ? std::u16string(t->mac.toColonText(text)) : std::u16string();
}

// An element without a display style of its own counts as visible.
bool isHidden(const element& e) {
  std::u16string display;
  return e.get_style_attribute("display", display) && display == u"none";
}

// The request is posted to the parent strip, not carried out here, so code after this call can't
// rely on the new tab being active yet. An empty tab is ignored.
void activateTab(const element& tab) {
  element strip = tab ? tab.parent() : element();
  if (strip) strip.post_event(ACTIVATE_CHILD, 0, tab);
}

}  // namespace

// The terminal is dereferenced unchecked, so callers test for null first. updateWorkplaceTabs also
// uses a negative answer to choose the single check box over the two radio buttons.
bool videoAllowedFor(const terminal* t) { return t->platform != 3 && t->platform != 4; }

void updateWorkplaceTabs() {
  if (!currentTerminal) return;
  element root = mainRoot();
  element tab1 = tabOfPanel("panel-workplace1");
  element tab2 = tabOfPanel("panel-workplace2");
  element notice = root.find_first("div#div_M2_noscreens");
  if (!tab1 || !tab2 || !notice) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  const secondMonitorModeNumber mode = currentTerminal->getConfig().secondMonitorMode();
  const bool pi = !videoAllowedFor(currentTerminal);
  // A platform without video keeps its second tab even when no second monitor is configured, so
  // only the other platforms take this branch.
  if (mode == noSecondMonitor && !pi) {
    setDisplay(tab2, false);
    // The selection must not stay on a tab that was just hidden. The new number is stored at once
    // because the activation is only posted.
    if (console().shownEditorTab == m2ScreensTab) {
      activateTab(tab1);
      console().shownEditorTab = screensTab;
    }
    tab1.set_text(u"Экраны");
    setDisplay(notice, false);
    return;
  }
  setDisplay(tab2, true);
  element extend = root.find_first("button#radio_extend_desktop");
  element second = root.find_first("button#radio_second_monitor");
  element check = root.find_first("button#check_second_monitor");
  element panels = root.find_first("div#M2_panels");
  if (!extend || !second || !check || !panels) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  tab1.set_text(u"Монитор 1");
  tab2.set_text(u"Монитор 2");
  // Extending the desktop is not a session of its own: in that mode the tab is shown, but with the
  // notice in place of the panels.
  const bool monitor2Own = mode == secondMonitorSeparateSession;
  setDisplay(extend, !pi);
  setDisplay(second, !pi);
  setDisplay(check, pi);
  if (pi) {
    // The first argument holds the bits to set and the second those to clear, so the box also
    // loses an earlier check mark: an own session passes (STATE_CHECKED, 0), any other mode (0,
    // STATE_CHECKED).
    check.set_state(monitor2Own ? STATE_CHECKED : 0, monitor2Own ? 0 : STATE_CHECKED, true);
  } else {
    extend.set_state(monitor2Own ? 0 : STATE_CHECKED, monitor2Own ? STATE_CHECKED : 0, true);
    second.set_state(monitor2Own ? STATE_CHECKED : 0, monitor2Own ? 0 : STATE_CHECKED, true);
  }
  setDisplay(panels, monitor2Own);
  setDisplay(notice, !monitor2Own);
}

// State 0 leaves the no-configuration panel, 1 the full editor, 2 and 3 the text tab. Nothing is
// changed unless all the tabs are found.
void showConfigPanels(int configState, bool videoAllowed) {
  if (configState < 0 || configState > 3) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  element templates = tabOfPanel("panel-templates");
  element video = tabOfPanel("panel-video");
  element work1 = tabOfPanel("panel-workplace1");
  element work2 = tabOfPanel("panel-workplace2");
  element text = tabOfPanel("panel-text");
  element noConfig = tabOfPanel("panel-noConfig");
  if (!templates || !video || !work1 || !work2 || !text || !noConfig || !noConfig.parent()) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  const editorTabNumber shown = console().shownEditorTab;
  switch (configState) {
    case 0:
      for (element* e : {&templates, &video, &work1, &work2, &text}) setDisplay(*e, false);
      setDisplay(noConfig, true);
      // The range test depends on the numeric order of editorTabNumber; a shown tab numbered
      // outside it keeps the selection.
      if (shown >= templatesTab && shown <= textTab) activateTab(noConfig);
      break;
    case 1: {
      // Must be read before the next step makes the tab visible. A hidden templates tab means the
      // editor comes from another state, so the selection starts again at templates.
      const bool templatesWereHidden = isHidden(templates);
      setDisplay(templates, true);
      setDisplay(video, videoAllowed);
      setDisplay(work1, true);
      setDisplay(text, true);
      setDisplay(noConfig, false);
      // These two panels don't depend on the configuration, so a user working there is not moved
      // away.
      if (shown == dhcpTab || shown == logsTab) break;
      if (templatesWereHidden || shown == noConfigTab || (!videoAllowed && shown == videoTab)) activateTab(templates);
      break;
    }
    default:
      for (element* e : {&templates, &video, &work1, &work2, &noConfig}) setDisplay(*e, false);
      setDisplay(text, true);
      activateTab(text);
      break;
  }
}

void createTerminalConfig() {
  if (!currentTerminal) return;
  // Without the file the full editor would stand over nothing and its saves would go nowhere visible.
  vxfs::forgetWriteFailure();
  if (!currentTerminal->saveConfig()) {
    std::u16string path;
    currentTerminal->filePath(path, "config.vxc");
    showSaveErrorBox(path, u"Конфигурация не создана.");
    return;
  }
  // State 1 leaves the second workplace tab untouched; the call after it shows or hides that tab.
  showConfigPanels(1, videoAllowedFor(currentTerminal));
  updateWorkplaceTabs();
  refreshConfigPanes();
}

// The address appears twice, under the ids mac1 and mac2, by which showNoConfigMac later replaces
// it without rebuilding the panel.
std::u16string buildNoConfigPanel(const terminal* t) {
  const std::u16string mac = macColonText(t);
  markupWriter w(u"<div style=\"padding:5em 0;text-align:center; \">"
                 u"На этом компьютере нет конфигурационного файла для терминала с MAC-адресом ");
  w.open(u"code").attr(u"id", u"mac1").text(mac).end();
  w.raw(u"<br>Возможно, конфигурационный файл хранится на локальном диске терминала.<br>"
        u"В этом случае вы можете редактировать его через web-браузер по HTTP. <br>"
        u"Или это вообще не терминал Varnex.<br><br>"
        u"<button id=\"create_config\" class=\"command addbutton\">"
        u"Создать пустой индивидуальный конфигурационный файл<br> для терминала с MAC-адресом ");
  w.open(u"code").attr(u"id", u"mac2").text(mac).end();
  return w.raw(u"</button></div>\n").str();
}

void showNoConfigMac() {
  if (!currentTerminal) return;
  const std::u16string mac = macColonText(currentTerminal);
  element root = mainRoot();
  for (const char* selector : {"code#mac1", "code#mac2"}) {
    // find_first takes a format string, hence the selector goes in as an argument.
    element code = root.find_first("%s", selector);
    if (code) code.set_text(mac);
  }
}

void onConfigTabChanged(element tab) {
  consoleState& s = console();
  // Reset before the name is looked up, so an unknown panel also ends monitor-2 editing.
  s.editingMonitor2 = false;
  static const char16_t* const panels[] = {u"panel-templates", u"panel-workplace1", u"panel-workplace2",
                                           u"panel-text",      u"panel-dhcp",       u"panel-logs",
                                           u"panel-noConfig",  u"panel-video"};
  // Parallel to the panel names above: entry i belongs to name i, so both lists must change
  // together.
  static const editorTabNumber indexes[] = {templatesTab, screensTab, m2ScreensTab, textTab,
                                            dhcpTab,      logsTab,    noConfigTab,  videoTab};
  const std::u16string name = tab ? tab.attribute("panel") : std::u16string();
  bool known = false;
  for (std::size_t i = 0; i < std::size(panels); ++i)
    if (name == panels[i]) {
      s.shownEditorTab = indexes[i];
      known = true;
    }
  if (!known) return;
  s.editingMonitor2 = name == u"panel-workplace2";
  if (!currentTerminal) return;
  // The first modified pane in this order wins: with both text and screens modified, the text tab
  // is the one to return to.
  const char* changed = nullptr;
  if (s.textConfigModified) changed = "panel-text";
  else if (s.dhcpPaneModified || s.hostNameModified) changed = "panel-dhcp";
  else if (s.configModified) changed = "panel-templates";
  else if (s.screensModified) changed = "panel-workplace1";
  else if (s.m2ScreensModified) changed = "panel-workplace2";
  else if (isVideoPaneModified()) changed = "panel-video";
  if (!changed) return;
  element strip = tab.parent();
  element changedTab = strip ? strip.find_first("div[panel=%s]", changed) : element();
  // Going to the tab that holds the edits needs no question.
  if (changedTab == tab) return;
  if (!askSaveTerminalChanges() && changedTab) activateTab(changedTab);
}
