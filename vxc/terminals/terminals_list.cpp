// The terminal list of the main page. Every text a terminal reports (host, version, last login, comment)
// and every name read from its folder is HTML-escaped before it enters the markup.
#include "vxc/terminals/terminals_list.h"

#include "common/MAC.h"
#include "common/consoleMessages.h"
#include "common/ipv4Text.h"
#include "common/listViewSettings.h"
#include "common/terminalID.h"
#include "common/textEncoding.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/utf.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"
#include "vxc/terminals/vxcu.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string_view>
#include <unicode/datefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <vector>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "terminals_list";
constexpr const char* kRowsSource = "ui";

// One column item: a div whose name and class are the item's name, marked when the list sorts by it; `text`
// (outside text: escaped) and then `after` (the caller's own markup) inside it.
std::u16string item(const char16_t* name, bool sortMark, std::u16string_view text, std::u16string_view after = u"",
                    bool spacedEquals = false) {
  std::u16string cls = name;
  if (sortMark) cls += u" sortProperty";
  markupWriter w;
  w.open(u"div").attr(u"name", name);
  // The class is the caller's own names; the MAC column keeps its spaced form.
  if (spacedEquals) w.rawAttrs(u" class = \"" + cls + u"\"");
  else w.attr(u"class", cls);
  return w.text(text).raw(after).end().str();
}

element widget() {
  element w = mainRoot().find_first("widget#terminals_widget");
  if (!w) vxcLogError(kSource, 40);
  return w;
}

std::string utf8(const std::u16string& text) { return vxutf::toUtf8(text); }

bool isPseudo(const basic_terminal* t) { return t->mac.isSpecial(); }

