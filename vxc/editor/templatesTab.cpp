/*
 * Draws the lists of the tab where a terminal's templates and options are edited, and carries the
 * user's changes back into `currentTerminal`. Each list is made as one HTML string from the model
 * and replaces what the page element held. Template changes are made on a copy of the
 * configuration, which is resolved and handed to `setConfig` before the lists that read it are
 * drawn again. For dragging and removal the direction is reversed: the page's template list is
 * changed first and then read back into the configuration. These edits end by refreshing the text
 * editor and setting the modified mark.
 */
#include "vxc/editor/templatesTab.h"

#include "common/CLSI.h"
#include "common/consoleMessages.h"
#include "common/optionList.h"
#include "common/specLoad.h"
#include "common/textEncoding.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "vxc/editor/configWrite.h"
#include "vxc/editor/effectiveValues.h"
#include "vxc/editor/optionsDialog.h"
#include "vxc/editor/policyListItem.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/terminalSelection.h"
#include "vxc/editor/textConfigTab.h"
#include "vxc/editor/videoPane.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"

#include <memory>
#include <string>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "ui";
constexpr const char* kTemplateImage = "template_l.png";

// Keeps the low byte of each UTF-16 unit and at most 63 characters, so U+0410 becomes byte 0x10
// and a 70-character key loses its last 7. Text outside Latin-1 does not survive, and two long
// keys that differ only after character 63 come out equal.
std::string narrowKey(const std::u16string& text) {
  std::string key;
  for (char16_t c : text) key += static_cast<char>(c & 0xFF);
  if (key.size() > 63) key.resize(63);
  return key;
}

// One item of the options list. Key, value and source are escaped, so a quote or "<" in a value still gives
// one item whose id is the key.
std::string optionItemHtml(const char* key, const char16_t* value, const char16_t* source, bool refused) {
  // A null key or value is shown as empty text. Key "a" with value "1" reads "a=1 ", followed by
  // the source between slashes.
  const std::string k = key ? key : "";
  const std::string v = wideToUtf8(value ? value : u"");
  markupWriter8 w;
  w.open("option").attr("id", k).attr("value", v);
  w.open("div").attr("class", refused ? "option option_error_ver" : "option");
  if (refused) w.attr("titleid", "error_ver");
  w.text(k + "=" + v + " ").open("div").attr("class", "source").text("/" + wideToUtf8(source) + "/");
  // The three ends close the source, the div around it and the option, in that order.
  return w.end().end().end().raw("\n").str();
}

// Appends the item of `key` when the terminal gets a value for it from somewhere but the version's default.
void listOption(std::string& html, const terminal& t, const char* key) {
  stroka<char16_t> value;
  stroka<char> sourceName;
  const specRecord* spec = t.getSpec();
  // Fills `value` and `sourceName` as well as telling the kind of source, so it has to run before
  // the check and the markup. `spec` is null when the caller found no specification for the
  // terminal.
  const int source = t.getConfig().valueSource(key, value, sourceName, spec);
  if (source == valueFromDefault) return;
  // A value that does not fit is still listed; the result only changes how its item is marked.
  const bool refused = checkOptionAgainstSpec(key, value.text, spec, optionScopeConfig) != optionFits;
  html += optionItemHtml(key, value.text, valueSourceText(source, sourceName.text).text, refused);
}

// An item of the terminal's own list. Its mark is "error_ver", for a template that fails against
// the terminal's specification; the source list uses "error_curr", for one that fails against the
// default plug-in. The fourth argument is ready-made attribute markup.
std::string terminalTemplateItemHtml(const GUITemplatesFile& file, bool refused) {
  return policyListItemHtml(refused ? "template error_ver" : "template", "template", kTemplateImage,
                            refused ? "titleid=\"error_ver\" draggable=\"true\"" : "draggable=\"true\"", file.name,
                            file.name, &file);
}

// The id "sourcetemplate" is what `addSelectedTemplateSource` searches for, so the two must change
// together.
std::string sourceTemplateItemHtml(const GUITemplatesFile& file, bool refused) {
  return policyListItemHtml(refused ? "template error_curr" : "template", "sourcetemplate", kTemplateImage,
                            refused ? "titleid=\"error_curr\" draggable=\"true\"" : "draggable=\"true\"", file.name,
                            file.name, &file);
}

}  // namespace

