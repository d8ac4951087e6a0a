/*
 * Edits a list of options in a modal window, for a configuration or for a separate template or
 * connection file. Both entry points fill the shared `editor` through start, run createWindow
 * until the window closes, and let finish copy the result to the caller. Edits go to workingList,
 * baselineList holds the state that restore returns to, and a given editedConfig receives the
 * working list as well. With a version chosen the page is a table of options with an editor;
 * without one it is a compact page of manual rows. As the state is shared, only one editor can run
 * at a time.
 */
#include "vxc/editor/optionsDialog.h"

#include "common/CLSI.h"
#include "common/MAC.h"
#include "common/consoleMessages.h"
#include "common/specLoad.h"
#include "common/textCompare.h"
#include "common/textEncoding.h"
#include "common/versionController.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/utf.h"
#include "vxc/editor/incompatibleVersionDlg.h"
#include "vxc/editor/templatesTab.h"
#include "vxc/model/GUIConfigFile.h"
#include "vxc/model/specHost.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/dialogPage.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/page/pagePieces.h"
#include "vxc/page/skinFiles.h"

#include <cstring>

namespace {

constexpr const char* kSource = "optionsDialog";
// Both the label of the last entry in the version list and the text optionsDialog_onVersionChanged
// compares the caption with, so the two must stay one constant.
constexpr char16_t kNoVersionText[] = u"Без версии";

// The version name is both the value and the visible text of the entry. The visible text matters
// more: the choice is later read back from the select's caption, not from the value.
void appendVersionOption(std::u16string& html, const char* name, const specRecord* spec) {
  // Folder names only begin with a version text; whatever follows is still outside text.
  const std::u16string shown = bytesToWide(name);
  markupWriter w;
  w.open(u"option").attr(u"value", shown);
  if (spec && strEqualNoCase(spec->version, name)) w.rawAttrs(u" selected ");
  html += w.text(shown).end().str();
}

}  // namespace

optionEditorSelection currentOptionEditorSelection;

void resetOptionEditorSelection() { currentOptionEditorSelection = optionEditorSelection{}; }

// Offers the installed versions that have a plug-in, then the default version, then "no version",
// which is selected when spec is null. Installed versions without a plug-in are left out, since
// choosing one could only fail.
std::u16string optionsDialog_versionSelectHtml(const specRecord* spec, const char16_t* id, const char16_t* name) {
  markupWriter w;
  w.open(u"select").attr(u"id", id ? id : u"").attr(u"style", u"width:8em");
  if (name) w.attr(u"aria-label", name);
  // From here the select is still open: the entries are appended as plain text and the closing tag
  // is added by hand at the end.
  std::u16string html = w.content().str();
  bool defaultListed = false;
  for (std::int32_t i = 0; i < installedVersions.count(); ++i) {
    const char* name = installedVersions.getName(i);
    if (!name || !findSpecPlugin(name)) continue;
    if (strEqualNoCase(name, defaultSpecVersion)) defaultListed = true;
    appendVersionOption(html, name, spec);
  }
  // The default version may have a plug-in without being among the installed names. The flag keeps
  // it from appearing twice when it is.
  if (!defaultListed && findSpecPlugin(defaultSpecVersion)) appendVersionOption(html, defaultSpecVersion, spec);
  html += u"<option value=\"noversion\"";
  if (!spec) html += u" selected ";
  html += u">";
  html += kNoVersionText;
  html += u"</option></select>";
  return html;
}

// True with a null *chosen means "no version", and true with a pointer means a version whose
// plug-in was found. On false *chosen is left untouched, so the caller must not read it as a
// choice.
bool optionsDialog_onVersionChanged(HWND window, specPlugin** chosen) {
  htmlayout::dom::element root = htmlayout::dom::element::root_element(window);
  if (!root) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  htmlayout::dom::element select = root.find_first("select#options_version");
  if (!select) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  htmlayout::dom::element caption = select.find_first("caption");
  if (!caption) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  const std::u16string text = caption.text();
  if (wstrEqualNoCase(text.c_str(), kNoVersionText)) {
    if (chosen) *chosen = nullptr;
    return true;
  }
  std::string narrow;
  // Plug-ins are looked up by a narrow name, so each character is cut to its low byte.
  for (char16_t c : text) narrow += static_cast<char>(c & 0xFF);
  specPlugin* plugin = findSpecPlugin(narrow.c_str());
  if (!plugin) {
    vxwin::messageBox(window, u"Для версии Varnex " + text + u" dll не найдена. Выберите, пожалуйста, другую версию.",
                      u"Внимание", vxwin::MB_OK);
    return false;
  }
  if (chosen) *chosen = plugin;
  return true;
}

