/*
 * Guards and performs the writing of a terminal's config.vxc, runs the text view of that file, and
 * decides which editor tabs are visible and active. Saves first pass isConfigChangedOutside, which
 * may ask the user; a successful text save then replaces the terminal's configuration and the
 * baseline, clears the marks and rebuilds the panes. Tab visibility follows the configuration
 * state and the second monitor mode, while console().shownEditorTab records the tab on screen.
 * Leaving a tab with unsaved edits raises the save question, and a refusal leads back to that tab.
 */
#include "vxc/editor/ui_config.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/fstream.h"
#include "common/textFileReader.h"
#include "common/ui_list_settings.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/utf.h"
#include "vxc/page/consoleState.h"
#include "vxc/model/loadEverything.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/videoPane.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "vxc/model/terminal.h"
#include "vxc/terminals/terminals_list.h"
#include "vxc/page/editMarks.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/ui_templates.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/saveFailureBox.h"

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "ui";
// The start of 1970 in 100-nanosecond ticks since 1601, the unit in which the configuration keeps
// its file time.
constexpr std::uint64_t kUnixEpochAsFiletime = 116444736000000000ull;

// Set while the text view shows a cut file: saving it would replace the whole file by its first part.
bool textViewCut = false;

std::u16string macColonText(const terminal* t) {
  // Six pairs of digits and five colons make 17 characters, and the terminator fills the 18th.
  char16_t text[18];
  return t ? std::u16string(t->mac.toColonText(text)) : std::u16string();
}

// The terminal must not be null here, unlike in macColonText. The tab functions below use the same
// test to choose between the two sets of second monitor controls.
bool videoAllowedFor(const terminal* t) { return t->platform != 3 && t->platform != 4; }

// Looks only at the element's own display style; an element on which none was set counts as
// visible.
bool isHidden(const element& e) {
  std::u16string display;
  return e.get_style_attribute("display", display) && display == u"none";
}

// The event is posted to the strip that holds the tab, not handled on the spot, so code after this
// call still runs with the old tab active. An empty tab or one without a parent is ignored.
void activateTab(const element& tab) {
  element strip = tab ? tab.parent() : element();
  if (strip) strip.post_event(ACTIVATE_CHILD, 0, tab);
}

// More than the reader takes: a file of UTF-16 units, or of bytes for the other encodings, beyond the
// view's 16383 characters.
bool isTooLongForView(const char16_t* path) {
  std::string bytes;
  // An unreadable file counts as fitting; setTextConfigText has by then already read it once.
  if (!vxfs::readFile(path, bytes)) return false;
  std::size_t n = bytes.size();
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  bool utf16 = false;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    // The mark is not part of the text and does not count against the limit.
    n -= 3;
  } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    n -= 2;
    utf16 = true;
  } else if (n >= 2 && b[1] == 0) {
    // Text without a mark whose first character is below U+0100 has a zero second byte in
    // little-endian UTF-16; this is how such a file is told from one of single bytes.
    utf16 = true;
  }
  // Only UTF-16 is halved. A UTF-8 file is measured in bytes, so a Cyrillic letter counts as two:
  // 8192 of them make 16384, one over the limit.
  return (utf16 ? n / 2 : n) > smallTextUnits - 1;
}

void showBox(const char16_t* text, const char16_t* caption) {
  vxwin::messageBox(vxapp::mainWindow(), text, caption, vxwin::MB_OK);
}

}  // namespace

// True means that the caller may write config.vxc: it is missing, not newer than the loaded
// configuration, the console's own last write, or the user answered Yes. False means that it must
// not: no terminal, no path, a file that cannot be opened, or the answer No.
bool isConfigChangedOutside() {
  if (!currentTerminal) return false;
  std::u16string path;
  if (!currentTerminal->filePath(path, "config.vxc")) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  if (vxfs::stat(path) == vxfs::Kind::missing) return true;
  // Read before the file is held open for writing, which keeps others, this reading included, out.
  const bool ownWrite = currentTerminal->configFileIsOwnWrite();
  // Only a file that is there is opened, and never through a symbolic link: the test creates nothing.
  const int fd = vxfs::open(path, vxfs::OpenMode::existing);
  if (fd < 0) {
    // Copied at once, since the calls that follow may change errno.
    const int error = errno;
    vxcLog("Unable to open %s. Error %d (0x%x).", vxutf::toUtf8(path).c_str(), error, static_cast<unsigned>(error));
    // The caller keeps its marks; without a word the user would take the edits for saved.
    showSaveErrorBox(u"config.vxc");
    return false;
  }
  // The file's time is in nanoseconds since 1970 and is turned into 100-nanosecond ticks since
  // 1601: one second after 1970 is 1000000000 ns, or 10000000 ticks, giving 116444736010000000. A
  // time before 1970 is taken as 1970 itself. An equal time is not newer, and a time that cannot
  // be read raises no question.
  std::int64_t ns = 0;
  bool allowed = true;
  // A file newer than the configuration is still the console's own when it holds what the console last wrote
  // there (a deleted template or connection taken out, a restore written while the baseline is older).
  if (vxfs::lastWriteTime(path, ns) &&
      kUnixEpochAsFiletime + static_cast<std::uint64_t>(ns < 0 ? 0 : ns) / 100 >
          currentTerminal->getConfig().fileTime() &&
      !ownWrite) {
    const std::u16string text = u"Конфигурационный файл терминала " + macColonText(currentTerminal) +
                                u" был изменен извне. Сохранить все равно?";
    allowed = vxwin::messageBox(vxapp::mainWindow(), text, u"Ошибка", vxwin::MB_YESNO) == vxwin::IDYES;
  }
  // Closed only after the answer, so the file stays held while the question is open, and before
  // the return, because the caller then writes that same file.
  vxfs::close(fd);
  return allowed;
}

