/*
 * Draws the screens of a terminal's two monitors as HTML lists of connections and turns the user's
 * changes back into the terminal's configuration. The page counts screens and connections from 1,
 * the configuration from 0, so the conversions happen wherever attributes are read or written.
 * Removals change the page first and go through syncScreensFromPage, which rebuilds the
 * configuration from the lists; additions and option edits change a copy of the configuration,
 * which is stored only on success. The panel has to be in the page before buildScreensArea runs,
 * because that function fills elements the panel supplies.
 */
#include "vxc/editor/screens.h"

#include "common/CLSI.h"
#include "common/configFile.h"
#include "common/consoleMessages.h"
#include "common/textCompare.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/win/msgbox.h"
#include "platform/win/utf.h"
#include "vxc/editor/optionsDialog.h"
#include "vxc/editor/policyListItem.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/textConfigTab.h"
#include "vxc/model/terminal.h"
#include "vxc/model/versionCompatibility.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"

#include <string>
#include <vector>

using htmlayout::dom::element;

// Counted from 0. The initial -1 is refused by addConnectionToScreen, so a menu choice made before
// a screen was noted adds nothing.
std::int32_t menuScreenIndex = -1;
// The file that addConnectionToScreenFromMenu adds; while it is empty, addConnectionToScreen
// refuses the call.
std::u16string menuConnectionFile;

namespace {

constexpr const char* kSource = "ui";
// The limit is also built into the index tests against 3 in addConnectionToScreen and
// screenIndexAt and into the two-by-two layout in buildScreensArea; change them together.
constexpr int kMaxScreens = 4;
constexpr char16_t kHiddenScreenRefusal[] = u"Скрытый экран может содержать не более 1 соединения";

// Goes in front of ids and classes so that both monitors' panels can stand in one page: "screens"
// becomes "M2_screens". Lookups must use the same prefix as the markup.
std::string prefix(bool monitor2) { return monitor2 ? "M2_" : ""; }
bool editedMonitor() { return console().editingMonitor2; }

void warn(const char16_t* text, const char16_t* caption) {
  vxwin::messageBox(vxapp::mainWindow(), text, caption, vxwin::MB_OK);
}

const specRecord* versionSpec() { return currentTerminal ? currentTerminal->getSpec() : nullptr; }

bool versionRejects(const connectionEntry& entry) {
  // The check needs somewhere to put this result, but only its return value counts here.
  bool fileFits = true;
  return !checkConnectionAgainstVersion(entry, versionSpec(), fileFits, nullptr);
}

// Only the presence of text counts, not its number: an "autostart_delay" of "0" gives the timer
// class as well.
bool hasTimer(const connectionEntry& entry) {
  const option* o = entry.findOption("autostart_delay");
  return o && o->value.c_str() && *o->value.c_str();
}

// A rejected entry with a delay on monitor 2 gets "M2_connectionVsCorrection error_ver timer".
// Both rendering and renumberItems take the class from here, so a dropped item ends up looking
// like a drawn one.
std::string itemClass(const connectionEntry& entry, bool monitor2) {
  std::string cls = prefix(monitor2) + "connectionVsCorrection";
  if (versionRejects(entry)) cls += " error_ver";
  if (hasTimer(entry)) cls += " timer";
  return cls;
}

// For monitor 2 and number 2 this gives "M2_dstlist M2_dstlist_ru M2_connectionlist
// M2_connections_list2_ru".
std::string screenListClasses(bool monitor2, int number) {
  const std::string p = prefix(monitor2);
  return p + "dstlist dstlist_ru " + p + "connectionlist " + p + "connections_list" + std::to_string(number) + "_ru";
}

// Drawn when a monitor has no screens. Its list carries screen "1" and the usual id, so
// screenIndexAt resolves it to index 0 like a real first screen.
std::string placeholderScreen(bool monitor2) {
  const std::string p = prefix(monitor2);
  markupWriter8 w;
  w.open("div").attr("class", p + "screen1").open("ul").attr("class", screenListClasses(monitor2, 1));
  return w.attr("screen", "1").attr("id", p + "connections_list1").finish();
}

connectionEntry* newEntry() {
  auto* entry = vxNew<connectionEntry>();
  if (!entry) vxcLogError(kSource, __LINE__);
  return entry;
}

// Appends a fresh empty entry; false (reported) when the screen is full or memory runs out.
bool appendEmptyEntry(screen& s) {
  connectionEntry* entry = newEntry();
  if (!entry) return false;
  if (s.connections.push(entry)) return true;
  // The list did not take the entry, so it is still owned here and must be freed.
  delete entry;
  return false;
}

// Monitor 2 may be without screens; what the page shows there as its placeholder becomes a real screen.
bool ensureScreen(GUIConfigFile& copy, bool monitor2) {
  if (copy.screens(monitor2).count > 0) return true;
  // Only monitor 2 may have no screens; syncScreensFromPage keeps at least one on monitor 1, so a
  // count of 0 there is an error and not something to fill in.
  if (!monitor2) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  return copy.addScreen(true);
}

// Opens the option editor on one entry's correcting options; true when the user applied a change. The editor
// writes what it applies into that entry of `copy`.
bool editEntryOptions(GUIConfigFile& copy, optionList& list, const char16_t* title, int screenIndex, int entryIndex,
                      bool monitor2) {
  // With a version plug-in the options are edited through it; without one the manual rows of names
  // and values are used. currentTerminal must not be null, which both callers test first.
  if (specPlugin* spec = currentTerminal->getSpec())
    return optionsDialog_editOptions(list, &copy, nullptr, optionsOfConnection, spec, title, screenIndex, entryIndex,
                                     monitor2, false);
  return optionsDialog_editFileOptions(list, &copy, "", optionsOfConnection, title, screenIndex, entryIndex, monitor2,
                                       false);
}

std::vector<element> collect(const element& area, const char* selector) {
  find_all_to_vector found;
  // find_all takes a format string, so the selector is passed as an argument and a percent sign in
  // it would stay text.
  area.find_all(&found, "%s", selector);
  return found.elements;
}

}  // namespace