// ---- the option editor window ----

namespace {

using htmlayout::dom::element;

constexpr char16_t kWindowClass[] = u"RARodoveOptions";
constexpr char kPlacement[] = "options";

// The state of the one running editor. optionsEditorState hands out a reference to it, so it can
// also change from outside these functions.
optionsEditor editor;
// The current terminal's version plug-in when the editor was asked for: a version chosen in the window or in the
// incompatible-version dialog is the terminal's at once, and the main page shows it once the editor is done.
const specPlugin* versionAtStart = nullptr;

// The result becomes editor.fileName, by which saveChanges finds the terminals that depend on the
// file. Characters from code 127 up turn into "?", so "Ёa" gives "?a"; a null title gives an empty
// string.
std::string narrowTitle(const char16_t* title) {
  std::string out;
  for (const char16_t* p = title; p && *p; ++p) out += *p < 127 ? static_cast<char>(*p) : '?';
  return out;
}

element windowRoot() { return element::root_element(editor.optionsWindow); }

void setBodyHtml(const std::u16string& html) {
  element body = windowRoot().find_first("body");
  if (!body) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // This replaces everything inside the body, so elements looked up before the call must be looked
  // up again.
  body.set_html(vxutf::toUtf8(html));
  body.update(true);
}

// Loads a fresh document with an empty body, so setBodyHtml has to come after it. Calling it
// again, as a version change does, drops the previous page.
void loadDocument(bool fullLayout) {
  std::string document = "<html>\n<head>\n<style>\n";
  for (const char16_t* sheet : {u"common-body.css", u"options.css", u"options-grid.css", u"options-details.css"})
    document += readSkinFile(sheet);
  if (fullLayout) document += readSkinFile(u"main-tabs.css");
  document += readSkinFile(u"command-button.css");
  document += "</style>\n<menu></menu>\n</head>\n<body>\n</body>\n</html>\n";
  HTMLayoutLoadHtml(editor.optionsWindow, reinterpret_cast<const std::uint8_t*>(document.data()),
                    static_cast<unsigned>(document.size()));
  element menu = windowRoot().find_first("menu");
  if (menu) menu.set_html(vxutf::toUtf8(editContextMenusHtml()));
}

// The leading space lets the attribute follow the class value directly. It sets the state only
// while the page is being built; later changes go through optionsDialog_setDirty.
std::u16string disabledUnlessDirty() { return editor.dirty ? u"" : u" disabled"; }

std::u16string versionSelect() {
  // Beside the dialog's buttons the select has no label of its own.
  return editor.readOnly ? std::u16string()
                         : optionsDialog_versionSelectHtml(editor.versionSpec, u"options_version", u"Версия");
}

// Orders rows by the text of their first cell, ignoring case. A row without cells sorts as empty
// text, and the result is reduced to -1, 0 or 1.
int rowSorter(HELEMENT a, HELEMENT b, void*) {
  if (!a || !b) return 0;
  element ca = element(a).child(0), cb = element(b).child(0);
  const std::u16string ta = ca ? ca.text() : std::u16string(), tb = cb ? cb.text() : std::u16string();
  const int r = compareWideNoCase(ta.c_str(), tb.c_str());
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// The buttons under either form of the page: delete (extended form only), save and restore while the editor may
// write, then close and the version choice.
std::u16string commandButtonsHtml(bool withDelete) {
  std::u16string html;
  if (!editor.readOnly) {
    if (withDelete) html += u"<button id=\"options_delete\" class=\"command deletebutton\">Удалить параметр</button>";
    html += u"<button id=\"options_apply\" class=\"command savebutton\"" + disabledUnlessDirty() +
            u">Сохранить</button>";
    html += u"<button id=\"options_restore\" class=\"command cancelbutton\"" + disabledUnlessDirty() +
            u">Восстановить</button>";
  }
  html += u"<button id=\"options_cancel\" class=\"command closebutton\">Закрыть</button>";
  html += versionSelect();
  return html;
}
void loadPage() {
  loadDocument(true);
  std::u16string html = u"<div class=\"options_main_div\">"
                        u"<table id=\"terminal_options\" class=\"option_grid\" cellspacing=0 fixedrows=1>"
                        u"<tr><th>Параметр</th></tr>\n";
  html += optionsDialog_rowsHtml();
  html += u"</table><div class=\"option_data\"><table id=\"option_editor\" class=\"option_editor_data_table\"><tr><td>"
          u"<div id=\"option_editor\" class=\"option_editor_data\"></div></td></tr></table>"
          u"<div id=\"option_manual\" class=\"option_manual\"></div></div></div>\n"
          u"<div style=\"flow:horizontal; margin-top:5px;\">";
  html += commandButtonsHtml(true);
  html += u"</div>\n<popup id=\"check-image\">Параметр определен в списке параметров</popup>\n";
  setBodyHtml(html);

  element table = windowRoot().find_first("table#terminal_options");
  // The range starts at child 1, so the header row at index 0 keeps its place. With the header
  // alone there is nothing to sort.
  if (table && table.children_count() > 1) HTMLayoutSortElements(table, 1, table.children_count(), rowSorter, nullptr);
  // These calls work on the page just built, so they must stay after setBodyHtml, and after the
  // sort that fixes the order of the rows.
  optionsDialog_selectOption();
  optionsDialog_showEditor();
  optionsDialog_showManualText();
  windowRoot().update(true);
}

void loadCompactPage() {
  loadDocument(false);
  std::u16string html = u"<div class=\"option_top\"><div id=\"option_editor\" class=\"option_editor_outer\" "
                        u"cellspacing=\"3\"></div></div>\n<div class=\"option_bottom\">";
  html += commandButtonsHtml(false);
  html += u"</div>\n";
  setBodyHtml(html);
  optionsDialog_manualEditorHtml();
  windowRoot().update(true);
}

void buildPage() {
  if (editor.compactLayout) loadCompactPage();
  else loadPage();
}

// Without an edited configuration this does nothing, and the changes reach the caller only through
// finish. The two indexes and monitor2 tell setOptions which list of the configuration is meant.
void writeWorkingListIntoConfig() {
  if (editor.editedConfig)
    editor.editedConfig->setOptions(editor.workingList, editor.screenIndex, editor.connectionIndex, editor.monitor2);
}

// Writing the baseline back into the configuration matters because some edits, such as a deletion,
// are written there before any save. With rebuild false the page keeps showing the discarded
// values, so that is for callers about to close the window.
void restore(bool rebuild) {
  editor.workingList.assign(editor.baselineList);
  writeWorkingListIntoConfig();
  editor.dirty = false;
  optionsDialog_setDirty(false);
  if (rebuild) buildPage();
}

void closeWindow() {
  if (editor.optionsWindow) win_closeDialog(editor.optionsWindow);
}

void savePlacement() {
  // The position is stored under the key createWindow restores from, and it must be read while the
  // window still exists.
  if (editor.optionsWindow) win_savePosition(editor.optionsWindow, kPlacement);
}

void confirm() {
  // dirty is cleared on the next line, so this flag is what lets finish still report a change to
  // the caller.
  editor.applied = true;
  editor.dirty = false;
  optionsDialog_setDirty(false);
}

// refusedInput means the entry being edited was not accepted, cancelled that the user answered
// Cancel. Most callers stay open on both, but the Close button stays only on cancelled. passed
// covers No as well as Yes.
enum class closeTest { passed, refusedInput, cancelled };

// The save question. Passing it without a question is possible only when nothing forces it and no terminal
// depends on the file.
closeTest saveChanges(bool reloadOnNo, bool forceQuestion) {
  std::u16string message;
  // Only a separate file can be shared by several terminals, so the list of affected ones is
  // gathered only when no configuration is being edited.
  if (!editor.editedConfig) {
    std::u16string terminals;
    if (editor.sourceKind == optionsOfTemplate) terminals = optionsDialog_terminalsListingFile(editor.fileName.c_str());
    if (editor.sourceKind == optionsOfConnection) terminals = optionsDialog_terminalsUsingFile(editor.fileName.c_str());
    if (!terminals.empty()) {
      std::u16string name;
      // The step through unsigned char prevents sign extension: where char is signed, byte 0xE9
      // would otherwise become 0xFFE9 instead of 0x00E9.
      for (char c : editor.fileName) name += static_cast<char16_t>(static_cast<unsigned char>(c));
      message = u"Сохранение параметров подключаемого файла " + name +
                u" повлияет на параметры следующих терминалов:\n" + terminals;
    }
  }
  if (message.empty() && !forceQuestion) return closeTest::passed;
  message += u"Сохранить изменения?";
  switch (vxwin::messageBox(editor.optionsWindow, message, u"Внимание", vxwin::MB_YESNOCANCEL)) {
    case vxwin::IDYES: confirm(); return closeTest::passed;
    // No also returns passed, because restoring the baseline settles the matter: what the caller
    // then writes is the restored list.
    case vxwin::IDNO: restore(reloadOnNo); return closeTest::passed;
    default: return closeTest::cancelled;
  }
}

// Takes over the entry still being edited before anything else, so its text is not lost on the way
// out. dirty is tested only after that, and a refused entry stops here without a question.
closeTest askSaveOnClose(bool reloadOnNo, bool forceQuestion) {
  const bool taken = editor.compactLayout ? optionsDialog_checkManualRows() : optionsDialog_applyEditor(nullptr);
  if (!taken) return closeTest::refusedInput;
  if (!editor.dirty) return closeTest::passed;
  const closeTest result = saveChanges(reloadOnNo, forceQuestion);
  if (result != closeTest::passed) return result;
  // Reached after Yes and after No alike. After No the working list already equals the baseline,
  // so no discarded value is written.
  writeWorkingListIntoConfig();
  savePlacement();
  return closeTest::passed;
}

void deleteSelectedOption() {
  const optionDescriptor* d = editor.selectedOption;
  if (!d) return;
  // d still points to the descriptor after the removal: only the value leaves the working list,
  // and the option itself stays selected, so the editor can be drawn again for it.
  optionsDialog_markCheckedRows(d->name, false);
  editor.workingList.remove(d->name);
  // The deletion goes into the configuration at once rather than on save. Restore undoes it by
  // writing the baseline back.
  writeWorkingListIntoConfig();
  optionsDialog_showEditor();
  editor.dirty = true;
  optionsDialog_setDirty(true);
}

// The decimal row number after a prefix; false when the rest is not a number.
bool rowNumber(const std::u16string& id, std::size_t prefix, std::uint32_t& index) {
  // At most nine digits are allowed, so the value stays below one thousand million and fits 32
  // bits. With prefix 10, "editDelete12" gives 12, while "editDelete" alone is refused and index
  // is left unchanged.
  if (id.size() <= prefix || id.size() > prefix + 9) return false;
  std::uint32_t v = 0;
  for (std::size_t i = prefix; i < id.size(); ++i) {
    if (id[i] < u'0' || id[i] > u'9') return false;
    v = v * 10 + (id[i] - u'0');
  }
  index = v;
  return true;
}

// True means the click was dealt with, even when a refused entry or a Cancel left everything as it
// was.
bool onButton(const element& button) {
  const std::u16string id = button.attribute("id");
  std::uint32_t row = 0;
  // These ids carry a row number, so they are matched by prefix; 10 is the length of "editDelete".
  if (wcsStartsWithNoCase(id.c_str(), u"editDelete")) {
    if (rowNumber(id, 10, row)) optionsDialog_deleteManualRow(row);
    return true;
  }
  if (id == u"options_ok") {
    if (askSaveOnClose(false, false) != closeTest::passed) return true;
    confirm();
    closeWindow();
    return true;
  }
  if (id == u"options_apply") {
    if (askSaveOnClose(true, false) != closeTest::passed) return true;
    confirm();
    // The baseline moves forward with each successful save, so a later restore returns to this
    // point and not to the state at opening.
    editor.baselineList.assign(editor.workingList);
    return true;
  }
  if (id == u"options_restore") {
    restore(true);
    return true;
  }
  if (id == u"options_cancel") {
    // The question is forced, so unsaved changes are never kept silently. A refused entry does not
    // hold the window here, unlike with Enter or the close box; only the confirm call is skipped.
    const closeTest result = askSaveOnClose(false, true);
    // Cancel in the question means "not yet": the window stays, as on every other way out.
    if (result == closeTest::cancelled) return true;
    if (result == closeTest::passed) confirm();
    savePlacement();
    closeWindow();
    return true;
  }
  if (id == u"options_delete") {
    deleteSelectedOption();
    return true;
  }
  return false;
}

// Esc drops everything since the last save without asking, and restore also takes it out of the
// configuration. A version already given to the terminal is not taken back.
void onEscapeKey() {
  restore(true);
  savePlacement();
  closeWindow();
}

void onEnterKey() {
  // The forced question appears only when something is dirty; with no changes Enter simply closes
  // the window.
  if (askSaveOnClose(false, true) != closeTest::passed) return;
  confirm();
  savePlacement();
  closeWindow();
}

void onVersionSelect(const element& select) {
  // The name is kept rather than the pointer, because the descriptor belongs to the old version
  // and has to be looked up anew in the next one. On the compact page nothing is selected, so the
  // name remembered earlier stays.
  if (editor.selectedOption) editor.rememberedOption = editor.selectedOption->name;
  else if (!editor.compactLayout) editor.rememberedOption.clear();
  if (select.attribute("id") != u"options_version") return;
  specPlugin* choice = nullptr;
  if (!optionsDialog_onVersionChanged(editor.optionsWindow, &choice)) return;
  // Opening the list and picking the same version again ends here, so the page is not rebuilt for
  // nothing.
  if (static_cast<const specRecord*>(choice) == editor.versionSpec) return;
  editor.versionSpec = choice;
  currentOptionEditorSelection.spec = editor.versionSpec;
  // This check may replace editor.versionSpec once more, so the lines below read that field and
  // not choice. When it returns false the whole editor is closed.
  if (!optionsDialog_checkVersionFirst()) {
    closeWindow();
    return;
  }
  // The terminal gets the new version immediately, without waiting for a save; finish later
  // compares it with versionAtStart.
  if (editor.editedConfig && currentTerminal)
    currentTerminal->setVersion(editor.versionSpec ? findSpecPlugin(editor.versionSpec->version) : nullptr);
  editor.compactLayout = editor.versionSpec == nullptr;
  if (editor.compactLayout) {
    loadCompactPage();
    return;
  }
  // The option that was open is looked for in the new version by name. If it does not exist there,
  // the first option is taken, and with an empty version nothing is selected.
  editor.selectedOption = specDescriptor(editor.versionSpec, editor.rememberedOption.c_str());
  if (!editor.selectedOption && editor.versionSpec->count() > 0) editor.selectedOption = editor.versionSpec->byIndex(0);
  loadPage();
}

bool onEvent(BEHAVIOR_EVENT_PARAMS& p) {
  element source(p.he), target(p.heTarget);
  const optionDescriptor* d = editor.selectedOption;
  // An option with its own event handler is offered events from elements marked "handleEvent"
  // first. The event then still goes through the switch below.
  if (d && d->processor && d->processor->ops && d->processor->ops->event) {
    const bool fromSource = source && source.get_attribute("handleEvent");
    if (fromSource || (target && target.get_attribute("handleEvent"))) {
      BEHAVIOR_EVENT_PARAMS forwarded = p;
      // When the marked element is the target and not the source, it is put in the source's place,
      // so the handler finds it in the same field either way. The change is made on a copy, since
      // the switch needs the original.
      if (!fromSource) forwarded.he = p.heTarget;
      const specEvent ev = specEventFrom(forwarded);
      d->processor->ops->event(d->processor, &ev);
      optionsDialog_setDirty(true);
    }
  }
  switch (p.cmd) {
    case BUTTON_CLICK: return source && onButton(source);
    case EDIT_VALUE_CHANGED: return source && source.get_attribute("id") && optionsDialog_readManualRows(p.he);
    case POPUP_DISMISSED:
      if (source && source.get_attribute("id")) onVersionSelect(source);
      // The event is reported as not handled even after a version change, so it can travel on.
      return false;
    case TABLE_ROW_CLICK:
      if (source && source.attribute("id") == u"terminal_options") {
        optionsDialog_applyEditor(p.heTarget);
        return true;
      }
      return false;
    default: return false;
  }
}

bool elementEvent(void*, HELEMENT, unsigned group, void* prms) {
  if (group == HANDLE_KEY) return dialogPage_onKey(*static_cast<KEY_PARAMS*>(prms), onEnterKey, onEscapeKey);
  if (group == HANDLE_BEHAVIOR_EVENT) return onEvent(*static_cast<BEHAVIOR_EVENT_PARAMS*>(prms));
  return false;
}

void loadWindowPage(HWND) {
  // Windows gives the same message number to every program that registers this text, so another
  // process can send it. The number is 0 if registering fails.
  editor.displayMessage = vxwin::registerWindowMessage(u"WM_COPY_DISPLAY_PARAMETERS");
  buildPage();
}

// The close box asks about unsaved changes first; the window stays when they are not settled.
void onCloseBox(HWND hwnd) {
  if (askSaveOnClose(false, true) != closeTest::passed) return;
  savePlacement();
  win_closeDialog(hwnd);
}

// The display parameters a video editor sends, and activation, which refreshes the video editor.
bool onOwnMessage(HWND, vxwin::UINT msg, vxwin::WPARAM, vxwin::LPARAM lParam, vxwin::LRESULT* result) {
  // The test for a non-zero number keeps a failed registration from matching message 0, which is
  // WM_NULL.
  if (editor.displayMessage && msg == editor.displayMessage) {
    optionsDialog_composeDisplayValue(reinterpret_cast<const char*>(lParam));
    *result = 1;
    return true;
  }
  if (msg != vxwin::WM_ACTIVATE) return false;
  if (!editor.compactLayout) optionsDialog_videoEditor();
  *result = 0;
  return true;
}

const dialogPageWindow kWindow{.handle = &editor.optionsWindow,
                               .loadPage = loadWindowPage,
                               .onEvent = elementEvent,
                               .onClose = onCloseBox,
                               .onMessage = onOwnMessage};

vxwin::LRESULT optionsDialog_wndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  return dialogPage_wndProc(kWindow, hwnd, msg, wParam, lParam);
}

// False means the editor never ran, and finish then leaves the caller's list alone. True comes
// only after the window has closed.
bool createWindow(const char16_t* title) {
  // The check runs before the layout is chosen because it can exchange the version or drop it, and
  // a null version is what selects the compact page.
  if (!optionsDialog_checkVersionFirst()) return false;
  editor.compactLayout = editor.versionSpec == nullptr;
  // Three captions: one for a separate file, one for a configuration where both a screen and a
  // connection are given, and one for a configuration otherwise; -1 means "not given".
  std::u16string caption = !editor.editedConfig ? u"Параметры "
                           : (editor.screenIndex != -1 && editor.connectionIndex != -1)
                               ? u"Корректирующие параметры "
                               : u"Параметры конфигурационного файла ";
  caption += title ? title : u"";
  if (!win_registerClass(optionsDialog_wndProc, kWindowClass)) return false;
  vxwin::Rect main;
  vxwin::getWindowRect(vxapp::mainWindow(), &main);
  // Centres a 1000 by 600 window on the main one, hence the halves 500 and 300. With a main window
  // from 200 to 1400 across, x is 200 + 600 - 500 = 300.
  std::int32_t x = main.left + (main.right - main.left) / 2 - 500, y = main.top + (main.bottom - main.top) / 2 - 300;
  std::int32_t width = 1000, height = 600;
  win_restorePosition(kPlacement, &x, &y, &width, &height);
  // A stored size may be smaller than the page needs: 800 by 500 comes back as 1000 by 600.
  if (width < 1000) width = 1000;
  if (height < 600) height = 600;
  HWND hwnd = dialogPage_createAt(kWindowClass, caption,
                                  vxwin::WS_POPUP | vxwin::WS_CAPTION | vxwin::WS_SYSMENU | vxwin::WS_THICKFRAME |
                                      vxwin::WS_MINIMIZEBOX | vxwin::WS_MAXIMIZEBOX,
                                  x, y, width, height);
  if (!hwnd) {
    win_internalErrorBox(kSource, __LINE__, "_options_createWindow");
    return false;
  }
  editor.optionsWindow = hwnd;
  win_modalLoop(&editor.optionsWindow);
  return true;
}

void start(const optionList& list, GUIConfigFile* editedConfig, std::uint32_t sourceKind, const char16_t* title,
           std::int32_t screenIndex, std::int32_t connectionIndex, bool monitor2, bool readOnly) {
  editor.editedConfig = editedConfig;
  editor.screenIndex = screenIndex;
  editor.connectionIndex = connectionIndex;
  editor.monitor2 = monitor2;
  editor.readOnly = readOnly;
  editor.sourceKind = sourceKind;
  // Both lists are copies, so the caller's list stays as it was until finish, and the baseline is
  // not touched by edits.
  editor.workingList.assign(list);
  editor.baselineList.assign(list);
  editor.dirty = false;
  editor.applied = false;
  // For a separate file the title is its name. With a configuration the old fileName may remain,
  // which does no harm to saveChanges, as it reads the name only when there is no configuration.
  if (!editedConfig) editor.fileName = narrowTitle(title);
  // This must be taken before createWindow, whose version check can already change the terminal's
  // version.
  versionAtStart = currentTerminal ? currentTerminal->getSpec() : nullptr;
}

bool finish(optionList& list, bool ran) {
  resetOptionEditorSelection();
  // Whatever closed the editor (Esc included), a version it gave the terminal stays: the page follows it.
  if (editor.editedConfig && currentTerminal && currentTerminal->getSpec() != versionAtStart)
    showCurrentTerminalVersion();
  if (!ran) return false;
  // The list is copied whatever closed the window. After Esc it equals the last baseline, so it
  // still carries changes saved earlier in the same session.
  list.assign(editor.workingList);
  return editor.dirty || editor.applied;
}

}  // namespace