// The lists are empty here and are filled later by functions that find them by id, so an id
// changed here must be changed in those lookups too. The submenu "add_template2terminal" stands in
// two context menus, which is why `buildTemplateSourceList` fills every match and not just the
// first.
std::u16string buildTemplatesPanel() {
  return u"<div class=\"panels flow:vertical\">\n"
         u"<div class=\"terminalfill top\">\n"
         u"<div class=\"left\"><WIDGET type=\"select\" class=\"select_widget options_list\" "
         u"id=\"terminals_templates_options\" aria-label=\"Параметры терминала\"></WIDGET></div>\n"
         u"<div class=\"right\"><ul class=\"dstlist dstlist_ru tmpltlist\" id=\"templates_list\" "
         u"style=\"height:100%%; overflow: auto;\"></ul></div>\n"
         u"<ul id=\"thebar\"><li default><p class=\"caption\" style=\"foreground-image:url(template.png)\">Шаблоны</p>"
         u"<div class=\"trash\" id=\"trash\">Тащить сюда, чтобы удалить из списка.</div>"
         u"<div class=\"content sourcetmpltlist\"><div class=\"panels\">"
         u"<ul class=\"sourcelist sourcetmpltlist templates\" id=\"templates\"></ul></div></div></li></ul>\n"
         u"</div>\n"
         u"<button id=\"add_option\" class=\"command addbutton\">Добавить новый параметр</button>"
         u"<button id=\"save_config\" class=\"command savebutton\" disabled>Сохранить</button>"
         u"<button id=\"restore_config\" class=\"command cancelbutton\" disabled>Восстановить</button>\n"
         u"</div>\n"
         u"<popup><menu id=\"templates_target_context\" class=\"context\">"
         u"<li id=\"templates_add\">Добавить шаблон из списка <menu id=\"add_template2terminal\"></menu></li>"
         u"</menu></popup>\n"
         u"<popup><menu id=\"template_target_context\" class=\"context\">"
         u"<li id=\"templates_target_show\">Показать шаблон</li>"
         u"<li id=\"templates_add\">Добавить шаблон из списка <menu id=\"add_template2terminal\"></menu></li>"
         u"<li id=\"templates_target_delete\">Удалить шаблон</li>"
         u"</menu></popup>\n"
         u"<popup><menu id=\"options_context\">"
         u"<li id=\"terminals_options_new\">Добавить новый параметр</li>"
         u"<li id=\"terminals_options_edit\">Редактировать параметр</li>"
         u"<li id=\"terminals_options_remove\">Удалить параметр из конфигурационного файла терминала</li>"
         u"</menu></popup>\n"
         u"<popup><menu id=\"all_template_source_context\">"
         u"<li id=\"templates_source_new\">Создать новый шаблон</li>"
         u"<li id=\"templates_source_edit\">Редактировать шаблон</li>"
         u"<li id=\"templates_source_copy\">Сделать копию шаблона</li>"
         u"</menu></popup>\n"
         u"<popup><menu id=\"templates_source_context\">"
         u"<li id=\"templates_source_new\">Создать новый шаблон</li>"
         u"<li id=\"templates_source_add\">Добавить шаблон в терминал</li>"
         u"<li id=\"templates_source_edit\">Редактировать шаблон</li>"
         u"<li id=\"templates_source_copy\">Сделать копию шаблона</li>"
         u"<li id=\"templates_source_remove\">Удалить шаблон</li>"
         u"</menu></popup>\n"
         u"<popup><menu id=\"sourcetmpltlist_context\">"
         u"<li id=\"templates_source_new\">Создать новый шаблон</li>"
         u"</menu></popup>\n";
}

// With a specification, its options are walked in its own order and each is asked for its value.
// Without one, the keys come from the general template, the terminal's resolved templates and its
// own options. The templates must therefore be resolved before this runs.
void buildTerminalOptionsList() {
  element widget = mainRoot().find_first("widget#terminals_templates_options");
  if (!widget) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // Clearing comes before the terminal check, so that with no terminal selected the widget ends up
  // empty instead of showing the previous one's options.
  if (widget.children_count() > 0) widget.clear();
  if (!currentTerminal) return;
  const terminal& t = *currentTerminal;
  std::string html;
  if (const specRecord* spec = t.getSpec()) {
    const std::int32_t count = spec->count ? spec->count() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
      const optionDescriptor* d = spec->byIndex(i);
      // A broken descriptor ends the build before `set_html`, so the widget stays empty and no
      // partial list is shown.
      if (!d || !d->name) {
        vxcLogError(kSource, __LINE__);
        return;
      }
      listOption(html, t, d->name);
    }
  } else {
    // The merged list only supplies the keys. `listOption` asks the configuration again for each
    // value and its source, so the values shown do not depend on how the merge settles a key set
    // twice.
    optionList merged(allTemplate);
    for (const GUITemplatesFile* file : t.getConfig().resolvedTemplates)
      if (file) merged.merge(*file);
    merged.merge(t.getConfig().options);
    for (std::uint32_t i = 0; i < merged.count(); ++i)
      if (const option* o = merged.at(i)) listOption(html, t, o->key.text);
  }
  widget.set_html(html);
  widget.update(true);
  selectConfigOption("");
}