// Writes the fixed frame of one monitor's editor: the screens area, the source list of
// connections, the buttons and the context menus. The area holds just one empty list here;
// buildScreensArea replaces it with the real screens.
std::u16string buildScreensPanel(bool monitor2) {
  const std::string p = prefix(monitor2);
  std::string h;
  h += "<div class=\"panels\" id=\"" + p + "panels\" style=\"flow:vertical\">";
  h += "<div class=\"terminalfill top\">";
  h += "<div class=\"" + p + "screens\" id=\"" + p + "screens\"><div class=\"" + p + "screen\"><ul class=\"" + p +
       "dstlist " + p + "dstlist_ru " + p + "connectionlist " + p + "connections_list1_ru\" id=\"" + p +
       "connections_list1\"></ul></div></div>";
  h += "<ul id=\"thebar\"><li default><p class=\"caption\" style=\"foreground-image:url(connections.png)\">"
       "Соединения</p>";
  h += "<div class=\"" + p + "trash\" id=\"" + p + "trash\">Тащить сюда, чтобы удалить из списка.</div>";
  h += "<div class=\"content " + p + "sourceconnectionlist\"><div class=\"panels\"><ul class=\"" + p + "sourcelist " +
       p + "sourceconnectionlist " + p + "connections\" id=\"" + p + "connections\"></ul></div></div></li></ul>";
  h += "</div>";
  h += "<button id=\"" + p + "add_screen\" class=\"command addbutton\">Добавить новый экран</button>";
  h += "<button id=\"" + p + "save_screens_config\" class=\"command savebutton\" disabled>Сохранить</button>";
  h += "<button id=\"" + p + "restore_screens_config\" class=\"command cancelbutton\" disabled>Восстановить</button>";
  h += "</div>";
  // Both helpers put the monitor prefix before the id, so menu ids differ between the two panels
  // although the code for them is shared.
  const auto item = [&](const char* id, const char* text) { return "<li id=\"" + p + id + "\">" + text + "</li>"; };
  const auto submenu = [&](const char* id, const char* text, const char* sub) {
    return "<li id=\"" + p + id + "\">" + text + "<menu id=\"" + p + sub + "\"></menu></li>";
  };
  h += "<popup><menu id=\"" + p + "connectionVsCorrection_context\" class=\"context\">" +
       item("connectionVsCorrection_new", "Добавить новое соединение вручную") +
       submenu("connectionVsCorrection_add", "Добавить соединение из списка ", "add_connection2screen") +
       item("connectionVsCorrection_edit", "Корректировать параметры") +
       item("connectionVsCorrection_delete", "Удалить соединение из экрана") + "</menu></popup>";
  h += "<popup><menu id=\"" + p + "connections_source_context\" class=\"context\">" +
       item("connections_source_new", "Создать новое соединение") +
       submenu("connections_source_add", "Добавить соединение в ...", "add_source_connection2screen") +
       item("connections_source_edit", "Редактировать соединение") +
       item("connections_source_copy", "Сделать копию соединения") +
       item("connections_source_remove", "Удалить соединение") + "</menu></popup>";
  h += "<popup><menu id=\"" + p + "sourceconnectionlist_context\">" +
       item("connections_source_new", "Создать новое соединение") + "</menu></popup>";
  // All four menus are made at once, whatever the number of screens, because buildScreensArea
  // looks up the box "screen_hidden" plus the number for each screen it draws and gives up when
  // one is not there.
  for (int n = 1; n <= kMaxScreens; ++n) {
    const std::string number = std::to_string(n);
    h += "<popup><menu id=\"" + p + "screen_context" + number + "\" class=\"context\">" +
         item("screen_new", "Создать новый экран") +
         item("connectionVsCorrection_new", "Добавить новое соединение вручную") +
         submenu("connectionVsCorrection_add", "Добавить соединение из списка ", "add_connection2screen") +
         "<li><button type=\"checkbox\" id=\"" + p + "screen_hidden" + number + "\">&nbsp;</button>Скрытый экран</li>" +
         item("screen_remove", "Удалить экран") + "</menu></popup>";
  }
  // The narrow literals and the text built from them are UTF-8; the page takes UTF-16.
  return vxutf::fromUtf8(h);
}

