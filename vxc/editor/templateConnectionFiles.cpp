#include "vxc/editor/templateConnectionFiles.h"

#include "common/CLSI.h"
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/specLoad.h"
#include "common/textEncoding.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/writeFailure.h"
#include "vxc/editor/inputFileName.h"
#include "vxc/editor/optionsDialog.h"
#include "vxc/editor/policyListItem.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/templatesTab.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/textConfigTab.h"
#include "vxc/editor/videoPane.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/terminals/terminals_list.h"

#include <memory>
#include <string>
#include <vector>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "ui";

// The list item an element stands in: itself or its nearest container with a file name.
element itemOf(element e) {
  for (; e; e = e.parent())
    if (e.get_attribute("file")) return e;
  return element();
}

// The item's file name, narrowed; '?' for what a name cannot hold.
std::string fileNameOf(const element& e) {
  element item = itemOf(e);
  std::string name;
  if (const char16_t* file = item ? item.get_attribute("file") : nullptr)
    for (const char16_t* p = file; *p; ++p) name += *p > 126 ? '?' : static_cast<char>(*p);
  return name;
}

// Objects taken out of a registry stay alive: configurations, the baseline among them, may still point at
// them until they are resolved again.
template <class T>
void retire(T* object) {
  static std::vector<std::unique_ptr<T>> retired;
  retired.emplace_back(object);
}

bool hasUnsavedChanges() {
  const consoleState& s = console();
  return s.configModified || s.textConfigModified || s.screensModified || s.m2ScreensModified || s.dhcpPaneModified ||
         s.hostNameModified || isVideoPaneModified();
}

// Runs the option editor on a file's own list; true when the user applied a change.
bool editFileList(optionList& list, std::uint32_t kind, const std::string& name, bool readOnly) {
  const std::u16string title = bytesToWide(name);
  if (defaultSpecPlugin)
    return optionsDialog_editOptions(list, nullptr, nullptr, kind, defaultSpecPlugin, title.c_str(), -1, -1, false,
                                     readOnly);
  return optionsDialog_editFileOptions(list, nullptr, "", kind, title.c_str(), -1, -1, false, readOnly);
}

// Asks for a name, lets the user fill the new file and writes it; the written file is registered. True when a
// file was written.
template <class T>
bool createFile(bool templateKind, const std::string& proposal, const optionList* source, bool (*registerFile)(T*)) {
  std::string name = proposal;
  if (!inputFileNameDialog(templateKind, name)) return false;
  auto file = std::make_unique<T>(name.c_str());
  if (source) file->assign(*source);
  if (!editFileList(*file, templateKind ? optionsOfTemplate : optionsOfConnection, name, false)) return false;
  vxfs::forgetWriteFailure();
  if (!file->save()) {
    showSaveErrorBox(bytesToWide(name) + u".vxc");
    return false;
  }
  T* written = file.release();
  if (!registerFile(written)) delete written;
  return true;
}

// Runs the option editor on a registered file and writes it, with its comments; true when a change was applied
// and written. A failed write leaves the edit in memory, unsaved.
template <class T>
bool editAndSave(T& file, std::uint32_t kind, bool readOnly) {
  if (!editFileList(file, kind, file.name, readOnly)) return false;
  vxfs::forgetWriteFailure();
  if (!file.save()) {
    showSaveErrorBox(bytesToWide(file.name) + u".vxc");
    return false;
  }
  return true;
}

// The question before a file is deleted; terminals lists those whose settings the deletion changes.
bool confirmDelete(const char16_t* deletionOf, const std::string& name, const std::u16string& terminals,
                   const char16_t* question) {
  std::u16string text;
  if (!terminals.empty())
    text = deletionOf + bytesToWide(name) + u" повлияет на параметры следующих терминалов:\n" + terminals;
  text += question;
  return vxwin::messageBox(vxapp::mainWindow(), text, u"Внимание", vxwin::MB_YESNO) == vxwin::IDYES;
}

void showUndeletedFile(const std::u16string& path) {
  vxcLogError(kSource, __LINE__);
  vxwin::messageBox(vxapp::mainWindow(), u"Невозможно удалить файл " + path + u".", u"Ошибка", vxwin::MB_OK);
}

void removeFileReported(int folder, const std::string& name) {
  const std::u16string path = fileio::folder(folder) + bytesToWide(name) + u".vxc";
  if (vxfs::stat(path) == vxfs::Kind::missing) return;
  if (!vxfs::removeFile(path)) showUndeletedFile(path);
}