bool saveTerminalConfigFile() {
  // A refusal ends here without a box of its own: isConfigChangedOutside has already asked the
  // user or shown why the file cannot be opened.
  if (!currentTerminal || !isConfigChangedOutside()) return false;
  if (currentTerminal->saveConfig()) return true;
  showSaveErrorBox(u"config.vxc");
  loadTerminalDir(currentTerminal);
  return false;
}

// The terminal need not be the current one: a selection also passes the others whose held
// configurations have just loaded. A terminal with no item in the list, such as a filtered one, is
// skipped.
void refreshTerminalRow(terminal* t) {
  if (!t || console().consoleMode != 0) return;
  element item;
  if (!terminals_list::findItemByTerminal(item, t)) return;
  if (uiListSettings.sortColumn == 5) {
    terminals_list::updateTerminal(t);
    return;
  }
  terminals_list::setConfigImage(t, item);
  if (uiListSettings.showTime) terminals_list::setAccessTime(t, item);
}

void refreshCurrentTerminalRow() {
  if (!currentTerminal || console().consoleMode != 0) return;
  element item;
  if (!terminals_list::findItemByTerminal(item, currentTerminal)) return;
  // The version the row shows may have just changed: the whole row is drawn again.
  if (uiListSettings.showVersion) {
    terminals_list::updateTerminal(currentTerminal);
    return;
  }
  terminals_list::setPlatformImage(currentTerminal, item);
  terminals_list::setConfigImage(currentTerminal, item);
}

// ---- the text tab ----

std::u16string buildTextConfigPanel() {
  // Save and restore start disabled because a newly built panel holds no edits. The functions
  // below find the view by its id textConfig.
  return u"<plaintext id=\"textConfig\"></plaintext>\n"
         u"<div class=\"div_h\">"
         u"<button id=\"test_textconfig\" class=\"command helpbutton\">Проверить текст</button>"
         u"<button id=\"save_textconfig\" class=\"command savebutton\" disabled>Сохранить текст</button>"
         u"<button id=\"restore_textconfig\" class=\"command cancelbutton\" disabled>Восстановить текст</button>"
         u"</div>\n";
}

bool textConfigViewIsCut() { return textViewCut; }

void setTextConfigText(const char16_t* path) {
  element view = mainRoot().find_first("plaintext#textConfig");
  if (!view) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // Emptied and reset before the checks, so that no early return leaves the previous terminal's
  // text or its read-only state behind.
  view.set_value(std::u16string());
  textViewCut = false;
  view.set_state(0, STATE_READONLY, true);
  if (!currentTerminal || !path || !fileExists(path)) return;
  // The buffer starts zeroed and the string made from it ends at the first zero unit.
  std::vector<char16_t> buffer(smallTextUnits);
  if (!readSmallTextFile(path, buffer.data())) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  view.set_value(std::u16string(buffer.data()));
  if (isTooLongForView(path)) {
    textViewCut = true;
    view.set_state(STATE_READONLY, 0, true);
  }
}

void loadTextConfigEditor() {
  if (!currentTerminal) return;
  const char* name = nullptr;
  switch (currentTerminal->configState()) {
    case 1: name = "config.vxc"; break;
    case 2: name = "config.vxc.broken"; break;
    // In any other state there is no file to show, and the view is left as it is.
    default: return;
  }
  std::u16string path;
  if (!currentTerminal->filePath(path, name)) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  setTextConfigText(path.c_str());
}