std::u16string buildWorkplace1Panel() { return buildScreensPanel(false); }

// Puts the choice of display mode above the ordinary monitor 2 panel and a notice for the mode
// without separate screens below it. Both the panel and the notice are in the markup.
std::u16string buildWorkplace2Panel() {
  std::u16string h =
      u"<div class=\"div_h\" id=\"div_btns\" style=\"width:max-intrinsic\">"
      u"<div><button type=\"radio\" id=\"radio_extend_desktop\" name=\"workplace_type\" value=\"1\" checked>"
      u"Объединить дисплеи</button></div>"
      u"<div><button type=\"radio\" id=\"radio_second_monitor\" name=\"workplace_type\" value=\"2\">"
      u"Разделить дисплеи</button></div>"
      u"<div><button type=\"checkbox\" id=\"check_second_monitor\">"
      u"Настроить отдельную сессию на втором мониторе для Pi 4</button></div>"
      u"<div></div>"
      u"<div><button id=\"apply_type\" class=\"command savebutton\">"
      u"Применить и сохранить конфигурацию терминала</button></div></div>";
  h += buildScreensPanel(true);
  h += u"<div id=\"div_M2_noscreens\" style=\"height:100%;width:100%;font-size:18pt;vertical-align:middle;"
       u"text-align:center\">RDP сессия первого монитора растягивается на второй монитор</div>";
  return h;
}

// Makes the list item of one screen entry. The preview shows the connection file's options merged
// with the entry's own, while class, tooltip and icon tell whether the version rejects the entry
// and whether it has options of its own. Gives empty text without a terminal.
std::string renderScreenConnection(const connectionEntry& entry, const char* extraAttributes, bool monitor2) {
  if (!currentTerminal) return std::string();
  optionList merged(optionScopeConnection);
  // An entry may have no connection file behind it, as a manual one does; then its own options are
  // all there is to show.
  if (entry.connection) merged.merge(*entry.connection);
  merged.merge(entry.options);
  const bool rejected = versionRejects(entry);
  std::string extra = extraAttributes ? extraAttributes : "";
  // The leading space separates this from the caller's attributes, which may end in a quote.
  if (rejected) extra += " titleid=\"error_ver\"";
  const stroka<char16_t> label = entry.displayName();
  const std::string labelText = vxutf::toUtf8(label.c_str() ? label.c_str() : u"");
  const std::string id = prefix(monitor2) + "connectionVsCorrection";
  // The icon alone tells whether the entry changes its connection's options: it says so to a screen reader too.
  const bool own = entry.options.count() > 0;
  return policyListItemHtml(itemClass(entry, monitor2).c_str(), id.c_str(),
                            own ? "connection_fix.png" : "connection.png", extra.c_str(),
                            entry.name.c_str() ? entry.name.c_str() : "", labelText.c_str(), &merged,
                            own ? "С собственными параметрами" : "Без собственных параметров");
}