optionsEditor& optionsEditorState() { return editor; }

bool optionsDialog_editOptions(optionList& list, GUIConfigFile* editedConfig, const optionDescriptor* preselect,
                               std::uint32_t sourceKind, const specRecord* spec, const char16_t* title,
                               std::int32_t screenIndex, std::int32_t connectionIndex, bool monitor2, bool readOnly) {
  // Without a version this entry point refuses before start, so the shared state is not disturbed.
  // optionsDialog_editFileOptions is the one for lists without a version.
  if (!spec) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  start(list, editedConfig, sourceKind, title, screenIndex, connectionIndex, monitor2, readOnly);
  // A hidden option is not opened on request; the first option of the version is taken instead, if
  // there is one.
  editor.selectedOption = preselect && !(preselect->flags & SPEC_FLAG_HIDDEN) ? preselect : nullptr;
  editor.versionSpec = spec;
  if (!editor.selectedOption && spec->count() > 0) editor.selectedOption = spec->byIndex(0);
  currentOptionEditorSelection = editor.selection();
  // createWindow is an argument here, so the whole modal session is over before finish begins.
  return finish(list, createWindow(title));
}

bool optionsDialog_editFileOptions(optionList& list, GUIConfigFile* editedConfig, const char* rememberedName,
                                   std::uint32_t sourceKind, const char16_t* title, std::int32_t screenIndex,
                                   std::int32_t connectionIndex, bool monitor2, bool readOnly) {
  start(list, editedConfig, sourceKind, title, screenIndex, connectionIndex, monitor2, readOnly);
  editor.versionSpec = nullptr;
  editor.compactLayout = true;
  editor.manualError = false;
  editor.selectedOption = nullptr;
  editor.rememberedOption = rememberedName ? rememberedName : "";
  // Without a given name the first key in the list is remembered. It is used if the user then
  // picks a version: onVersionSelect tries to open that option in it.
  if (editor.rememberedOption.empty() && list.count() > 0) editor.rememberedOption = list.at(0)->key.c_str();
  currentOptionEditorSelection = editor.selection();
  return finish(list, createWindow(title));
}