// The typed text is judged by loading a temporary copy, so config.vxc is not touched. Only a
// failed load or a failed copy gives false; an incompatible version is reported but does not stop
// a save.
bool testTextConfig(bool report) {
  if (!currentTerminal) return false;
  element view = mainRoot().find_first("plaintext#textConfig");
  if (!view) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  const std::u16string folder = makeTempDir("varnex_tmp");
  const std::u16string path = folder + u"1.vxc";
  if (folder.empty() || !writeTextFileWide(path.c_str(), view.get_value().c_str())) {
    showSaveErrorBox(u"1.vxc");
    return false;
  }
  const specRecord* spec = currentTerminal->getSpec();
  auto loaded = std::make_unique<GUIConfigFile>();
  bool result = true;
  if (!loaded->load(path.c_str(), spec)) {
    showBox(u"Конфигурационный файл некорректен. Если вы не знаете, что делать, сотрите весь текст и нажмите "
            u"'Cохранить'",
            u"Ошибка");
    const std::u16string broken = path + u".broken";
    setTextConfigText(broken.c_str());
    vxfs::removeFile(broken);
    result = false;
  } else if (!loaded->checkVersionCompatibility(spec, nullptr, nullptr, nullptr)) {
    showBox(u"Конфигурационный файл несовместим с указанной версией Varnex.", u"Внимание");
  } else if (report) {
    showBox(u"Конфигурационный файл успешно проверен", u"Varnex");
  }
  // The copy is not needed after the verdict, good or bad, and may already be gone after a failed
  // load.
  if (vxfs::stat(path) != vxfs::Kind::missing) vxfs::removeFile(path);
  return result;
}

// The order matters: the cut view is refused before anything is written, the text is checked
// before the user is asked about an outside change, and the marks fall only after the file has
// been written and read back. Every return of false before the write leaves config.vxc as it was.
bool saveTextConfig() {
  if (!currentTerminal) return false;
  if (textViewCut) {
    showBox(u"Файл config.vxc длиннее 16383 символов и показан не целиком. Сохранить его отсюда нельзя.", u"Внимание");
    return false;
  }
  if (!testTextConfig(false)) return false;
  element view = mainRoot().find_first("plaintext#textConfig");
  if (!view) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  if (!isConfigChangedOutside()) return false;
  std::u16string path;
  if (!currentTerminal->filePath(path, "config.vxc")) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  // A failed write leaves the old file; reading it back would put it over the typed text and look saved.
  if (!writeTextFileWide(path.c_str(), view.get_value().c_str())) {
    showSaveErrorBox(u"config.vxc");
    return false;
  }
  currentTerminal->noteConfigWritten();
  // Loaded into a separate object, so that a failure here leaves the terminal's present
  // configuration in place.
  auto loaded = std::make_unique<GUIConfigFile>();
  if (!loaded->load(path.c_str(), currentTerminal->getSpec())) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  currentTerminal->setConfig(*loaded);
  baselineConfig.assign(currentTerminal->getConfig());
  // All four marks go, because the saved text replaced the configuration that the other panes were
  // editing.
  setScreensConfigModified(false);
  setM2ScreensConfigModified(false);
  setConfigModified(false);
  setTextConfigModified(false);
  buildTerminalOptionsList();
  updateWorkplaceTabs();
  buildScreensArea(false);
  buildScreensArea(true);
  buildTerminalTemplateList();
  showVideoPane();
  showConfigPanels(currentTerminal->configState(), videoAllowedFor(currentTerminal));
  refreshTerminalRow(currentTerminal);
  std::u16string broken;
  if (currentTerminal->filePath(broken, "config.vxc.broken") && vxfs::stat(broken) != vxfs::Kind::missing)
    vxfs::removeFile(broken);
  return true;
}

void restoreTextConfig() {
  if (!currentTerminal) return;
  // Typed text is thrown away by reading the file again; the mark is cleared after the view has
  // been refilled.
  loadTextConfigEditor();
  setTextConfigModified(false);
}

