/*
 * Tests options against a chosen version and, when something is refused, runs a modal dialog until
 * the user resolves or abandons it. The entry function at the end copies the editor's selection
 * and working list into the shared state dlg; listsFitVersion fills the findings, fillTable
 * renders them, and the event handlers finish through endWith. Refused connections are recorded by
 * screen and entry index, so the findings hold only for the configuration as it was checked. The
 * result, the version and the list copy go back to the caller after the modal loop.
 */
#include "vxc/editor/incompatibleVersionDlg.h"

#include "common/CLSI.h"
#include "common/consoleMessages.h"
#include "common/specLoad.h"
#include "common/textEncoding.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/msgwin.h"
#include "platform/win/utf.h"
#include "vxc/editor/optionsDialog.h"
#include "vxc/model/GUIConfigFile.h"
#include "vxc/page/dialogPage.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/skinFiles.h"

#include <cstring>
#include <string>

// Built on first use and handed out by reference, so check, the table and the deletion all work on
// the same sequence.
std::vector<GUITemplatesFile*>& incompatibleVersionDlg::rejectedTemplates() {
  static std::vector<GUITemplatesFile*> templates;
  return templates;
}

std::vector<incompatibleConnection>& incompatibleVersionDlg::rejectedConnections() {
  static std::vector<incompatibleConnection> connections;
  return connections;
}

// Since a missing version leaves old findings standing, a caller that wants a fresh answer clears
// them first, as listsFitVersion does.
bool incompatibleVersionDlg::check(const GUIConfigFile& config, const specRecord* spec,
                                   incompatibleOptions& ownOptions) {
  return config.checkVersionCompatibility(spec, &ownOptions, &rejectedTemplates(), &rejectedConnections());
}

void incompatibleVersionDlg::clearFindings() {
  rejectedTemplates().clear();
  rejectedConnections().clear();
}