// Where an item goes: right after the item of the terminal before it, or first when there is none. False
// (reported with the caller's line) when that terminal has no item.
bool indexAfter(const element& w, const terminal* previous, unsigned& index, int line) {
  index = 0;
  if (!previous) return true;
  element p = w.find_first("option[tlgID=\"%s\"]", utf8(previous->mac.colonText()).c_str());
  if (!p) {
    vxcLogError(kSource, line);
    return false;
  }
  index = p.index() + 1;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- rows

std::u16string platformImageAttrs(const basic_terminal& t) {
  const MAC& m = t.mac;
  auto all = [&](std::uint8_t v, int n) {
    for (int i = 0; i < n; ++i)
      if (m.byte(i) != v) return false;
    return true;
  };
  if (all(0xCD, 6)) return u"\"cdrom.png\" title=\"cdrom\" titleid=\"cdrom\"";
  if (all(0xBB, 6)) return u"\"usb.png\" title=\"usb\" titleid=\"usb\"";
  if (all(0xFF, 5)) return u"\"group.png\" title=\"group\" titleid=\"group\"";
  switch (t.platform) {
    case 0: return u"\"terminal_for_list.png\" alt=\"Платформа неизвестна\"";
    case 1: return u"\"x86.png\" title=\"X86\" titleid=\"X86\"";
    case 2: return u"\"uefi.png\" title=\"uefi\" titleid=\"uefi\"";
    case 3: return u"\"pi.png\" title=\"pi\" titleid=\"pi\"";
    case 4: return u"\"pi_64.png\" title=\"pi_64\" titleid=\"pi_64\"";
    case 100: return u"\"windows.png\" title=\"win\" titleid=\"win\"";
    default: return u"";
  }
}

std::u16string platformImage(const basic_terminal& t) { return u"<img src=" + platformImageAttrs(t) + u" />"; }

namespace {
std::u16string configImageOf(int state, const std::u16string& hold) {
  switch (state) {
    case 1: return u"<img src=\"config.png\" title=\"config\" titleid=\"config\" />";
    case 2: return u"<img src=\"config_broken.png\" title=\"config broken\" titleid=\"config_broken\" />";
    case 3: {
      // The reason names a file the configuration refers to: outside text.
      markupWriter w;
      w.single(u"img").attr(u"src", u"config_broken.png").attr(u"title", u"config not loaded: " + hold);
      return w.attr(u"titleid", u"config_held").endEmpty().str();
    }
    default: return u"<img src=\"config_none.png\" title=\"no config\" titleid=\"noconfig\" />";
  }
}

// The access time of a folder whose time was read (or not) already.
std::u16string formatAccessTime(const basic_terminal& t, const timeWindow& w, const basic_terminal::folderTime& seen) {
  if (isPseudo(&t) || !seen.path) return {};
  if (!seen.read) {
    char16_t folder[260];
    if (!t.folderPathOnly(folder, nullptr)) return {};
    vxcLog("Unable to open %s. Error %d (0x%x).", utf8(folder).c_str(), seen.error, unsigned(seen.error));
    return {};
  }
  const std::int64_t ns = seen.ns;
  const std::uint64_t fileTime = std::uint64_t(ns / 100) + 116444736000000000ull;
  const systemTime st = fileTimeToSystemTime(fileTime);
  auto same = [&](const systemTime& d) { return st.year == d.year && st.month == d.month && st.day == d.day; };
  if (same(w.nowTime)) return u"Сегодня";
  if (same(w.dayAgo)) return u"Вчера";
  // The user's short date format (ICU, the process locale), for the UTC date of the folder's time. It is made
  // once per thread: a list of old folders asks it of every row.
  thread_local const std::unique_ptr<icu::DateFormat> format = [] {
    std::unique_ptr<icu::DateFormat> made(icu::DateFormat::createDateInstance(icu::DateFormat::kShort));
    if (made) made->setTimeZone(*icu::TimeZone::getGMT());
    return made;
  }();
  if (!format) return {};
  icu::UnicodeString text;
  format->format(static_cast<UDate>(ns / 1000000), text);
  std::u16string out(reinterpret_cast<const char16_t*>(text.getBuffer()), size_t(text.length()));
  if (out.size() > 64) out.resize(64);
  return out;
}
}  // namespace

std::u16string configImage(const basic_terminal& t) { return configImageOf(t.configState(), t.configHold); }

std::u16string formatAccessTime(const basic_terminal& t, const timeWindow& w) {
  if (isPseudo(&t)) return {};
  // The folder's time without creating it: a row drawn for a removed folder must not bring it back.
  basic_terminal::folderTime seen;
  if (!t.readFolderTime(seen)) return {};
  return formatAccessTime(t, w, seen);
}

std::u16string termlistMacItem(const basic_terminal& t) {
  std::u16string name;
  terminalID::displayName(t.mac, name);
  return item(u"MAC_item", uiListSettings.sortColumn == 1 && !isPseudo(&t), name, u"&nbsp;&nbsp;", true);
}

std::u16string termlistIpItem(const basic_terminal& t) {
  if (!t.ip) return {};
  return item(u"IP_item", uiListSettings.sortColumn == 2, ipToWideText(t.ip));
}

std::u16string termlistIpLinkItem(const basic_terminal& t) {
  if (!t.ip) return {};
  const std::u16string ip = ipToWideText(t.ip);
  markupWriter link;
  link.open(u"a").flag(u"disabled").attr(u"target", u"blank").attr(u"href", u"http://" + ip).text(ip).end();
  markupWriter vxrc;
  vxrc.open(u"div").open(u"a").flag(u"disabled").attr(u"href", u"vxrc:" + ip).text(u"VXRC").end().end();
  return item(u"IP_item", uiListSettings.sortColumn == 2, u"", link.str()) + vxrc.str();
}

std::u16string termlistHostItem(const basic_terminal& t) {
  if (!t.host[0]) return {};
  return item(u"host_item", uiListSettings.sortColumn == 3, bytesToWide(t.host));
}

std::u16string termlistCommentItem(const basic_terminal& t) {
  if (!t.comment[0]) return {};
  return item(u"comment_item", uiListSettings.sortColumn == 4, t.comment);
}

std::u16string termlistLastloginItem(const basic_terminal& t) {
  if (!t.lastLogin[0]) return {};
  return item(u"lastlogin_item", uiListSettings.sortColumn == 6, t.lastLogin);
}

std::u16string termlistVersionItem(const basic_terminal& t) {
  if (!t.version[0] || isPseudo(&t)) return {};
  return item(u"version_item", false, u"v." + bytesToWide(t.version), u"&nbsp;&nbsp;");
}

std::u16string termlistRow(const basic_terminal& t, const timeWindow& w) {
  const ui_list_settings& s = uiListSettings;
  std::u16string row = u"<div class=\"div_h\"><div class=\"div_images\"><div class=\"platform_img\">";
  row += platformImage(t);
  row += u"</div><div class=\"config_img\">";
  // One look at the folder's time serves both its config picture and its access time.
  basic_terminal::folderTime seen;
  row += configImageOf(t.configState(seen), t.configHold);
  row += u"</div></div>\n<div class=\"div_col\">\n";
  if (s.showMAC && s.showIP) row += u"<div class=\"div_h\">" + termlistMacItem(t) + termlistIpLinkItem(t) + u"</div>";
  else if (s.showMAC) row += termlistMacItem(t);
  else if (s.showIP) row += termlistIpItem(t);
  if (s.showHost) row += termlistHostItem(t);
  if (s.showNote) row += termlistCommentItem(t);
  if (s.showLastlogin) row += termlistLastloginItem(t);
  row += u"<div class=\"div_h\">";
  if (s.showTime) row += u"<div class=\"accesstime\">" + formatAccessTime(t, w, seen) + u"</div>";
  if (s.showVersion) row += termlistVersionItem(t);
  row += u"</div></div></div>\n";
  return row;
}

namespace {
// The class of a terminal's item: hidden, online (when the list shows it) or none.
const char16_t* itemClass(const basic_terminal& t) {
  if (t.isHidden()) return u"hidden_item";
  if (uiListSettings.showOnline && t.isOnline()) return u"online";
  return u"";
}
}  // namespace

std::u16string termlistOption(const basic_terminal& t, bool current, const timeWindow& w) {
  std::u16string out = u"<option class=\"";
  out += itemClass(t);
  out += u"\"";
  if (current) out += u" current ";
  if (isPseudo(&t)) out += u" tmplt ";
  out += u" tlgID=\"" + t.mac.colonText() + u"\">";
  out += termlistRow(t, w);
  out += u"</option>";
  return out;
}

std::u16string termlistMenu() {
  const ui_list_settings& s = uiListSettings;
  struct column {
    const char16_t* id;
    const char16_t* label;
    bool on;
  };
  const column columns[] = {
      {u"showMAC", u"MAC - уникальный ID", s.showMAC},
      {u"showIP", u"IP", s.showIP},
      {u"showHost", u"Host", s.showHost},
      {u"showNote", u"Комментарий", s.showNote},
      {u"showLastlogin", u"Последний логин", s.showLastlogin},
      {u"showOnline", u"В сети", s.showOnline},
      {u"showTime", u"Время последнего обращения", s.showTime},
      {u"showVersion", u"Версия", s.showVersion},
  };
  std::u16string out;
  for (const column& c : columns) {
    out += u"<li><button type=\"checkbox\" class=\"menu_li\" id=\"";
    out += c.id;
    out += c.on ? u"\" checked>" : u"\">";
    out += c.label;
    out += u"</button></li>";
  }
  struct sortOption {
    const char16_t* id;
    std::uint32_t column;
    bool shown;
    const char16_t* text;
  };
  const sortOption sorts[] = {
      {u"sort_mac", 1, s.showMAC, u"MAC"},
      {u"sort_ip", 2, s.showIP, u"IP"},
      {u"sort_host", 3, s.showHost, u"Host"},
      {u"sort_comment", 4, s.showNote, u"Comment"},
      {u"sort_lastlogin", 6, s.showLastlogin, u"Последний логин"},
      {u"sort_time", 5, s.showTime, u"Время последнего обращения"},
  };
  out += u"<li>&nbsp;Сортировать:<select id=\"sort_terminals\" style=\"width:16em\">";
  for (const sortOption& o : sorts) {
    if (!o.shown) continue;
    out += u"<option id=\"";
    out += o.id;
    out += s.sortColumn == o.column ? u"\" selected>" : u"\">";
    out += o.text;
    out += u"</option>";
  }
  out += u"</select></li><li>&nbsp;&nbsp;Показывать:<select id=\"filter_terminals\" style=\"width:16em\">";
  for (std::uint32_t f : {1u, 2u, 3u, 5u}) {
    out += u"<option value=\"" + std::u16string(1, char16_t(u'0' + f)) + u"\"";
    if (s.filterColumn == f) out += u" selected";
    out += u">";
    out += filterLabel(f);
    out += u"</option>";
  }
  out += u"</select></li>";
  return out;
}

void buildColumnsMenu() {
  element menu = mainRoot().find_first("menu[class=\"checkmenu\"]");
  if (!menu) {
    vxcLogError(kRowsSource, 300);
    return;
  }
  const std::string html = utf8(termlistMenu());
  if (html.empty()) menu.set_text(u"");
  else menu.set_html(html);
  menu.update();
  element filter = menu.find_first("select#filter_terminals option:current");
  if (!filter) filter = menu.find_first("select#filter_terminals option[selected]");
  if (filter) {
    const std::u16string value = filter.attribute("value");
    if (!value.empty()) {
      const std::uint32_t mode = std::uint32_t(value[0] - u'0');
      if (mode != uiListSettings.filterColumn) uiListSettings.setFilterColumn(mode);
    }
  }
}

// ---------------------------------------------------------------- the widget

namespace terminals_list {

namespace {

// The widget the main page keeps out of view, rows and all: hidden in place while the utilities are shown
// (`hide`), or taken out when the page is built anew (`setAside`); with each row's terminal and a digest of the
// markup it was built from, as they were when it left the user's view.
struct keptRow {
  std::u16string id;  // the terminal's tlgID
  size_t digest = 0;
};
element keptWidget;
std::vector<keptRow> keptRows;
// Hidden in place, its rows not noted yet: they are noted once the page has been sent what the switch showed
// (`noteHidden`), before anything else can change a terminal.
element unnotedWidget;

// A row drawn again is drawn with its links off (the row's markup): the current terminal's gets them back.
void currentRowLinks(HELEMENT item, const terminal* t) {
  if (item && t && t == currentTerminal) setRowLinks(item, true);
}

// The current terminal's row in the widget, when it has one, with its links on.
void currentRowLinksIn(const element& w) {
  if (!currentTerminal) return;
  element item = w.find_first("option[tlgID=\"%s\"]", utf8(currentTerminal->mac.colonText()).c_str());
  if (item) setRowLinks(item, true);
}

// One visible terminal's item, as the list would make it now.
struct rowMarkup {
  terminal* t = nullptr;
  std::u16string html;
};

// Every visible terminal's item at the time `now`, none marked current (the current item moves without the rows
// changing); false when the table is broken.
bool visibleRows(std::vector<rowMarkup>& rows, const timeWindow& now) {
  terminalTable& visible = uiTerminals::visible();
  rows.clear();
  rows.reserve(size_t(std::max<std::int32_t>(visible.count(), 0)));
  for (std::int32_t i = 0; i < visible.count(); ++i) {
    terminal* t = visible.entry(i);
    if (!t) {
      vxcLogError(kSource, 150);
      return false;
    }
    if (!currentTerminal) currentTerminal = t;
    rows.push_back({t, termlistOption(*t, false, now)});
  }
  return true;
}

size_t digest(const std::u16string& html) { return std::hash<std::u16string_view>{}(html); }

// The kept rows belong to the same terminals, in the same order, as the rows the list would make now: those
// noted when they were set aside, and the items themselves.
bool sameTerminals(const element& kept, const std::vector<rowMarkup>& rows, const std::vector<keptRow>& was) {
  if (rows.size() != was.size() || kept.children_count() != rows.size()) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::u16string id = rows[i].t->mac.colonText();
    const char16_t* itemId = kept.child(unsigned(i)).get_attribute("tlgID");
    if (id != was[i].id || !itemId || id != itemId) return false;
  }
  return true;
}

// A kept item made again from what its terminal says now: its class and its content (its id and its
// template mark follow from the terminal's MAC, which is the same).
void remakeItem(element item, const basic_terminal& t, const timeWindow& now) {
  item.set_attribute("class", itemClass(t));
  item.set_html(utf8(termlistRow(t, now)));
}

// The kept rows as new ones come: none current or checked, their links off (the new current item gets them
// when it is selected).
void unselectRows(element& w) {
  // The rows are the widget's children: a search below them would go through every row's content.
  std::vector<element> chosen;
  const unsigned count = w.children_count();
  for (unsigned i = 0; i < count; ++i) {
    element item = w.child(i);
    if (item.test("option:current, option:checked")) chosen.push_back(item);
  }
  for (element& item : chosen) {
    item.set_state(0, STATE_CURRENT | STATE_CHECKED, true);
    find_all_to_vector links;
    item.find_all(&links, "a");
    for (element& a : links.elements) a.set_state(STATE_DISABLED, 0, true);
  }
}

// Notes each row of `w` as the list would make it now (the rows are up to date while the list is shown).
bool noteRows(const element& w) {
  keptWidget = element();
  keptRows.clear();
  if (w.children_count() == 0) return false;
  std::vector<rowMarkup> rows;
  timeWindow now;
  now.now();
  if (!visibleRows(rows, now)) return false;
  keptRows.reserve(rows.size());
  for (const rowMarkup& r : rows) keptRows.push_back({r.t->mac.colonText(), digest(r.html)});
  keptWidget = w;
  return true;
}

}  // namespace

void hide() {
  element w = mainRoot().find_first("widget#terminals_widget");
  if (!w) return;
  keptWidget = element();
  keptRows.clear();
  unnotedWidget = w;
  w.set_attribute("hidden", u"");
}

void noteHidden() {
  element w = unnotedWidget;
  unnotedWidget = element();
  if (w && w.get_attribute("hidden")) noteRows(w);
}

void setAside() {
  noteHidden();
  element w = mainRoot().find_first("widget#terminals_widget");
  if (!w || w.children_count() == 0) return;
  // A list hidden in place has not followed the terminals since: what was noted when it was hidden stands, and
  // without that note its rows cannot be trusted (the page frees them with the rest).
  if (!(keptWidget && keptWidget == w) && (w.get_attribute("hidden") || !noteRows(w))) return;
  if (!w.detach()) {
    keptWidget = element();
    keptRows.clear();
  }
}

void rebuild() {
  noteHidden();
  element w = widget();
  element kept = keptWidget;
  keptWidget = element();
  std::vector<keptRow> was = std::move(keptRows);
  keptRows.clear();
  if (!w) return;
  if (w.get_attribute("hidden")) w.remove_attribute("hidden");
  // One time for every row: the rows compared, those made again and a list made anew all show the same day.
  std::vector<rowMarkup> rows;
  timeWindow now;
  now.now();
  if (!visibleRows(rows, now)) return;
  // The rows of the terminals that changed while the list was out of view (an announcement, the online mark)
  // are made again in place; the others stay as they are, in the page and in the browser.
  auto bringUpToDate = [&](element& list) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (digest(rows[i].html) != was[i].digest) remakeItem(list.child(unsigned(i)), *rows[i].t, now);
    unselectRows(list);
    currentRowLinksIn(list);
    list.update();
  };
  if (kept && kept == w) {
    // Hidden in place while the utilities were shown: the browser kept its rows' style and layout too.
    if (sameTerminals(w, rows, was)) {
      bringUpToDate(w);
      return;
    }
  } else if (kept && w.children_count() == 0 && sameTerminals(kept, rows, was)) {
    // The same terminals as the widget set aside: that widget takes the new one's place, and the browser puts
    // back the elements it kept aside too.
    element parent = w.parent();
    const unsigned index = w.index();
    if (parent && parent.insert(kept, index) && w.destroy()) {
      if (kept.get_attribute("hidden")) kept.remove_attribute("hidden");
      bringUpToDate(kept);
      return;
    }
    if (kept.parent()) kept.destroy();
  }
  // The rows set aside go before new ones are made: two lists at once would leave the console larger.
  kept = element();
  std::u16string html;
  size_t length = 0;
  for (const rowMarkup& r : rows) length += r.html.size() + 10;
  html.reserve(length);
  for (const rowMarkup& r : rows) html += r.t == currentTerminal ? termlistOption(*r.t, true, now) : r.html;
  rows.clear();
  w.set_text(u"");
  w.set_html(utf8(html));
  currentRowLinksIn(w);
  w.update();
}