// Lets the user settle a version conflict before the page is built. Answer 1 takes the version
// left in chosen, which may be null for none; 2 keeps the version but marks the list as changed; 3
// gives up, and the callers then open no page. Without a version there is nothing to ask.
bool optionsDialog_checkVersionFirst() {
  if (!editor.versionSpec) return true;
  const specRecord* chosen = editor.versionSpec;
  switch (incompatibleVersionDlg(&chosen)) {
    case 1:
      editor.versionSpec = chosen;
      currentOptionEditorSelection.spec = chosen;
      if (editor.editedConfig && currentTerminal)
        currentTerminal->setVersion(chosen ? findSpecPlugin(chosen->version) : nullptr);
      return true;
    case 2:
      // When this runs before the window exists there are no buttons to switch yet. The flag
      // carries the state until disabledUnlessDirty reads it.
      editor.dirty = true;
      optionsDialog_setDirty(true);
      return true;
    case 3: return false;
    default: return true;
  }
}

// Changes only how the two buttons look and leaves editor.dirty alone. A read-only page has
// neither button, so returning quietly is the normal case there.
void optionsDialog_setDirty(bool on) {
  element root = windowRoot();
  if (!root) return;
  element apply = root.find_first("button#options_apply"), restoreButton = root.find_first("button#options_restore");
  if (!apply || !restoreButton) return;
  if (on) {
    apply.set_state(0, STATE_DISABLED);
    restoreButton.set_state(0, STATE_DISABLED);
    apply.set_style_attribute("outline-style", u"glow");
    apply.set_style_attribute("outline-color", u"white");
    apply.set_style_attribute("outline-width", u"1px");
    apply.set_style_attribute("outline-offset", u"3px");
  } else {
    apply.set_state(STATE_DISABLED, 0);
    restoreButton.set_state(STATE_DISABLED, 0);
    apply.set_style_attribute("outline-style", u"none");
  }
}