std::string renderScreenConnections(const screen* s, int screenIndex, bool monitor2) {
  // A screen that counts as empty can still hold a blank entry, such as the one addScreen puts in;
  // returning here keeps it from being drawn as an item.
  if (!s || !currentTerminal || currentTerminal->getConfig().isScreenEmpty(screenIndex, monitor2)) return std::string();
  std::string out;
  for (std::uint32_t m = 0; m < s->connections.count; ++m) {
    const connectionEntry* entry = s->connections.at(m);
    if (!entry) {
      vxcLogError(kSource, __LINE__);
      break;
    }
    // Both numbers count from 1, so index 0 is written as "1". readScreenItem uses them later to
    // find the entry again, and treats 0 as absent.
    const std::string extra = "screen = \"" + std::to_string(screenIndex + 1) + "\" connection = \"" +
                              std::to_string(m + 1) + "\" draggable=\"true\"";
    out += renderScreenConnection(*entry, extra.c_str(), monitor2);
  }
  return out;
}

// Redraws one monitor's screens from the configuration, sets the boxes for hidden screens and
// refills the submenu that lists the screens. Page changes not yet read by syncScreensFromPage are
// lost.
void buildScreensArea(bool monitor2) {
  const std::string p = prefix(monitor2);
  element root = mainRoot();
  element area = root.find_first("div#%sscreens", p.c_str());
  if (!area) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  if (area.children_count() > 0) area.clear();
  // Without a terminal the count is 0, which leads to the placeholder and an empty submenu.
  const std::uint32_t count = currentTerminal ? currentTerminal->getConfig().screens(monitor2).count : 0;
  std::string text;
  if (count == 0) {
    text = placeholderScreen(monitor2);
  } else {
    const GUIConfigFile& config = currentTerminal->getConfig();
    std::vector<std::string> screens;
    for (std::uint32_t i = 0; i < count; ++i) {
      const int n = int(i) + 1;
      const bool hidden = config.isScreenHidden(int(i), monitor2);
      element box = root.find_first("button#%sscreen_hidden%d", p.c_str(), n);
      if (!box) {
        vxcLogError(kSource, __LINE__);
        return;
      }
      // One call sets or clears the checked bit: the first argument holds the bits to set, the
      // second those to clear.
      box.set_state(hidden ? STATE_CHECKED : 0, hidden ? 0 : STATE_CHECKED, true);
      std::string cls = p + "screen" + std::to_string(n);
      // readScreenList compares this class text exactly to learn whether a screen is hidden, so
      // the order and the single space must match there.
      if (hidden) cls += " " + p + "hiddenscreen";
      markupWriter8 w;
      w.open("div").attr("class", cls).open("ul").attr("class", screenListClasses(monitor2, n));
      w.attr("screen", std::to_string(n)).attr("id", p + "connections_list" + std::to_string(n));
      // The items are finished markup whose outside text is already escaped, so they go in raw;
      // escaping again would show the tags as text.
      screens.push_back(w.raw(renderScreenConnections(config.getRecord(int(i), monitor2), int(i), monitor2)).finish());
    }
    // Four screens are drawn as two groups, 1 and 2, then 3 and 4. The inner groups repeat the id
    // of the outer area, but in document order the outer one comes first, so a search from the
    // root still finds the whole area and its four lists in order.
    if (count == 4) {
      markupWriter8 w;
      w.open("div").attr("height", "100%");
      w.open("div").attr("class", p + "screens").attr("id", p + "screens").raw(screens[0]).raw(screens[1]).end();
      w.open("div").attr("class", p + "screens").attr("id", p + "screens").raw(screens[2]).raw(screens[3]).end();
      text = w.finish();
    } else {
      for (const std::string& s : screens) text += s;
    }
  }
  area.set_html(text);
  area.update();
  element menu = root.find_first("menu#%sadd_source_connection2screen", p.c_str());
  if (!menu) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  markupWriter8 items;
  for (std::uint32_t n = 1; n <= count; ++n)
    items.open("li")
        .attr("id", p + "menuScreen")
        .attr("screen", std::to_string(n))
        .text("Экран " + std::to_string(n))
        .end();
  // Replaces the earlier items, so the submenu offers exactly the screens just drawn;
  // addConnectionToScreenFromMenu reads the number back from the "screen" attribute.
  menu.set_html(items.str());
}

// Each monitor has its own mark, so changing the screens of one does not mark the other.
void markScreensModified() {
  if (editedMonitor()) setM2ScreensConfigModified(true);
  else setScreensConfigModified(true);
}