namespace {

using htmlayout::dom::element;

constexpr const char* kSource = "incompatibleVersionDlg";
constexpr char16_t kWindowClass[] = u"RARodoveIncompatibleVersion";

// The dialog's working state. It outlives a single run, so the entry function sets it anew each
// time.
struct dialogState {
  const specRecord* chosenSpec = nullptr;
  int result = versionFits;
  // Refusals among the common options, or in the list copy when there is no configuration. Those
  // of connection entries are kept in their own records.
  incompatibleOptions rejected{optionScopeConfig};
  // Deletions act on this copy; the editor's working list receives it only after the dialog has
  // ended.
  optionList listCopy{optionScopeConfig};
  optionEditorSelection selection;
  HWND dialogWindow = nullptr;
};
dialogState dlg;

std::u16string versionText() {
  std::u16string text = bytesToWide(dlg.chosenSpec && dlg.chosenSpec->version ? dlg.chosenSpec->version : "");
  return text;
}

// With a configuration the whole of it is tested, templates and connections included; otherwise
// only the list copy. Clearing first keeps refusals of a previously tried version out of the
// table.
bool listsFitVersion() {
  dlg.rejected.clear();
  incompatibleVersionDlg::clearFindings();
  if (!dlg.selection.config) return dlg.listCopy.validate(dlg.chosenSpec, &dlg.rejected);
  return incompatibleVersionDlg::check(*dlg.selection.config, dlg.chosenSpec, dlg.rejected);
}

// Keys, values, version and file names are outside text: the writer escapes them.
void optionItems(markupWriter& w, const optionList& list, bool withValue) {
  w.open(u"ul");
  for (std::uint32_t i = 0; i < list.count(); ++i) {
    const option* o = list.at(i);
    if (!o) continue;
    w.open(u"li").text(bytesToWide(o->key.c_str()));
    if (withValue) w.text(u"=").text(o->value.c_str() ? o->value.c_str() : u"");
    w.end();
  }
  w.end();
}

// Writes one table row for a set of refusals and nothing for an empty set. It serves both the
// common options and each refused connection entry.
void incompatibleVersionList(markupWriter& w, const incompatibleOptions& options) {
  if (options.isEmpty()) return;
  w.raw(u"<tr><td><b>Ошибка:</b> в списке указаны несовместимые с версией Varnex ");
  // The heading shows at most 15 characters of the version: a text of 20 loses its last 5 here,
  // while the line on unknown parameters shows it whole.
  w.text(versionText().substr(0, 15)).raw(u" параметры.<br>");
  if (options.unknown.count()) {
    w.raw(u"Параметры, которых нет в версии Varnex ").text(versionText()).raw(u":<br>");
    optionItems(w, options.unknown, false);
  }
  if (options.wrongScope.count()) {
    w.raw(u"Параметры нeсоответствующего типа:<br>");
    optionItems(w, options.wrongScope, false);
  }
  if (options.refusedValue.count()) {
    w.raw(u"Параметры с неверным значением:<br>");
    // Only here is the value listed too, because the value and not the name is what was refused.
    optionItems(w, options.refusedValue, true);
  }
  w.raw(u"</td></tr>");
}

// The markup is built completely before it replaces the table's content, so an early return leaves
// the earlier rows in place.
void fillTable() {
  element table = element::root_element(dlg.dialogWindow).find_first("table#contents");
  if (!table) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  GUIConfigFile* config = dlg.selection.config;
  markupWriter w(u"<tr><td>Версия не может быть установлена.<br><br></td></tr>");
  incompatibleVersionList(w, dlg.rejected);
  if (config && !incompatibleVersionDlg::rejectedTemplates().empty()) {
    w.raw(u"<tr><td>В списке шаблонов указаны шаблоны с несовместимыми параметрами:<br><ul>");
    for (const GUITemplatesFile* t : incompatibleVersionDlg::rejectedTemplates())
      w.element(u"li", bytesToWide(t ? t->getName() : ""));
    w.raw(u"</ul><br></td></tr>");
  }
  if (config && !incompatibleVersionDlg::rejectedConnections().empty()) {
    w.open(u"ul");
    for (const incompatibleConnection& r : incompatibleVersionDlg::rejectedConnections()) {
      const screen* sc = config->getRecord(static_cast<int>(r.screenIndex), r.monitor2);
      // The recorded index is checked against the screen's present count; one past the end gives
      // null and is reported below.
      const connectionEntry* entry = sc && r.connectionIndex < sc->connections.count
                                         ? sc->connections.item[r.connectionIndex]
                                         : nullptr;
      // A refused connection file is named further down through entry->connection, so that pointer
      // must exist in this case.
      if (!entry || (!r.connectionFileFits && !entry->connection)) {
        vxcLogError(kSource, __LINE__);
        return;
      }
      w.open(u"li");
      if (r.monitor2) w.raw(u"Монитор 2 ");
      const stroka<char16_t> name = entry->displayName();
      // Screens are stored from 0 and shown from 1: index 0 reads as screen 1.
      w.raw(u"Экран " + vxutf::fromUtf8(std::to_string(r.screenIndex + 1)) + u" Соединение ");
      w.text(name.c_str() ? name.c_str() : u"").raw(u":<br><br>");
      incompatibleVersionList(w, r.options);
      if (!r.connectionFileFits) {
        const stroka<char16_t> file = entry->connection->displayName();
        w.raw(u"В соединении ").text(file.c_str() ? file.c_str() : u"").raw(u" указаны несовместимые параметры.<br>");
      }
      w.end();
    }
    w.end();
  }
  table.set_html(vxutf::toUtf8(w.str()));
  table.update(true);
}

// Loads a page with an empty body and the style sheets inlined, then sets the body's markup.
// fillTable comes last because it looks up the table created here.
void loadPage() {
  std::string document = "<style>\n";
  for (const char16_t* sheet : {u"common-body.css", u"command-button.css", u"options.css"})
    document += readSkinFile(sheet);
  document += "</style>\n</head>\n<body>\n</body>\n</html>\n";
  HTMLayoutLoadHtml(dlg.dialogWindow, reinterpret_cast<const std::uint8_t*>(document.data()),
                    static_cast<unsigned>(document.size()));
  element body = element::root_element(dlg.dialogWindow).find_first("body");
  if (!body) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  std::u16string html = u"<table class=\"scroll_table\" id=\"contents\" style=\"height:100%%\"></table>"
                        u"<div style=\"height:6em\">Изменить версию на:";
  // This id and those of the two buttons are the ones elementEvent compares with.
  html += optionsDialog_versionSelectHtml(dlg.chosenSpec, u"options_version");
  html += u"<br><button class=\"command deletebutton\" id=\"deleteParams\">";
  html += dlg.selection.config ? u"Удалить параметры и шаблоны\\соединения" : u"Удалить параметры";
  html += u"</button><br><button class=\"command cancelbutton\" id=\"cancelEditor\">Прервать редактирование</button>"
          u"</div>";
  body.set_html(vxutf::toUtf8(html));
  fillTable();
}

// The result is stored before the window is closed, so it is in place when the modal loop returns.
void endWith(int result) {
  dlg.result = result;
  if (dlg.dialogWindow) win_closeDialog(dlg.dialogWindow);
}

// Walks the refusals and not the list being shortened, so removals don't shift the index. The
// refusals must therefore not be part of that list.
void removeNamesOf(optionList& list, const incompatibleOptions& options) {
  for (const optionList* names : {&options.unknown, &options.wrongScope, &options.refusedValue})
    for (std::uint32_t i = 0; i < names->count(); ++i)
      if (const option* o = names->at(i)) list.remove(o->key.c_str());
}

// Removes everything the last check refused, from the list copy alone or from the whole
// configuration, and ends the dialog.
void deleteParams() {
  GUIConfigFile* config = dlg.selection.config;
  if (!config) {
    removeNamesOf(dlg.listCopy, dlg.rejected);
    endWith(versionItemsDeleted);
    return;
  }
  if (!dlg.rejected.isEmpty()) {
    // The common options are changed in a copy and handed back through setOptions, without a
    // screen or connection index.
    optionList common(config->options);
    removeNamesOf(common, dlg.rejected);
    config->setOptions(common, -1, -1, false);
  }
  if (!incompatibleVersionDlg::rejectedTemplates().empty()) {
    // Gathers the names to keep before the configuration's list is emptied. Their order is
    // preserved because a later template overrides an earlier one: A, B, C with B refused becomes
    // A, C.
    std::vector<std::string> kept;
    for (std::uint32_t i = 0; i < config->templateNames.count; ++i) {
      const stroka<char>* name = config->templateNames.item[i];
      if (!name) continue;
      bool refused = false;
      for (const GUITemplatesFile* t : incompatibleVersionDlg::rejectedTemplates())
        refused = refused || (t && std::strcmp(t->getName(), name->c_str()) == 0);
      if (!refused) kept.emplace_back(name->c_str());
    }
    config->clearTemplateNames();
    for (const std::string& name : kept) config->addTemplateName(name.c_str());
    // Option look-ups walk the resolved templates and not the names, so these must be resolved
    // again after the change.
    config->resolveTemplates();
  }
  for (const incompatibleConnection& r : incompatibleVersionDlg::rejectedConnections()) {
    const screen* original = config->getRecord(static_cast<int>(r.screenIndex), r.monitor2);
    if (!original) continue;
    // Each pass copies the screen as it now stands in the configuration, so a second refused entry
    // on the same screen keeps what the first pass changed.
    screen copy(*original);
    connectionEntry* entry = r.connectionIndex < copy.connections.count ? copy.connections.item[r.connectionIndex]
                                                                        : nullptr;
    if (!entry) continue;
    // The entry stays in its slot and loses only its connection file, so indexes in the remaining
    // findings still match.
    if (!r.connectionFileFits) {
      entry->name.clear();
      entry->connection = nullptr;
    }
    if (!r.options.isEmpty()) removeNamesOf(entry->options, r.options);
    config->setRecord(static_cast<int>(r.screenIndex), copy, r.monitor2);
  }
  // The entry function gives the list copy to the editor, so it is reloaded from what is left: the
  // selected entry's options, or the common ones when no entry is selected or found.
  const optionEditorSelection& s = dlg.selection;
  const screen* selected = config->getRecord(s.screenIndex, s.monitor2);
  if (s.screenIndex != -1 && s.connectionIndex != -1 && selected &&
      static_cast<std::uint32_t>(s.connectionIndex) < selected->connections.count &&
      selected->connections.item[s.connectionIndex])
    dlg.listCopy.assign(selected->connections.item[s.connectionIndex]->options);
  else dlg.listCopy.assign(config->options);
  endWith(versionItemsDeleted);
}

void onVersionSelect() {
  specPlugin* choice = nullptr;
  if (!optionsDialog_onVersionChanged(dlg.dialogWindow, &choice)) return;
  // Stored before the check, which reads it. If the version is refused, the dialog stays open with
  // the new findings, and a later deletion applies to this version. Choosing no version ends the
  // dialog at once.
  dlg.chosenSpec = choice;
  if (choice && !listsFitVersion()) {
    fillTable();
    return;
  }
  endWith(versionChosen);
}

// Returns true only for events it has handled. Escape does the same as the cancel button.
bool elementEvent(void*, HELEMENT, unsigned group, void* prms) {
  if (group == HANDLE_KEY) {
    const KEY_PARAMS& p = *static_cast<KEY_PARAMS*>(prms);
    if (p.cmd != KEY_DOWN || p.key_code != vxwin::VK_ESCAPE) return false;
    endWith(versionAbandoned);
    return true;
  }
  if (group != HANDLE_BEHAVIOR_EVENT) return false;
  BEHAVIOR_EVENT_PARAMS& p = *static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
  element source(p.he);
  if (!source) return false;
  const std::u16string id = source.attribute("id");
  if (p.cmd == BUTTON_CLICK && id == u"deleteParams") {
    deleteParams();
    return true;
  }
  if (p.cmd == BUTTON_CLICK && id == u"cancelEditor") {
    endWith(versionAbandoned);
    return true;
  }
  // The choice is read when the drop-down list closes.
  if (p.cmd == POPUP_DISMISSED && id == u"options_version") {
    onVersionSelect();
    return true;
  }
  return false;
}

// Ties the page loader and event handler to the window handle in dlg; the last callback ends the
// dialog as abandoned.
const dialogPageWindow kWindow{&dlg.dialogWindow, [](HWND) { loadPage(); }, elementEvent,
                               [](HWND) { endWith(versionAbandoned); }};

vxwin::LRESULT incompatibleVersionDlg_wndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  return dialogPage_wndProc(kWindow, hwnd, msg, wParam, lParam);
}

}  // namespace