std::u16string optionsDialog_terminalsListingFile(const char* templateName) {
  std::u16string out;
  // An unknown name gives an empty text, which saveChanges takes as "no terminal depends on the
  // file".
  if (!templateName || !findTemplate(templateName)) return out;
  terminalTable::cursor c(uiTerminals::all());
  while (c.next()) {
    terminal* t = c.get();
    if (!t) continue;
    const auto& names = t->getConfig().templateNames;
    for (std::uint32_t i = 0; i < names.count; ++i) {
      if (names.item[i] && std::strcmp(names.item[i]->c_str(), templateName) == 0) {
        char16_t mac[18];
        out += t->mac.toColonText(mac);
        out += u"\n";
        // One match is enough: leaving the loop keeps a terminal from being listed twice when its
        // configuration names the template more than once.
        break;
      }
    }
  }
  return out;
}

// Searches the connections on the screens of both monitors of each terminal and returns one MAC
// address per line for those that use the name, ignoring case.
std::u16string optionsDialog_terminalsUsingFile(const char* connectionName) {
  std::u16string out;
  if (!connectionName || !findConnection(connectionName)) return out;
  terminalTable::cursor c(uiTerminals::all());
  while (c.next()) {
    terminal* t = c.get();
    if (!t) continue;
    bool uses = false;
    for (const bool monitor2 : {false, true}) {
      const screenList& screens = t->getConfig().screens(monitor2);
      // Once uses is true both inner loops stop, and the pass for the second monitor ends before
      // its first screen, so a later entry cannot reset the flag.
      for (std::uint32_t s = 0; s < screens.count && !uses; ++s) {
        const screen* sc = screens.item[s];
        // A null screen is skipped by the loop condition itself, before its connections are
        // touched.
        for (std::uint32_t e = 0; sc && e < sc->connections.count && !uses; ++e) {
          const connectionEntry* entry = sc->connections.item[e];
          uses = entry && strEqualNoCase(entry->name.c_str(), connectionName);
        }
      }
    }
    if (uses) {
      // Six pairs of digits and five colons make 17 characters, and the closing zero makes 18.
      char16_t mac[18];
      out += t->mac.toColonText(mac);
      out += u"\n";
    }
  }
  return out;
}