namespace {

// What an item of a screen's list gets once the page is read: its class, its version mark and its new place.
struct renumber {
  element item;
  std::u16string cls, titleid;
  int screenNumber, connectionNumber;
};

// The connection an item of the page stands for: a copy of the editor's entry it was moved from (its "screen"
// and "connection"), or a new entry of the connection file it names ("file"); null (reported) when it names
// neither, the entry is gone or memory runs out.
connectionEntry* readScreenItem(const element& item, const GUIConfigFile& before, bool monitor2) {
  const char16_t* screenText = item.get_attribute("screen");
  const char16_t* connectionText = item.get_attribute("connection");
  const int fromScreen = screenText ? wideToInt(screenText) : 0;
  const int fromConnection = connectionText ? wideToInt(connectionText) : 0;
  const std::u16string file = item.attribute("file");
  // Both numbers are needed. They take precedence over "file", which drawn items carry too; going
  // by the file alone would lose the entry's own options when it is moved.
  const bool fromEditor = fromScreen > 0 && fromConnection > 0;
  if (file.empty() && !fromEditor) {
    vxcLogError(kSource, __LINE__);
    return nullptr;
  }
  connectionEntry* entry = newEntry();
  if (!entry) return nullptr;
  if (fromEditor) {
    const screen* old = before.getRecord(fromScreen - 1, monitor2);
    // Connection "3" becomes index 2 and needs at least three entries. fromConnection is at least
    // 1 here, so the subtraction cannot wrap.
    const connectionEntry* source = old && std::uint32_t(fromConnection - 1) < old->connections.count
                                        ? old->connections.at(fromConnection - 1)
                                        : nullptr;
    if (!source) {
      delete entry;
      vxcLogError(kSource, __LINE__);
      return nullptr;
    }
    // A copy is made because the old configuration must stay intact: later items are still looked
    // up in it by their old numbers.
    entry->assign(*source);
  } else {
    const std::string name = vxutf::toUtf8(file);
    entry->name = name.c_str();
    entry->connection = findConnection(name.c_str());
  }
  return entry;
}

// Reads the list of screen k (from 0) into target, with the screen's hidden mark from the page's boxes, and
// notes what each item gets; false (reported) at an item that does not read.
bool readScreenList(const element& list, std::size_t k, const std::vector<element>& boxes, const GUIConfigFile& before,
                    bool monitor2, screen& target, std::vector<renumber>& updates) {
  for (unsigned c = 0; c < list.children_count(); ++c) {
    element item = list.child(c);
    if (!item) {
      vxcLogError(kSource, __LINE__);
      return false;
    }
    connectionEntry* entry = readScreenItem(item, before, monitor2);
    if (!entry) return false;
    const bool rejected = versionRejects(*entry);
    std::u16string cls = vxutf::fromUtf8(itemClass(*entry, monitor2));
    if (!target.connections.push(entry)) delete entry;
    // The new numbers come from the position in the page, k and c, not from the item's attributes,
    // which still hold the old place.
    updates.push_back({item, cls, rejected ? u"error_ver" : u"", int(k) + 1, int(c) + 1});
  }
  const std::string p = prefix(monitor2);
  // The list's own number is used and not k. When screen 2 of 3 has been removed, the last list
  // has k 1, but its box still has the class "screen3 hiddenscreen", and a search by position
  // would miss it.
  const std::u16string number = list.attribute("screen");
  const std::string hiddenClass = p + "screen" + vxutf::toUtf8(number) + " " + p + "hiddenscreen";
  const std::u16string wanted = vxutf::fromUtf8(hiddenClass);
  target.hidden = false;
  for (const element& box : boxes)
    if (box.attribute("class") == wanted) target.hidden = true;
  return true;
}

// Gives the items their new place and look without redrawing the lists. It must run after all
// lists are read, because the attributes overwritten here are what readScreenItem uses to find the
// old entries.
void renumberItems(const std::vector<renumber>& updates, bool monitor2) {
  const std::u16string id = vxutf::fromUtf8(prefix(monitor2) + "connectionVsCorrection");
  for (const renumber& u : updates) {
    // A copy of the handle, needed because the vector is const; it refers to the same element of
    // the page.
    element item = u.item;
    item.set_attribute("class", u.cls.c_str());
    // Empty text replaces an error mark the item may have had before.
    item.set_attribute("titleid", u.titleid.c_str());
    // An item dragged from the source list arrives with another id; with this one the selector in
    // screenIndexAt finds it as a screen entry.
    item.set_attribute("id", id.c_str());
    item.set_attribute("screen", vxutf::fromUtf8(std::to_string(u.screenNumber)).c_str());
    item.set_attribute("connection", vxutf::fromUtf8(std::to_string(u.connectionNumber)).c_str());
    item.update();
  }
}

}  // namespace