void showKeptFile(const char16_t* what, const std::string& name, const std::u16string& macs) {
  vxwin::messageBox(vxapp::mainWindow(),
                    u"Не удалось сохранить конфигурацию следующих терминалов:\n" + macs + what + bytesToWide(name) +
                        u" не удален.",
                    u"Ошибка", vxwin::MB_OK);
}

bool removeTemplateName(GUIConfigFile& config, const std::string& name) {
  std::vector<std::string> kept;
  bool found = false;
  for (const stroka<char>* n : config.templateNames) {
    if (!n) continue;
    if (name == n->c_str()) found = true;
    else kept.emplace_back(n->c_str());
  }
  if (!found) return false;
  config.clearTemplateNames();
  for (const std::string& n : kept) config.addTemplateName(n.c_str());
  config.resolveTemplates();
  return true;
}

// Entries of the monitor's screens that name the connection lose the name and the file; they and their
// correcting options stay.
bool unlinkConnection(configFile& config, bool monitor2, const std::string& name) {
  bool changed = false;
  for (screen* s : config.screens(monitor2)) {
    if (!s) continue;
    for (connectionEntry* entry : s->connections) {
      if (!entry || entry->name.length == 0 || compareNamesNoCase(entry->name.c_str(), name.c_str()) != 0) continue;
      entry->name.clear();
      entry->connection = nullptr;
      changed = true;
    }
  }
  return changed;
}

// Saves a terminal whose configuration lost the file; on failure its configuration on disk still names the
// file, so the old one is put back in memory and its MAC noted.
bool saveOrKeep(terminal* t, const GUIConfigFile& old, std::u16string& failed) {
  if (t->save()) return true;
  t->setConfig(old);
  char16_t mac[18];
  failed += t->mac.toColonText(mac);
  failed += u"\n";
  return false;
}

// Takes the file out of every terminal's configuration: `strip` edits a copy and tells whether it named the
// file. The terminal being edited with unsaved changes is only marked by `markEdited`; the others are saved, and
// one that cannot be keeps the file and adds its MAC to `failed`. False when the walk broke off.
template <class Strip, class Mark>
bool stripFromTerminals(Strip strip, Mark markEdited, std::u16string& failed) {
  terminalTable::cursor c(uiTerminals::all());
  while (c.next()) {
    terminal* t = c.get();
    if (!t) {
      vxcLogError(kSource, __LINE__);
      return false;
    }
    auto copy = std::make_unique<GUIConfigFile>(t->getConfig());
    if (!strip(*copy)) continue;
    auto old = std::make_unique<GUIConfigFile>(t->getConfig());
    t->setConfig(*copy);
    if (t == currentTerminal && hasUnsavedChanges()) markEdited();
    else saveOrKeep(t, *old, failed);
  }
  return true;
}

template <class T>
void retireRegistered(configRegistry<T>& registry, const std::string& name) {
  for (T* file : registry)
    if (file && compareNamesNoCase(file->name, name.c_str()) == 0) {
      registry.detach(file);
      retire(file);
      break;
    }
}

}  // namespace

void buildConnectionSourceList(bool monitor2) {
  element root = mainRoot();
  find_all_to_vector lists, menus;
  root.find_all(&lists, monitor2 ? "ul#M2_connections" : "ul#connections");
  root.find_all(&menus, monitor2 ? "menu#M2_add_connection2screen" : "menu#add_connection2screen");
  std::string items, menuItems;
  for (const GUIConnectionsFile* file : connectionRegistry) {
    if (!file) continue;
    items += connectionListItemHtml(*file, file->validate(defaultSpecPlugin, nullptr) ? "" : "error_curr", monitor2);
    markupWriter8 w;
    w.open("li").attr("id", monitor2 ? "M2_menuConn" : "menuConn").attr("file", std::string_view(file->name));
    menuItems += w.text(wideToUtf8(file->displayName().text)).end().raw("\n").str();
  }
  for (element& list : lists.elements) {
    list.set_html(items);
    list.update(true);
  }
  for (element& menu : menus.elements) menu.set_html(menuItems);
}

void newTemplateFile() {
  if (createFile(true, std::string(), nullptr, registerTemplate)) buildTemplateSourceList();
}

void editOrCopyTemplateFile(element owner) {
  const GUITemplatesFile* source = findTemplate(fileNameOf(owner).c_str());
  if (!source) return;
  if (createFile(true, std::string(source->name) + "_copy", source, registerTemplate)) buildTemplateSourceList();
}