bool findItemByTerminal(element& out, const terminal* t) {
  if (console().consoleMode != terminalsMode || !t) return false;
  element w = widget();
  if (!w) return false;
  out = w.find_first("option[tlgID=\"%s\"]", utf8(t->mac.colonText()).c_str());
  return out.is_valid();
}

void findItem(terminal* t) {
  element w = widget();
  if (!w || uiTerminals::visible().count() == 0) return;
  element found;
  if (t) found = w.find_first("option[tlgID=\"%s\"]", utf8(t->mac.colonText()).c_str());
  if (!found) found = w.find_first("option");
  selectItem(found);
}

void selectItem(HELEMENT item) {
  if (!item) return;
  element e(item);
  e.set_state(STATE_CHECKED | STATE_CURRENT, 0, true);
  element w = e.select_parent("widget#terminals_widget");
  e.post_event(SELECT_SELECTION_CHANGED, 2, w ? w.get_handle() : item);
  e.scroll_to_view();
}

void scrollToCurrent() {
  element item;
  if (findItemByTerminal(item, currentTerminal)) item.scroll_to_view();
}

void insertItem(terminal* t) {
  if (!t) {
    vxcLogError(kSource, 220);
    return;
  }
  element w = widget();
  unsigned index = 0;
  if (!w || !indexAfter(w, uiTerminals::previousVisible(t), index, 230)) return;
  element option = element::create("option");
  if (!option || !w.insert(option, index)) {
    vxcLogError(kSource, 236);
    return;
  }
  option.set_attribute("tlgID", t->mac.colonText().c_str());
  option.set_attribute("class", u"current");
  if (isPseudo(t)) option.set_attribute("tmplt", u"");
  timeWindow now;
  now.now();
  option.set_html(utf8(termlistRow(*t, now)));
  currentRowLinks(option, t);
  setOnlineClass(option, t->isOnline());
}