// Makes the edited monitor's screens in the configuration equal to what the page shows, in the
// page's order. Call it after elements were moved or removed. It reads old entries through the
// numbers in the page, so the configuration must not have been renumbered since those were
// written.
void syncScreensFromPage() {
  const bool monitor2 = editedMonitor();
  const std::string p = prefix(monitor2);
  element area = mainRoot().find_first("div#%sscreens", p.c_str());
  if (!area) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // With no terminal there is nothing to store, so the page is put back to its placeholder.
  if (!currentTerminal) {
    buildScreensArea(monitor2);
    return;
  }
  // This refers to the terminal's live configuration, so it has to stay unchanged until setConfig
  // at the end.
  const GUIConfigFile& before = currentTerminal->getConfig();
  GUIConfigFile copy(before);
  const std::vector<element> lists = collect(area, "ul");
  const std::vector<element> boxes = collect(area, "div");
  // The page is changed only once every item has been read: a fault leaves page and configuration as they were.
  std::vector<renumber> updates;
  // One screen for each list, sized beforehand; on an early return they are dropped and the copy
  // has not been touched.
  std::vector<screen> newScreens(lists.size());
  for (std::size_t k = 0; k < lists.size(); ++k)
    if (!readScreenList(lists[k], k, boxes, before, monitor2, newScreens[k], updates)) return;
  for (std::size_t k = 0; k < newScreens.size(); ++k) copy.setRecord(int(k), newScreens[k], monitor2);
  while (copy.screens(monitor2).count > lists.size()) copy.removeLastScreen(monitor2);
  // Removing the last screen of monitor 1 leaves a new one in its place. Monitor 2 may stay at 0
  // and then shows the placeholder.
  if (!monitor2 && copy.screens(false).count == 0) copy.addScreen(false);
  renumberItems(updates, monitor2);
  currentTerminal->setConfig(copy);
  loadTextConfigEditor();
  markScreensModified();
}

void refreshScreens() {
  if (!currentTerminal) return;
  // The page is read before anything is redrawn, otherwise buildScreensArea would overwrite
  // changes not yet taken over. Only the edited monitor is read, while both are redrawn.
  syncScreensFromPage();
  buildScreensArea(false);
  buildScreensArea(true);
  loadTextConfigEditor();
}

void addScreen() {
  if (!currentTerminal) return;
  const bool monitor2 = editedMonitor();
  GUIConfigFile copy(currentTerminal->getConfig());
  if (copy.screens(monitor2).count >= kMaxScreens) {
    warn(u"Добавить более 4 экранов невозможно.", u"Внимание");
    return;
  }
  // On a monitor 2 without screens the placeholder becomes screen 1 here, so the new one below is
  // screen 2, matching what the user sees.
  if (!ensureScreen(copy, monitor2)) return;
  screen fresh;
  if (!appendEmptyEntry(fresh)) return;
  // The index is the current count, one past the last screen: with two screens the new one is
  // stored at index 2.
  copy.setRecord(int(copy.screens(monitor2).count), fresh, monitor2);
  currentTerminal->getConfig().assign(copy);
  currentTerminal->getConfig().normalize();
  buildScreensArea(monitor2);
  loadTextConfigEditor();
  markScreensModified();
}

// Removes the screen's element from the page and lets the sync drop the record. Refused when only
// the blank first screen of monitor 1 is left or monitor 2 has none.
void removeScreen(element owner) {
  if (!currentTerminal) return;
  const bool monitor2 = editedMonitor();
  const GUIConfigFile& config = currentTerminal->getConfig();
  const std::uint32_t count = config.screens(monitor2).count;
  if ((!monitor2 && count == 1 && config.isScreenEmpty(0, false)) || (monitor2 && count == 0)) {
    warn(u"Экранов больше нет.", u"Внимание");
    return;
  }
  if (owner) owner.destroy();
  syncScreensFromPage();
  // The sync renumbers the items but not the lists around them. Redrawing gives the remaining
  // screens consecutive numbers, and shows the placeholder or the replacement screen when none was
  // left.
  buildScreensArea(monitor2);
}