// Makes the item of `key` current. A null, empty or unknown key falls back to the first item, and
// an empty list is left alone.
void selectConfigOption(const char* key) {
  if (!currentTerminal) return;
  element widget = mainRoot().find_first("widget#terminals_templates_options");
  if (!widget) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  if (widget.children_count() == 0) return;
  element item;
  if (key && key[0]) {
    find_all_to_vector options;
    widget.find_all(&options, "option");
    // The id is narrowed before the comparison, so `key` must be in the same form: single bytes,
    // at most 63 of them.
    for (element& o : options.elements)
      if (narrowKey(o.attribute("id")) == key) {
        item = o;
        break;
      }
  }
  if (!item) item = widget.child(0);
  if (item) item.set_state(STATE_CURRENT | STATE_ACTIVE, 0, true);
}

// Removes the current item's key from the terminal's own options. A key that only a template sets
// is not among them, so nothing is rebuilt or marked. When a template sets the same key too, the
// item can stay in the rebuilt list, now with the template as its source.
void removeTerminalConfigOption() {
  if (!currentTerminal) return;
  element widget = mainRoot().find_first("widget#terminals_templates_options");
  if (!widget) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  element item = widget.find_first("option:current");
  if (!item) return;
  // The key is copied out first, because the rebuild below replaces the page items.
  const std::string key = narrowKey(item.attribute("id"));
  if (!currentTerminal->getConfig().options.remove(key.c_str())) return;
  buildTerminalOptionsList();
  loadTextConfigEditor();
  selectConfigOption("");
  setConfigModified(true);
}

void buildTerminalTemplateList() {
  element list = mainRoot().find_first("ul#templates_list");
  if (!list) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  list.clear();
  std::string html;
  if (currentTerminal) {
    const specRecord* spec = currentTerminal->getSpec();
    // Items come from the resolved templates and not from the names, so a configuration changed by
    // name has to be resolved before it is drawn.
    for (const GUITemplatesFile* file : currentTerminal->getConfig().resolvedTemplates)
      if (file) html += terminalTemplateItemHtml(*file, !file->validate(spec, nullptr));
  }
  list.set_html(html);
  list.update(true);
}

void buildTemplateSourceList() {
  element root = mainRoot();
  element list = root.find_first("ul#templates");
  if (!list) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  find_all_to_vector menus;
  root.find_all(&menus, "menu#add_template2terminal");
  // The source list belongs to no terminal, so its templates are checked against the default
  // plug-in.
  const bool generalFits = allTemplate.validate(defaultSpecPlugin, nullptr);
  // The general template is put first and built separately: unlike the registered ones it is not
  // draggable and gets no entry in the menus.
  std::string html = policyListItemHtml(generalFits ? "all_template all_vxc" : "template all_vxc error_curr",
                                        "sourcetemplate", kTemplateImage, generalFits ? "" : "titleid=\"error_curr\"",
                                        "all", "all", &allTemplate);
  std::string menuHtml;
  for (const GUITemplatesFile* file : templateRegistry) {
    if (!file) continue;
    html += sourceTemplateItemHtml(*file, !file->validate(defaultSpecPlugin, nullptr));
    const std::string_view name(file->name);
    // `addTemplateFromMenu` reads the name back from the `file` attribute set here.
    menuHtml += markupWriter8().open("li").attr("id", "menuTmplt").attr("file", name).text(name).end().raw("\n").str();
  }
  list.set_html(html);
  list.update(true);
  for (element& menu : menus.elements) menu.set_html(menuHtml);
}

void addTemplateToTerminal(const char* name) {
  if (!currentTerminal) return;
  if (!name || !name[0]) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // Working on a copy lets the new name and the templates resolved from it reach the terminal
  // together through `setConfig`. The list builders below read the terminal's configuration, so
  // they have to come after it.
  auto copy = std::make_unique<GUIConfigFile>(currentTerminal->getConfig());
  copy->addTemplateName(name);  // the 101st name is refused and reported by the list
  copy->resolveTemplates();
  currentTerminal->setConfig(*copy);
  buildTerminalTemplateList();
  // The options the template brings show at once, as after a drop: the list is what the configuration amounts to.
  buildTerminalOptionsList();
  loadTextConfigEditor();
  setConfigModified(true);
}