void addTerminal(terminal* t) {
  if (!t) {
    vxcLogError(kSource, 250);
    return;
  }
  if (!uiTerminals::add(t)) return;
  if (console().consoleMode == terminalsMode && uiTerminals::visible().indexOf(t) >= 0) insertItem(t);
}

void updateTerminal(terminal* t) {
  if (console().consoleMode != terminalsMode || !t || isPseudo(t)) return;
  terminal* neighbour = nullptr;
  const int r = uiTerminals::reposition(t, &neighbour);
  element item;
  findItemByTerminal(item, t);
  if (r == -1) {
    if (item) item.detach();
    return;
  }
  if (!item) {
    // It became visible while it had no item: make one now rather than at the next rebuild.
    if (r == 1) insertItem(t);
    return;
  }
  timeWindow now;
  now.now();
  item.set_html(utf8(termlistRow(*t, now)));
  currentRowLinks(item, t);
  setOnlineClass(item, t->isOnline());
  if (r != 1) return;
  item.detach();
  element w = widget();
  unsigned index = 0;
  if (!w || !indexAfter(w, neighbour, index, 300)) return;
  w.insert(item, index);
  if (t == currentTerminal) findItem(t);
}

namespace {
// One cell of an item: nothing for a hidden or pseudo-terminal; an empty text clears the cell.
void setCell(terminal* t, HELEMENT item, const char* selector, const std::u16string& html, bool asText, int line) {
  if (!item) {
    vxcLogError(kSource, line);
    return;
  }
  if (!t || t->isHidden() || isPseudo(t)) return;
  element cell = element(item).find_first("%s", selector);
  if (!cell) return;
  if (asText || html.empty()) cell.set_text(html);
  else cell.set_html(utf8(html));
}
}  // namespace