void showTemplateFile(element owner, bool terminalList) {
  GUITemplatesFile* file = findTemplate(fileNameOf(owner).c_str());
  if (!file || !editAndSave(*file, optionsOfTemplate, terminalList)) return;
  buildTerminalTemplateList();
  buildTerminalOptionsList();
  buildTemplateSourceList();
  terminals_list::refreshItems();
}

void newConnectionFile() {
  if (!createFile(false, std::string(), nullptr, registerConnection)) return;
  buildConnectionSourceList(false);
  buildConnectionSourceList(true);
}

void copyConnectionFile(element owner) {
  const GUIConnectionsFile* source = findConnection(fileNameOf(owner).c_str());
  if (!source || !createFile(false, std::string(source->name) + "_copy", source, registerConnection)) return;
  buildConnectionSourceList(false);
  buildConnectionSourceList(true);
}

void editConnectionFile(element owner) {
  GUIConnectionsFile* file = findConnection(fileNameOf(owner).c_str());
  if (!file || !editAndSave(*file, optionsOfConnection, false)) return;
  buildScreensArea(false);
  buildScreensArea(true);
  buildConnectionSourceList(false);
  buildConnectionSourceList(true);
  terminals_list::refreshItems();
}

bool confirmTemplateDelete(element item) {
  const std::string name = fileNameOf(item);
  if (!findTemplate(name.c_str())) return false;
  return confirmDelete(u"Удаление шаблона ", name, optionsDialog_terminalsListingFile(name.c_str()),
                       u"Вы действительно хотите удалить шаблон?");
}

bool confirmConnectionDelete(element item) {
  const std::string name = fileNameOf(item);
  if (!findConnection(name.c_str())) return false;
  return confirmDelete(u"Удаление соединения ", name, optionsDialog_terminalsUsingFile(name.c_str()),
                       u"Вы действительно хотите удалить соединение?");
}

void deleteTemplateFile(element item) {
  const std::string name = fileNameOf(item);
  if (name.empty()) return;
  if (element owner = itemOf(item)) owner.destroy();
  std::u16string failed;
  const bool walked = stripFromTerminals([&name](GUIConfigFile& config) { return removeTemplateName(config, name); },
                                         [] { setConfigModified(true); }, failed);
  if (!failed.empty()) showKeptFile(u"Шаблон ", name, failed);
  if (walked && failed.empty()) {
    if (currentTerminal && removeTemplateName(baselineConfig, name)) setConfigModified(true);
    retireRegistered(templateRegistry, name);
    removeFileReported(fileio::templates, name);
  }
  buildTerminalOptionsList();
  buildTerminalTemplateList();
  buildTemplateSourceList();
  loadTextConfigEditor();
  terminals_list::refreshItems();
}

void deleteConnectionFile(element item) {
  const std::string name = fileNameOf(item);
  if (name.empty()) return;
  if (element owner = itemOf(item)) owner.destroy();
  const bool monitor2 = console().editingMonitor2;
  std::u16string failed;
  const bool walked = stripFromTerminals(
      [&name](GUIConfigFile& config) {
        const bool onMonitor2 = unlinkConnection(config, true, name);
        const bool onMonitor1 = unlinkConnection(config, false, name);
        return onMonitor2 || onMonitor1;
      },
      [monitor2] {
        if (monitor2) setM2ScreensConfigModified(true);
        else setScreensConfigModified(true);
      },
      failed);
  if (!failed.empty()) showKeptFile(u"Соединение ", name, failed);
  if (walked && failed.empty()) {
    if (currentTerminal) {
      // Restore writes the whole baseline back, and a configuration that names a missing connection file no
      // longer loads: both monitors of the baseline lose the reference, and each cleaned monitor is marked.
      if (unlinkConnection(baselineConfig, monitor2, name)) {
        if (monitor2) setM2ScreensConfigModified(true);
        else setScreensConfigModified(true);
      }
      if (unlinkConnection(baselineConfig, !monitor2, name)) {
        if (monitor2) setScreensConfigModified(true);
        else setM2ScreensConfigModified(true);
      }
    }
    retireRegistered(connectionRegistry, name);
    removeFileReported(fileio::connections, name);
  }
  buildScreensArea(true);
  buildScreensArea(false);
  buildConnectionSourceList(false);
  buildConnectionSourceList(true);
  terminals_list::refreshItems();
}

void removeTemplateSource(element owner) {
  if (confirmTemplateDelete(owner)) deleteTemplateFile(owner);
}

void removeConnectionSource(element owner) {
  if (confirmConnectionDelete(owner)) deleteConnectionFile(owner);
}