void addTemplateFromMenu(element item) {
  if (!currentTerminal) return;
  if (!item) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  addTemplateToTerminal(narrowKey(item.attribute("file")).c_str());
}

void addSelectedTemplateSource(element owner) {
  if (!currentTerminal || !owner) return;
  // The command may come from a part inside the item, so the search climbs to the list item that
  // carries the file name.
  element item = owner.select_parent("li#sourcetemplate");
  if (!item) return;
  addTemplateToTerminal(narrowKey(item.attribute("file")).c_str());
}

void removeTemplateFromTerminal(element owner) {
  // The menu may have been opened on a part of the item: the item goes as a whole.
  element item = owner;
  while (item && !item.get_attribute("file")) item = item.parent();
  // Destroying the page item is the removal itself: the call below rebuilds the template names
  // from the items that remain.
  if (item) item.destroy();
  updateTemplateListAfterDrop();
}

// Makes the page's template list the terminal's configuration, in page order. If the items read b,
// a after a drag, the names are cleared and b, then a, are added. The items are adjusted in place,
// so `buildTerminalTemplateList` is not needed here.
void updateTemplateListAfterDrop() {
  element list = mainRoot().find_first("ul#templates_list");
  if (!list) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  if (!currentTerminal) {
    // Without a terminal there is nothing to hold a dropped item, so the list is emptied again.
    list.clear();
    return;
  }
  const specRecord* spec = currentTerminal->getSpec();
  auto copy = std::make_unique<GUIConfigFile>(currentTerminal->getConfig());
  copy->clearTemplateNames();
  for (unsigned i = 0; i < list.children_count(); ++i) {
    element child = list.child(i);
    const char16_t* file = child ? child.get_attribute("file") : nullptr;
    if (!file) continue;
    const std::string name = narrowKey(file);
    copy->addTemplateName(name.c_str());
    // A name that is not registered is still kept in the configuration and is not marked as
    // refused.
    const GUITemplatesFile* registered = findTemplate(name.c_str());
    const bool refused = registered && !registered->validate(spec, nullptr);
    // An item dropped from the source list arrives with that list's id and its mark for the
    // default plug-in. Class, id and title are rewritten so that it matches the terminal's own
    // items and is judged by the terminal's specification.
    child.set_attribute("class", refused ? u"template error_ver" : u"template");
    child.set_attribute("id", u"template");
    child.set_attribute("titleid", refused ? u"error_ver" : u"");
  }
  // Resolving waits until all names are in, and comes before the options list is built, which
  // reads the resolved templates.
  copy->resolveTemplates();
  currentTerminal->setConfig(*copy);
  buildTerminalOptionsList();
  loadTextConfigEditor();
  refreshTerminalRow(currentTerminal);
  setConfigModified(true);
}

// Makes the version select show the current terminal's version, in terminals mode only. The pseudo
// terminal is first put back to the default version if it has another one.
void syncVersionSelect() {
  if (!currentTerminal || console().consoleMode != terminalsMode) return;
  element select = mainRoot().find_first("select#options_version");
  if (!select) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  terminal& t = *currentTerminal;
  if (pseudoTerminalSelected && compareNamesNoCase(t.version, defaultSpecVersion) != 0)
    t.terminalID::setVersion(defaultSpecVersion);
  // "noversion" stands for a terminal without a specification, or whose specification names no
  // version. If no option of the select has the resulting value, its selection is left as it was.
  const char* shown = t.getSpec() && t.getSpec()->version ? t.getSpec()->version : "noversion";
  find_all_to_vector options;
  select.find_all(&options, "option");
  for (element& o : options.elements)
    if (compareNamesNoCase(narrowKey(o.attribute("value")).c_str(), shown) == 0)
      o.set_state(STATE_CURRENT | STATE_CHECKED, 0, true);
}

void onVersionChanged() {
  if (!currentTerminal) return;
  if (!mainRoot().find_first("select#options_version")) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // A version without a loaded plug-in has been shown to the user; the terminal is then without one.
  specPlugin* chosen = nullptr;
  // The pointer is reset when the call returns false, even if it was filled in, so `setVersion`
  // then receives null.
  if (!optionsDialog_onVersionChanged(vxapp::mainWindow(), &chosen)) chosen = nullptr;
  currentTerminal->setVersion(chosen);
  showCurrentTerminalVersion();
}

void showCurrentTerminalVersion() {
  if (!currentTerminal) return;
  // The panes are refreshed first, so the text check that follows runs on what is drawn for the
  // new version.
  refreshConfigPanes();
  if (console().shownEditorTab == textTab) testTextConfig(false);
}