// No redraw is needed: the sync gives the remaining items their new numbers in place.
void removeConnectionFromScreen(element owner) {
  if (!currentTerminal) return;
  if (owner) owner.destroy();
  syncScreensFromPage();
}

// Adds an entry for a connection file to the end of a screen of the edited monitor. The index
// counts from 0 and must be 0 to 3. The work is done on a copy, so a refusal or a fault leaves the
// terminal as it was.
void addConnectionToScreen(const std::u16string& name, int screenIndex) {
  if (name.empty() || screenIndex < 0 || screenIndex > 3) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  if (!currentTerminal) return;
  const bool monitor2 = editedMonitor();
  GUIConfigFile copy(currentTerminal->getConfig());
  // Makes index 0 valid when the user picked the placeholder of monitor 2; the range test below
  // would otherwise reject it.
  if (monitor2 && copy.screens(true).count == 0 && !copy.addScreen(true)) return;
  if (std::uint32_t(screenIndex) >= copy.screens(monitor2).count) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  const screen* old = copy.getRecord(screenIndex, monitor2);
  if (!old) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  screen s(*old);
  // A blank entry must give way to the real connection. This comes before the hidden test, so that
  // a hidden screen holding just a blank entry can still take its one connection.
  if (copy.isScreenEmpty(screenIndex, monitor2)) s.clearConnections();
  if (s.hidden && s.connections.count > 0) {
    warn(kHiddenScreenRefusal, u"Ошибка");
    return;
  }
  const std::string narrow = vxutf::toUtf8(name);
  auto* entry = vxNew<connectionEntry>(narrow.c_str());
  if (!entry) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  if (!s.connections.push(entry)) {
    delete entry;
    return;
  }
  copy.setRecord(screenIndex, s, monitor2);
  // The new entry was made from a file name alone, so the connections are resolved before the copy
  // is stored and drawn.
  copy.resolveConnections(monitor2);
  currentTerminal->setConfig(copy);
  buildScreensArea(monitor2);
  markScreensModified();
}

void addConnectionFromMenu(element item) {
  if (!currentTerminal) return;
  if (!item) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  addConnectionToScreen(item.attribute("file"), menuScreenIndex);
}

void addConnectionToScreenFromMenu(element item) {
  if (!currentTerminal || !item) return;
  const char16_t* number = item.get_attribute("screen");
  if (!number) return;
  // The menu's numbers start at 1. Text that reads as 0 becomes -1, which addConnectionToScreen
  // refuses.
  addConnectionToScreen(menuConnectionFile, wideToInt(number) - 1);
}

// Adds an entry without a connection file and opens the option editor on it. The entry has to be
// in the copy before the editor opens, since the editor writes to it by screen and entry index.
// Cancelling drops the copy, and with it the new entry.
void addManualConnection(element owner) {
  if (!currentTerminal) return;
  std::int32_t s = -1;
  if (!screenIndexAt(s, owner)) return;
  const bool monitor2 = editedMonitor();
  GUIConfigFile copy(currentTerminal->getConfig());
  if (!ensureScreen(copy, monitor2)) return;
  if (std::uint32_t(s) >= copy.screens(monitor2).count) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  const screen* old = copy.getRecord(s, monitor2);
  if (!old) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  screen target(*old);
  int entryIndex = 0;
  // A screen that counts as empty keeps entryIndex 0: its blank entry is reused, and one is added
  // only when the list has none at all.
  if (copy.isScreenEmpty(s, monitor2)) {
    if (target.connections.count == 0) {
      if (!appendEmptyEntry(target)) return;
      copy.setRecord(s, target, monitor2);
    }
  } else {
    // The count before the append is the new entry's index: with two entries present, the new one
    // is at 2.
    entryIndex = int(target.connections.count);
    // A hidden screen with one connection is full, so the user is told before the editor opens.
    if (entryIndex == 1 && target.hidden) {
      warn(kHiddenScreenRefusal, u"Ошибка");
      return;
    }
    if (!appendEmptyEntry(target)) return;
    copy.setRecord(s, target, monitor2);
  }
  optionList list(optionScopeConnection);
  if (!editEntryOptions(copy, list, u"Новые", s, entryIndex, monitor2)) return;
  currentTerminal->setConfig(copy);
  saveTerminalConfig();
  refreshConfigPanes();
}