// Shares its name with the class. Before "::" the language looks up only types and namespaces, so
// the qualified calls below still reach the class.
int incompatibleVersionDlg(const specRecord** chosen) {
  optionsEditor& editor = optionsEditorState();
  dlg.result = versionFits;
  dlg.selection = editor.selection();
  // Built anew because the findings carry the scope mask of the list being tested.
  dlg.rejected = incompatibleOptions(editor.editedConfig ? editor.editedConfig->options.mask()
                                                         : editor.workingList.mask());
  incompatibleVersionDlg::clearFindings();
  dlg.chosenSpec = chosen ? *chosen : nullptr;
  dlg.listCopy.assign(editor.workingList);
  // When everything fits, neither *chosen nor the editor's list is touched.
  if (listsFitVersion()) return versionFits;

  // A dialog that cannot be shown must not let the editor open as if everything fitted.
  if (!win_registerClass(incompatibleVersionDlg_wndProc, kWindowClass)) return versionAbandoned;
  HWND hwnd = dialogPage_create(kWindowClass, u"Невозможно установить версию Varnex " + versionText(),
                                vxwin::WS_POPUP | vxwin::WS_CAPTION | vxwin::WS_SYSMENU | vxwin::WS_THICKFRAME |
                                    vxwin::WS_MINIMIZEBOX,
                                -375, -275, 800, 400);
  if (!hwnd) {
    win_internalErrorBox(kSource, __LINE__, "incompatibleVersionDlg");
    return versionAbandoned;
  }
  dlg.dialogWindow = hwnd;
  win_modalLoop(&dlg.dialogWindow);
  // Both the version and the list are written back whatever the outcome, so the caller must go by
  // the returned result.
  if (chosen) *chosen = dlg.chosenSpec;
  editor.workingList.assign(dlg.listCopy);
  dlg.rejected.clear();
  return dlg.result;
}