// ---- panels and tabs ----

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
  const int mode = currentTerminal->getConfig().secondMonitorMode();
  const bool pi = !videoAllowedFor(currentTerminal);
  // With no second monitor in use its tab disappears, except on the platforms without the video
  // tab: there it stays, since it holds the check box that turns the monitor on.
  if (mode == 0 && !pi) {
    setDisplay(tab2, false);
    if (console().shownEditorTab == 3) {
      activateTab(tab1);
      // Set by hand because the activation is only posted: until it is handled, the number would
      // still name the hidden tab.
      console().shownEditorTab = 2;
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
  // Only mode 2 gives the second monitor its own panels. With mode 1 and the video tab allowed,
  // the extend button is checked, the other cleared, the panels hidden and the notice shown.
  const bool monitor2Own = mode == 2;
  setDisplay(extend, !pi);
  setDisplay(second, !pi);
  setDisplay(check, pi);
  if (pi) {
    // The first argument sets state bits and the second clears them, so the unwanted state has to
    // be cleared explicitly.
    check.set_state(monitor2Own ? STATE_CHECKED : 0, monitor2Own ? 0 : STATE_CHECKED, true);
  } else {
    extend.set_state(monitor2Own ? 0 : STATE_CHECKED, monitor2Own ? STATE_CHECKED : 0, true);
    second.set_state(monitor2Own ? STATE_CHECKED : 0, monitor2Own ? 0 : STATE_CHECKED, true);
  }
  setDisplay(panels, monitor2Own);
  setDisplay(notice, !monitor2Own);
}

// Takes states 0 to 2: no configuration, a loaded one, and a broken one that can only be mended as
// text. Any other value is logged and changes nothing.
void showConfigPanels(int configState, bool videoAllowed) {
  if (configState < 0 || configState > 2) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  element templates = tabOfPanel("panel-templates");
  element video = tabOfPanel("panel-video");
  element work1 = tabOfPanel("panel-workplace1");
  element work2 = tabOfPanel("panel-workplace2");
  element text = tabOfPanel("panel-text");
  element noConfig = tabOfPanel("panel-noConfig");
  // All the tabs are looked up before the first one is changed, so a missing element cannot leave
  // the strip half switched.
  if (!templates || !video || !work1 || !work2 || !text || !noConfig || !noConfig.parent()) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  const int shown = console().shownEditorTab;
  switch (configState) {
    case 0:
      for (element* e : {&templates, &video, &work1, &work2, &text}) setDisplay(*e, false);
      setDisplay(noConfig, true);
      // Numbers 0 to 4 are the tabs just hidden, so the user is moved off them; the DHCP and log
      // tabs, 5 and 6, do not depend on the configuration and stay open.
      if (shown >= 0 && shown <= 4) activateTab(noConfig);
      break;
    case 1: {
      // Read before the tab is shown: it tells that the previous terminal had no usable
      // configuration, in which case the editor opens at the templates.
      const bool templatesWereHidden = isHidden(templates);
      setDisplay(templates, true);
      setDisplay(video, videoAllowed);
      // The second monitor's tab is left out here, since its visibility depends on the monitor
      // mode and is settled by updateWorkplaceTabs.
      setDisplay(work1, true);
      setDisplay(text, true);
      setDisplay(noConfig, false);
      // The user keeps the DHCP or log tab when moving from terminal to terminal.
      if (shown == 5 || shown == 6) break;
      if (templatesWereHidden || shown == 7 || (!videoAllowed && shown == 1)) activateTab(templates);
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
  if (!currentTerminal->saveConfig()) {
    showSaveErrorBox(u"config.vxc");
    return;
  }
  // The panels come first and the monitor tabs second, because the first call does not touch the
  // second monitor's tab in state 1; the panes are then filled.
  showConfigPanels(1, videoAllowedFor(currentTerminal));
  updateWorkplaceTabs();
  refreshConfigPanes();
}

// The address goes in through the writer's text call, apart from the raw markup. It is empty
// without a current terminal; the ids mac1 and mac2 let showNoConfigMac replace it later without
// rebuilding the panel.
std::u16string buildNoConfigPanel() {
  const std::u16string mac = macColonText(currentTerminal);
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
    // find_first takes a format string, so the selector is passed as an argument to it.
    element code = root.find_first("%s", selector);
    if (code) code.set_text(mac);
  }
}

// Records the tab now shown, then asks about unsaved edits when they belong to a different one. An
// unknown or empty tab leaves the recorded number alone and raises no question.
void onConfigTabChanged(element tab) {
  consoleState& s = console();
  s.editingMonitor2 = false;
  static const char16_t* const panels[] = {u"panel-templates", u"panel-workplace1", u"panel-workplace2",
                                           u"panel-text",      u"panel-dhcp",       u"panel-logs",
                                           u"panel-noConfig",  u"panel-video"};
  // Runs parallel to panels: "panel-dhcp" at position 4 gives 5, and "panel-video", last in the
  // list, gives 1. A new panel needs an entry in both, and showConfigPanels relies on these same
  // numbers.
  static const int indexes[] = {0, 2, 3, 4, 5, 6, 7, 1};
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
  // The first mark in this order names the tab that owns the edits; later marks are not looked at.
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
  // The edits belong to the tab being opened, so nothing is being left. This also ends the round
  // after a refusal, when the owner's tab is activated again.
  if (changedTab == tab) return;
  // With the templates edited and the log tab opened, a refused question leads back to the
  // templates. The question is asked even if the owner's tab was not found; only the way back
  // needs it.
  if (!askSaveTerminalChanges() && changedTab) activateTab(changedTab);
}