// Opens the option editor on the entry the element stands for and saves the terminal once the user
// has applied a change. The element needs "screen" and "connection" attributes that match the
// current configuration.
void editConnectionCorrection(element owner) {
  if (!currentTerminal) return;
  std::int32_t entryIndex = -1, screenIndex = -1;
  if (!readScreenConnectionAttrs(entryIndex, screenIndex, owner)) return;
  const bool monitor2 = editedMonitor();
  GUIConfigFile copy(currentTerminal->getConfig());
  const screen* s = std::uint32_t(screenIndex) < copy.screens(monitor2).count ? copy.getRecord(screenIndex, monitor2)
                                                                              : nullptr;
  const connectionEntry* entry = s && std::uint32_t(entryIndex) < s->connections.count ? s->connections.at(entryIndex)
                                                                                       : nullptr;
  if (!entry) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // The editor works on its own list, while applied changes also go into the copy through the
  // indexes; both the list and the title are taken before it runs.
  optionList list(entry->options);
  const stroka<char16_t> title = entry->displayName();
  if (!editEntryOptions(copy, list, title.c_str() ? title.c_str() : u"", screenIndex, entryIndex, monitor2)) return;
  currentTerminal->setConfig(copy);
  saveTerminalConfig();
  refreshConfigPanes();
}

// Finds the screen, counted from 0, that an element of the page belongs to: from its own "screen"
// attribute, from the list inside a screen box, or from the connection item around it. On false,
// index keeps its old value.
bool screenIndexAt(std::int32_t& index, element e) {
  if (!currentTerminal || !e) return false;
  const std::string p = prefix(editedMonitor());
  int value = -1;
  if (const char16_t* number = e.get_attribute("screen")) {
    value = wideToInt(number) - 1;
  } else {
    const std::string cls = vxutf::toUtf8(e.attribute("class"));
    const auto beginsWith = [&](const char* word) {
      const std::size_t n = std::char_traits<char>::length(word);
      return cls.size() >= n && strEqualNoCase(cls.substr(0, n).c_str(), word);
    };
    if (beginsWith("screen") || beginsWith("M2_screen")) {
      // A screen box has no number attribute, but its list's id ends in one: "connections_list2"
      // leaves "2" and gives index 1.
      const element first = e.child(0);
      const std::string id = first ? vxutf::toUtf8(first.attribute("id")) : std::string();
      const std::string head = p + "connections_list";
      if (id.compare(0, head.size(), head) != 0) {
        vxcLogError(kSource, __LINE__);
        return false;
      }
      value = wideToInt(vxutf::fromUtf8(id.substr(head.size())).c_str()) - 1;
    } else {
      const std::string selector = "li#" + p + "connectionVsCorrection";
      // The click may land on the icon or label inside an item, so the parents are searched as
      // well.
      element item = e.test(selector.c_str()) ? e : e.select_parent(selector.c_str());
      if (!item) return false;
      value = wideToInt(item.attribute("screen").c_str()) - 1;
    }
  }
  // Catches missing or unreadable numbers, which become -1, and anything beyond the fourth screen.
  if (value < 0 || value > 3) return false;
  index = value;
  return true;
}

// Finds the source list item at or above the element and gives its file name. False without such
// an item or when the name is empty; in the latter case file has already been overwritten.
bool sourceConnectionFileAt(std::u16string& file, element e) {
  if (!currentTerminal || !e) return false;
  const std::string selector = editedMonitor() ? "li#M2_connection" : "li#connection";
  element item = e.test(selector.c_str()) ? e : e.select_parent(selector.c_str());
  if (!item) return false;
  file = item.attribute("file");
  return !file.empty();
}

// Reads an item's place and converts it to indexes from 0: screen "2" and connection "1" give 1
// and 0. On failure both stay -1. Only the lower bound is tested here, so the caller must compare
// the results with the actual counts.
bool readScreenConnectionAttrs(std::int32_t& entryIndex, std::int32_t& screenIndex, element e) {
  entryIndex = -1;
  screenIndex = -1;
  if (!currentTerminal) return false;
  const char16_t* s = e ? e.get_attribute("screen") : nullptr;
  const char16_t* c = e ? e.get_attribute("connection") : nullptr;
  if (!s || !c || wideToInt(s) - 1 < 0 || wideToInt(c) - 1 < 0) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  screenIndex = wideToInt(s) - 1;
  entryIndex = wideToInt(c) - 1;
  return true;
}