void setPlatformImage(terminal* t, HELEMENT item) {
  setCell(t, item, "div[class=platform_img]", t ? platformImage(*t) : std::u16string(), false, 340);
}

void setConfigImage(terminal* t, HELEMENT item) {
  setCell(t, item, "div[class=config_img]", t ? configImage(*t) : std::u16string(), false, 345);
}

void setAccessTime(terminal* t, HELEMENT item) {
  timeWindow now;
  now.now();
  setCell(t, item, "div[class=accesstime]", t ? formatAccessTime(*t, now) : std::u16string(), true, 350);
}

void refreshItems() {
  if (console().consoleMode != terminalsMode) return;
  element w = widget();
  if (!w) return;
  for (unsigned i = 0; i < w.children_count(); ++i) {
    element item = w.child(i);
    terminal* t = findTerminalByMACText(item.attribute("tlgID").c_str());
    if (t) setConfigImage(t, item);
  }
}

void refreshAccessTimes() {
  if (!uiListSettings.showTime) return;
  timeWindow now;
  now.now();
  element w = widget();
  if (!w) return;
  find_all_to_vector items;
  w.find_all(&items, "option");
  for (element& item : items.elements) {
    const char16_t* id = item.get_attribute("tlgID");
    terminal* t = id ? findTerminalByMACText(id) : nullptr;
    if (!t) continue;
    element cell = item.find_first("div[class=accesstime]");
    if (cell) cell.set_text(formatAccessTime(*t, now));
  }
}

void refreshAll() {
  if (!uiListSettings.showOnline) return;
  vxcu_broadcastRequest();
  terminalTable& all = uiTerminals::all();
  for (std::int32_t i = 0; i < all.count(); ++i) {
    terminal* t = all.at(i);
    if (!t) {
      vxcLogError(kSource, 400);
      return;
    }
    if (t->onlineTicks == 0) continue;
    if (--t->onlineTicks == 0) setTerminalOnline(t, false);
  }
}

void setOnlineClass(HELEMENT item, bool online) {
  if (!uiListSettings.showOnline) return;
  if (!item) {
    vxcLogError(kSource, 420);
    return;
  }
  element e(item);
  if (e.attribute("class") == u"hidden_item") return;
  e.set_attribute("class", online ? u"online" : u"");
}

void setTerminalOnline(terminal* t, bool online) {
  element item;
  if (findItemByTerminal(item, t)) setOnlineClass(item, online);
}

void setRowLinks(HELEMENT item, bool on) {
  if (!item) return;
  find_all_to_vector links;
  element(item).find_all(&links, "a");
  for (element& a : links.elements) a.set_state(on ? 0 : STATE_DISABLED, on ? STATE_DISABLED : 0, true);
}

}  // namespace terminals_list
