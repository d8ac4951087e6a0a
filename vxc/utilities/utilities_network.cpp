// The network pages of the utilities pane: listen interfaces and routers, DHCP address ranges, the DHCP ignore
// list, the search for other DHCP servers and the boot type.
#include "vxc/utilities/utilities_network.h"

#include "common/DHCPIgnoreMACs.h"
#include "common/bindIPsList.h"
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/filtersockets.h"
#include "common/ipv4Text.h"
#include "common/linesNotKept.h"
#include "common/manageServices.h"
#include "common/netInterfaces.h"
#include "common/routers.h"
#include "common/secondDHCP.h"
#include "common/terminalDHCP.h"
#include "common/terminalID.h"
#include "common/textCompare.h"
#include "common/textFileReader.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/registry.h"
#include "platform/win/writeFailure.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/busyWork.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/droppedLinesQuestion.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/utilities/utilities.h"
#include "vxc/utilities/utilityPages.h"

#include <cerrno>
#include <cstring>
#include <list>
#include <string>
#include <utility>
#include <vector>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "utilities";
// Appended after the closing tags of the contents block by the pages that need service rights, so
// it stands outside the part marked as disabled.
constexpr const char16_t* kNoRights = u"Запустите конфигуратор под администратором, чтобы использовать эту утилиту.";
// What bindIPsList reads of "BindIP": a longer value reads back as an empty list, that is, every private interface.
constexpr std::size_t kListenListReadLimit = 260;
// Larger than the read limit on purpose of use: a list of 261 to 1024 bytes can still be put
// together, and the user then gets a box that explains the limit instead of a mere log entry.
constexpr std::size_t kListenListBuffer = 1024;

void reportError(int line) { vxcLogError(kSource, line); }

int box(std::u16string_view text, std::u16string_view caption, unsigned flags = vxwin::MB_OK) {
  return vxwin::messageBox(vxapp::mainWindow(), text, caption, flags);
}

// The address is meaningful only when this returns true. It is held with its first octet in the
// lowest byte, so masks can be applied to it as it is, but adding or comparing by size needs
// swapBytes32 first.
bool parseDotted(const std::u16string& text, std::uint32_t& address) {
  return parseIPv4b(vxfs::toUtf8(text).c_str(), &address);
}

std::string utf8(const std::u16string& text) { return vxfs::toUtf8(text); }

// The page builders call this before they read interfaces, and the saves call it after writing.
// fillInterfacesTable does not refresh for itself: it draws what the last call here left.
void refreshInterfaceState() {
  netInterfaces::refresh();
  bindIPsList::load();
  refreshInterfaceSockets();
}

// Saves that change what the boot services read restart those of them that are not stopped, as their own
// pages would, and come back to the page that saved.
void restartServices(std::initializer_list<utilityNumber> utilities, utilityNumber backTo) {
  // Without the rights nothing is touched, not even currentUtility. The settings are already
  // written by then.
  if (!hasServiceManagerRights()) return;
  for (utilityNumber utility : utilities) {
    // currentServiceName() and utilityRestartService() take no argument: the service is passed to
    // them through console().currentUtility, so it has to be set before both calls.
    console().currentUtility = utility;
    // Both start as false, so a state that is not filled in counts as "not stopped" and leads to a
    // restart.
    bool stopped = false, running = false;
    service_getState(currentServiceName(), &stopped, &running);
    if (!stopped) utilityRestartService();
  }
  // Without this the console would be left on the last service of the list instead of the page the
  // user saved from.
  console().currentUtility = backTo;
}

// Starts a page with its title and the contents block. Without rights the block gets the
// "disabled" attribute; a null style leaves the style attribute out.
void contentsOpen(std::u16string& html, const char16_t* title, bool rights, const char16_t* style = nullptr) {
  markupWriter w;
  w.open(u"div").attr(u"class", u"utility_header").text(title).end().raw(u"\n");
  // The contents stay open for the page's rows; the caller ends them.
  w.open(u"div").attr(u"class", u"utility_contents");
  if (style) w.attr(u"style", style);
  html += w.flag(u"disabled", !rights).raw(u"\n").str();
}

// ================================================================ listen interfaces and routers

struct routerChange {
  // One ticked row of the interfaces table, in the byte order parseIPv4b gives. All three go to
  // routers::setRouter, since the mask is needed there beside the two addresses.
  std::uint32_t interfaceIP, mask, router;
};

}  // namespace

// Builds the page with an empty table. The rows come from fillInterfacesTable, which looks the
// table up in the live page and so can run only once this markup is shown.
std::u16string interfacesUtilityHtml() {
  refreshInterfaceState();
  // An empty listen list means that all interfaces are listened to, and single ticks then have no
  // effect. The flag goes into the two selection buttons and into the table's "flag" attribute,
  // where fillInterfacesTable picks it up; it follows the list, not the rights.
  const std::u16string flag = bindIPsList::count() == 0 ? u" disabled " : u"";
  const bool rights = hasServiceManagerRights();
  std::u16string html;
  contentsOpen(html, u"Интерфейсы", rights);
  const bool all = bindIPsList::count() == 0;
  html += u"<button type=\"radio\" name=\"radioInterfaces\" id=\"radioInterfacesAll\" value=\"all\"";
  if (all) html += u" checked";
  html += u">Слушать все интерфейсы</button><br/>\n"
          u"<button type=\"radio\" name=\"radioInterfaces\" id=\"radioInterfacesList\" value=\"list\"";
  if (!all) html += u" checked";
  html += u">Список интерфейсов</button><br/>\n"
          u"<table id=\"tableInterfacesIP\" flag=\"" +
          flag +
          u"\" style=\"padding-left:30px;border:1px solid #8380A0;width:max-intrinsic;height:max-intrinsic;\">"
          u"</table>\n<div class=\"div_h\"><button class=\"command\" id=\"selectAll\"" +
          flag + u">Выбрать все</button><button class=\"command\" id=\"selectNone\"" + flag +
          u">Очистить все</button></div>\n"
          u"<div class=\"div_h\"><button class=\"command savebutton\" id=\"saveInterfaces\">Сохранить и перезапустить "
          u"службы</button><button class=\"command cancelbutton\" id=\"restoreInterfaces\">Восстановить</button>"
          u"</div>\n</div>\n";
  if (!rights) html += kNoRights;
  return html;
}

// Replaces the whole contents of the table, so ticks and router texts that were not saved are
// lost. Each interface gives one row with its tick and its router, preceded by a heading row with
// the adapter's name where there is one.
void fillInterfacesTable() {
  element root = mainRoot();
  element table = root ? root.find_first("table#tableInterfacesIP") : element();
  if (!table) {
    reportError(__LINE__);
    return;
  }
  const std::u16string flag = table.attribute("flag");
  std::u16string rows;
  for (const netInterface& record : netInterfaces::list()) {
    // This name is the placeholder for an adapter without a name of its own; its addresses are
    // listed without a heading row.
    if (!wstrEqualNoCase(record.adapterName, u"Undefined adapter")) {
      markupWriter w;
      w.open(u"tr").open(u"td").attr(u"colspan", u"2").text(std::u16string_view(record.adapterName)).end().end();
      rows += w.raw(u"\n").str();
    }
    const std::u16string ip = ipToWideText(record.ip), mask = ipToWideText(record.mask);
    const std::uint32_t router = routers::get(record);
    // A router equal to the interface's own gateway is shown as the default: its box is ticked and
    // the address field disabled. The field still holds the address, and readRouterChanges reads
    // it like the others.
    const bool byDefault = router == record.gateway;
    // The table's "flag" attribute is the page's own (" disabled" without rights).
    markupWriter w;
    w.open(u"tr")
        .open(u"td")
        .open(u"button")
        .attr(u"type", u"checkbox")
        .attr(u"name", u"interfaceIP")
        .attr(u"value", ip);
    w.flag(u"checked", bindIPsList::accepts(record.ip)).rawAttrs(flag).text(ip + u"\\" + mask).end().end();
    w.open(u"td").raw(u"Маршрутизатор:").open(u"button").attr(u"type", u"checkbox").attr(u"id", u"defaultRouter");
    w.attr(u"name", u"defaultRouter").flag(u"checked", byDefault).text(u"По умолчанию").end();
    // The field carries its interface and mask as attributes, so that readRouterChanges can check
    // and save the row from the page alone, without looking the interface up again.
    w.single(u"input").attr(u"name", u"routerIP").attr(u"type", u"text").attr(u"interface", ip).attr(u"mask", mask);
    w.attr(u"value", ipToWideText(router)).flag(u"disabled", byDefault);
    rows += w.end().end().raw(u"\n").str();
  }
  table.set_html(utf8(rows));
  table.update(true);
}

namespace {

// The routers of the ticked rows, every one checked before anything is written, so a bad row leaves the routers
// as they were; false (the box shown) at the first bad one.
bool readRouterChanges(element root, std::vector<routerChange>& changes) {
  // Starts from the router fields and finds the tick through the common table row. Heading rows
  // have no such field and drop out by themselves.
  for (element field : findAll(root, "input[name=routerIP]")) {
    element row = field.select_parent("tr");
    element tick = row ? row.find_first("button[name=interfaceIP]") : element();
    // A row that is not ticked is neither checked nor saved, so a wrong router text in it does not
    // block the save.
    if (!tick || !tick.get_state(STATE_CHECKED)) continue;
    routerChange change{};
    // Only the router is typed by the user; mask and interface come from the attributes that
    // fillInterfacesTable wrote. The same box serves for all three.
    if (!parseDotted(field.get_value(), change.router) || !parseDotted(field.attribute("mask"), change.mask) ||
        !parseDotted(field.attribute("interface"), change.interfaceIP)) {
      box(u"Неправильно указан шлюз.", u"Ошибка");
      return false;
    }
    // 0.0.0.0 is "no router": an interface without a gateway shows it and must still be savable.
    if (change.router != 0 && (change.router & change.mask) != (change.interfaceIP & change.mask)) {
      box(u"Шлюз находится не в той же подсети, что интерфейс.", u"Ошибка");
      return false;
    }
    changes.push_back(change);
  }
  return true;
}

// Entries of the listen list whose interface the page has no row for (one that is down or unplugged now): the
// user never saw them, so a save keeps them, and the interface is listened to again once it is back.
std::vector<std::u16string> listenedInterfacesNotShown() {
  std::vector<std::u16string> kept;
  for (std::uint32_t i = 0; i < bindIPsList::count(); ++i) {
    const std::uint32_t address = bindIPsList::at(i);
    bool shown = false;
    // Compares with the interfaces of the last refresh, the same list fillInterfacesTable draws
    // its rows from.
    for (const netInterface& record : netInterfaces::list()) shown = shown || record.ip == address;
    if (!shown) kept.push_back(ipToWideText(address));
  }
  return kept;
}

// The "BindIP" list of the ticked interfaces and of the listed ones the page does not show (a string list; empty
// when all are listened on or there are not two interfaces); used is the bytes written before the list's last
// NUL. False when it does not fit (reported) or is longer than the services read (the box shown).
bool readListenList(element root, char (&value)[kListenListBuffer], std::size_t& used) {
  element listMode = root.find_first("button#radioInterfacesList");
  const std::vector<std::u16string> notShown = listenedInterfacesNotShown();
  // In the other cases nothing is collected and used stays 0, so the caller writes the empty list,
  // which stands for all interfaces. Entries without a row count here too: with one interface
  // present and one unplugged the list is still worth keeping.
  if ((netInterfaces::count() >= 2 || !notShown.empty()) && listMode && listMode.get_state(STATE_CHECKED)) {
    std::vector<std::u16string> addresses;
    for (element tick : findAll(root, "button[name=interfaceIP]"))
      if (tick.get_state(STATE_CHECKED)) addresses.push_back(tick.attribute("value"));
    addresses.insert(addresses.end(), notShown.begin(), notShown.end());
    for (const std::u16string& address : addresses) {
      // Keeps room for the address, its NUL and the NUL that ends the list. With 1000 bytes used,
      // an address of 15 characters gives 1016 and fits; the next one of that length would give
      // 1032 and is refused.
      if (used + address.size() + 1 >= kListenListBuffer) {
        reportError(__LINE__);
        return false;
      }
      // The narrowing loses nothing: the texts come from ipToWideText and hold digits and dots
      // only.
      for (char16_t c : address) value[used++] = static_cast<char>(c);
      value[used++] = '\0';
    }
  }
  // The 1 is the NUL that ends the list. Sixteen addresses of 15 characters take 16 * 16 + 1 = 257
  // bytes and pass; a seventeenth makes it 273, which is over 260.
  if (used + 1 > kListenListReadLimit) {
    box(u"Список интерфейсов слишком длинный: службы прочитают его как пустой и будут слушать все частные "
        u"интерфейсы. Выберите меньше интерфейсов или «Слушать все интерфейсы».",
        u"Ошибка");
    return false;
  }
  return true;
}

// A write that fails stops the save where it is: the box says what is saved, the page keeps what the user set
// for the next save once the cause is gone, and no service restarts on settings it could not get.
void stopAfterFailure(const std::u16string& what, int error, const std::u16string& outcome) {
  showWriteFailureBox(what, error, outcome);
}

// Writes the routers in turn; false (told) at the first that fails. routerWritten: whether one was.
bool writeRouters(const std::vector<routerChange>& changes, bool& routerWritten) {
  for (const routerChange& c : changes) {
    // Routers written before a failure stay written; there is no way back to the old ones. The box
    // therefore tells whether rows above were saved.
    if (!routers::setRouter(c.interfaceIP, c.mask, c.router)) {
      // Taken at once, before the calls that build the message can change errno.
      const int error = errno;
      stopAfterFailure(u"файл " + vxfs::fromUtf8(vxfs::nativePath(routers::routerFilePath(c.interfaceIP))), error,
                       std::u16string(routerWritten ? u"Маршрутизаторы строк выше сохранены. " : u"") +
                           u"Список интерфейсов не сохранен, службы не перезапущены.");
      return false;
    }
    // Set only after a success and handed on to writeListenList, whose message must also say
    // whether routers were saved before it failed.
    routerWritten = true;
  }
  return true;
}

// Writes HKLM "Software\Varnex" "BindIP"; false (told) when that fails.
bool writeListenList(const char* value, std::uint32_t size, bool routerWritten) {
  reg::Key key = reg::invalidKey;
  int opened = reg::openKey(reg::hklm, std::string_view("Software\\Varnex"), reg::write, &key);
  // Starts with the result of opening, so that a key that cannot be opened ends in the same
  // failure branch as a value that cannot be set.
  int written = opened;
  if (opened == reg::ok) {
    written = reg::setValue(key, std::string_view("BindIP"), reg::multiSz, value, size);
    // The result of closing counts as part of the write. It replaces the result only if setting
    // the value succeeded, so the first error is the one that is kept.
    const int closed = reg::closeKey(key);
    if (written == reg::ok) written = closed;
  }
  if (written != reg::ok) {
    // The box takes an errno value, so a denied access is translated from the registry's own code;
    // for other failures errno is used as it stands.
    const int error = written == reg::errAccessDenied ? EACCES : errno;
    reportError(__LINE__);
    stopAfterFailure(u"список интерфейсов (параметр реестра BindIP)", error,
                     std::u16string(routerWritten ? u"Маршрутизаторы сохранены, список интерфейсов — нет. " : u"") +
                         u"Службы не перезапущены.");
    return false;
  }
  return true;
}

}  // namespace

// Works in two halves. First the routers and the listen list are read and checked, and a refusal
// there leaves all settings as they were. Then the routers are written, the list after them, and
// only when both are stored are the page redrawn and the services restarted.
void saveInterfaces() {
  element root = mainRoot();
  if (!root) {
    reportError(__LINE__);
    return;
  }
  std::vector<routerChange> changes;
  if (!readRouterChanges(root, changes)) return;
  // The zero fill matters: readListenList writes the NUL after each address but not the one that
  // ends the list, which is taken from here.
  char value[kListenListBuffer] = {};
  std::size_t used = 0;
  if (!readListenList(root, value, used)) return;
  bool routerWritten = false;
  if (!writeRouters(changes, routerWritten)) return;
  // One byte more than was used, for the closing NUL. With no addresses a single NUL is written,
  // the empty list.
  if (!writeListenList(value, std::uint32_t(used + 1), routerWritten)) return;
  // Has to come before the table is filled, which draws its ticks from the reloaded listen list
  // and its rows from the refreshed interfaces.
  refreshInterfaceState();
  fillInterfacesTable();
  restartServices({tftpServiceUtility, dhcpServiceUtility, httpServiceUtility, httpsServiceUtility}, interfacesUtility);
}

// ================================================================ DHCP address ranges

namespace {

// The number the next new row of the ranges page will get. dhcprangesUtilityHtml sets it to the
// count of loaded ranges, onRangeInterfaceChosen raises it for each row added, and clearing a row
// does not lower it, so no number is given twice on one page.
std::int32_t rangeRows = 0;

// The name is joined on without a separator, so the folder's path has to end with one.
std::u16string rangesPath() { return fileio::folder(fileio::dhcp) + u"ip_range"; }

// Fifteen characters are the longest dotted address, 255.255.255.255. The ids repeat from row to
// row, so the fields have to be searched for inside a row or a cell, not in the whole page.
std::u16string inputHtml(const char16_t* id, std::uint32_t address) {
  markupWriter w;
  w.single(u"input").attr(u"type", u"text").attr(u"name", u"ipedit").attr(u"maxlength", u"15").attr(u"size", u"15");
  return w.attr(u"filter", u"0~9.").attr(u"id", id).attr(u"value", ipToWideText(address)).content().str();
}

// The number "new" marks the row that is no range yet: saveRanges skips it, and
// onRangeInterfaceChosen turns it into a numbered row.
std::u16string emptyNewRow() { return u"<td>" + interfaceSelectHtml(u"new", nullptr) + u"</td><td></td><td></td>"; }

// The cell that holds the two address fields of a row.
element fieldCell(element row) {
  // Found through the first address field; rangeRowHtml puts both fields into one cell, so the
  // result can be given to readRangeRow. A row without fields, new or cleared, gives a null
  // element.
  element first = row ? row.find_first("input#firstip_editValue") : element();
  return first ? first.select_parent("td") : element();
}

// The interface a row's select has chosen, or null.
netInterface* chosenInterface(element select) {
  element caption = select ? select.find_first("caption") : element();
  std::uint32_t address = 0;
  if (!caption || !parseDotted(caption.text(), address)) return nullptr;
  // The address is looked up as a range of one, first and last being the same.
  return sysiprange::contains(ipRange{address, address});
}

}  // namespace

// Offers the addresses of listenSockets, so a range can be put only on an interface found there.
// The number ties the list to its row; with a null chosen no option is selected.
std::u16string interfaceSelectHtml(const std::u16string& number, const std::uint32_t* chosen) {
  markupWriter w;
  w.open(u"select").attr(u"id", u"iterfacesList").attr(u"num", number).attr(u"novalue", u" ");
  w.attr(u"style", u"width:10em;");
  for (const interfaceSocket& entry : listenSockets.sockets)
    w.open(u"option").flag(u"selected", chosen && *chosen == entry.ip).text(ipToWideText(entry.ip)).end();
  return w.end().str();
}

std::u16string rangeCommentHtml(const netInterface* record, std::uint32_t& firstHost, std::uint32_t& lastHost) {
  if (!record) return u"";
  const std::uint32_t network = record->ip & record->mask;
  const std::uint32_t broadcast = network | ~record->mask;
  firstHost = swapBytes32(swapBytes32(network) + 1);
  lastHost = swapBytes32(swapBytes32(broadcast) - 1);
  return markupWriter(u"Возможны адреса от ")
      .text(ipToWideText(firstHost))
      .raw(u"<br>и до ")
      .text(ipToWideText(lastHost))
      .str();
}

// Gives the cells only; the caller puts them into a table row or sets them as the contents of one.
// A new row is filled with the whole host range of its interface, other rows show the range they
// are given.
std::u16string rangeRowHtml(const ipRange& range, const std::u16string& number, const netInterface* record,
                            bool newRow) {
  std::uint32_t firstHost = 0, lastHost = 0;
  // Has to run before the two addresses are chosen, since it is what fills firstHost and lastHost.
  const std::u16string comment = rangeCommentHtml(record, firstHost, lastHost);
  const std::uint32_t first = newRow ? firstHost : range.first;
  const std::uint32_t last = newRow ? lastHost : range.last;
  std::u16string html = u"<td>" + interfaceSelectHtml(number, record ? &record->ip : nullptr) +
                        u"&nbsp;&nbsp;&nbsp;</td><td>" + inputHtml(u"firstip_editValue", first) + u"&nbsp;-&nbsp;" +
                        inputHtml(u"lastip_editValue", last) + u"</td><td><span id=\"comment\">" + comment +
                        u"</span></td>" +
                        markupWriter()
                            .open(u"td")
                            .open(u"button")
                            .attr(u"id", u"editDelete")
                            .attr(u"num", number)
                            .attr(u"class", u"command border")
                            .text(u"-")
                            .finish();
  return html;
}

// Accepts a whole row or just the cell with the fields. The caller's range is changed only on
// success, because both texts are first read into a local one.
bool readRangeRow(ipRange& range, element row) {
  // A row emptied by clearRangeRow is an ordinary case and is not logged, unlike a row that has
  // cells but lacks the fields below.
  if (!row || row.children_count() == 0) return false;
  element first = row.find_first("input#firstip_editValue");
  element last = row.find_first("input#lastip_editValue");
  if (!first || !last) {
    reportError(__LINE__);
    return false;
  }
  ipRange read;
  if (!parseIPv4b(first.utf8_text().c_str(), &read.first) || !parseIPv4b(last.utf8_text().c_str(), &read.last))
    return false;
  if (!read.isValid()) return false;
  range = read;
  return true;
}

std::u16string dhcprangesUtilityHtml() {
  refreshInterfaceState();
  const bool rights = hasServiceManagerRights();
  std::u16string html;
  contentsOpen(html, u"Диапазоны IP-адресов DHCP", rights);
  html += u"<table id=\"ranges_editor\" cellspacing=\"3\"><tr><td><b>Интерфейс:</b></td><td><b>Диапазон:</b></td>"
          u"</tr>\n";
  std::list<ipRange> ranges;
  sysiprange::load(ranges);
  std::int32_t number = 0;
  for (const ipRange& range : ranges) {
    // The interface is found from the range itself; where none contains it, the record is null and
    // the row shows no selected interface and no hint.
    html += u"<tr>" + rangeRowHtml(range, vxfs::fromUtf8(std::to_string(number)), sysiprange::contains(range), false) +
            u"</tr>\n";
    ++number;
  }
  html += u"<tr>" + emptyNewRow() + u"</tr>\n</table>\n";
  html += u"<div class=\"div_h\"><button class=\"command savebutton\" id=\"saveRanges\">Сохранить диапазоны и "
          u"перезапустить службу ZAZODI</button><button class=\"command cancelbutton\" id=\"restoreRanges\">"
          u"Восстановить</button></div>\n</div>\n";
  if (!rights) html += kNoRights;
  // With three ranges the rows are 0, 1 and 2 and this becomes 3, the number for the next row.
  rangeRows = number;
  return html;
}

// Handles two cases. In the "new" row a choice makes a numbered row with default addresses and
// appends another blank one; in an existing row it moves the range into the chosen interface's
// subnet. An empty or unreadable choice changes nothing and still returns true; false means that
// the page was not as expected or the typed range was wrong.
bool onRangeInterfaceChosen(element select) {
  std::u16string number = select.attribute("num");
  if (number.size() > 31) number.resize(31);
  element caption = select.find_first("caption");
  const std::u16string chosen = caption ? caption.text() : std::u16string();
  if (chosen.empty()) return true;
  std::uint32_t address = 0;
  // Only addresses are offered; any other caption is no choice.
  if (!parseDotted(chosen, address)) return true;
  // May be null. A new row is made even so, without a hint; an existing row cannot be moved
  // without the record and is refused further down.
  netInterface* record = sysiprange::contains(ipRange{address, address});
  element row = select.select_parent("tr");
  element table = row ? row.parent() : element();
  if (!table) {
    reportError(__LINE__);
    return false;
  }
  if (wstrEqualNoCase(number.c_str(), u"new")) {
    ++rangeRows;
    // The counter is already raised, so the row takes the value it had before: from 3 it goes to 4
    // and the row is number 3.
    const std::u16string made = vxfs::fromUtf8(std::to_string(rangeRows - 1));
    row.set_html(utf8(rangeRowHtml(ipRange{}, made, record, true)));
    // The blank row just used has become a range, so a fresh one is appended for the next.
    element fresh = element::create("tr");
    table.append(fresh);
    fresh.set_html(utf8(u"<td>" + interfaceSelectHtml(u"new", nullptr) + u"</td><td></td><td></td><td></td>"));
    table.update(true);
    return true;
  }
  const std::int32_t n = wideToInt(number.c_str());
  if (n >= rangeRows) {
    reportError(__LINE__);
    return false;
  }
  element cell = fieldCell(row);
  if (!cell) {
    reportError(__LINE__);
    return false;
  }
  ipRange range;
  // The typed addresses have to be readable before the move, since their host parts are carried
  // over.
  if (!readRangeRow(range, cell)) {
    box(u"Ошибка в диапазоне.", u"Ошибка");
    return false;
  }
  if (!record) {
    reportError(__LINE__);
    return false;
  }
  const std::uint32_t net = record->ip & record->mask;
  range.first = (range.first & ~record->mask) | net;
  range.last = (range.last & ~record->mask) | net;
  row.set_html(utf8(rangeRowHtml(range, number, record, false)));
  row.update(true);
  return true;
}

// Empties the row instead of removing it. Its interface list goes with the contents, so
// saveRanges, which walks over those lists, no longer meets the range. The file changes only with
// that save.
bool clearRangeRow(element button) {
  element row = button ? button.select_parent("tr") : element();
  if (!row) {
    reportError(__LINE__);
    return false;
  }
  row.set_html(std::string());
  row.update(true);
  return true;
}

namespace {

// Lines of "ip_range" that no row of the page shows: ranges of interfaces not listened to, and lines that are no
// range. The save would drop them.
std::vector<std::u16string> rangesNotShown() {
  const std::u16string path = rangesPath();
  return linesNotKept(path.c_str(), [](const std::u16string& line) {
    // A fresh list for each line: it is filled only if this very line gave a range.
    std::list<ipRange> kept;
    sysiprange::parseLine(vxfs::toUtf8(line).c_str(), &kept);
    return !kept.empty();
  });
}

// Lines of "ignore_macs" that the list does not hold: the first line that is no MAC and every line after it,
// since the reader stops there.
std::vector<std::u16string> ignoredMacsNotRead() {
  // Shared by all calls of the predicate below and never set back, so the lines have to be tested
  // in file order. If the second of three lines is bad, the second and the third are both
  // reported.
  bool stopped = false;
  const std::u16string path = DHCPIgnoreMACs::listPath();
  return linesNotKept(path.c_str(), [&stopped](const std::u16string& line) {
    const std::string text = vxfs::toUtf8(line);
    MAC mac;
    bool good = mac.parse2(text.c_str(), ':') && mac.isValid();
    if (!good) {
      // Drops what the failed attempt with ':' may have left before the same text is tried with
      // '.'.
      mac.clear();
      good = mac.parse2(text.c_str(), '.') && mac.isValid();
    }
    if (!good) stopped = true;
    return !stopped;
  });
}

}  // namespace

// Checks all rows, asks about file lines that would be lost, and then writes the file. Up to the
// write every way out leaves the file unchanged, and the service is restarted only after a
// successful one.
void saveRanges() {
  element root = mainRoot();
  element table = root ? root.find_first("table#ranges_editor") : element();
  if (!table) {
    reportError(__LINE__);
    return;
  }
  std::vector<std::pair<std::int32_t, ipRange>> rows;
  bool failed = false;
  // Cleared rows have no select and are not met here; the row for adding is skipped by its number
  // "new".
  for (element select : findAll(table, "select")) {
    if (wstrEqualNoCase(select.attribute("num").c_str(), u"new")) continue;
    element row = select.select_parent("tr");
    if (!row) {
      reportError(__LINE__);
      return;
    }
    element cell = fieldCell(row);
    ipRange range;
    bool good = readRangeRow(range, row);
    // A range outside its interface's subnet would be saved and then left out by every reader of the file.
    if (good) {
      // A row whose interface is not chosen or no longer found has a null record and counts as
      // bad.
      const netInterface* record = chosenInterface(select);
      good = record && sysiprange::inSubnet(range.first, range.last, *record);
    }
    if (cell) {
      // Takes away the mark that an earlier, failed save may have left on a row that has since
      // been corrected.
      if (good) cell.remove_attribute("class");
      else cell.set_attribute("class", u"range_error");
    }
    if (!good) {
      // The loop goes on after a bad row, so that one save attempt marks all of them; the box
      // comes once, at the end.
      failed = true;
      continue;
    }
    rows.emplace_back(wideToInt(select.attribute("num").c_str()), range);
  }
  if (failed) {
    box(u"Указаны некорректные диапазоны.", u"Ошибка");
    return;
  }
  // Asked after the rows have passed and before anything is written, so a refusal leaves the old
  // file with all its lines.
  if (!agreeToDropUnreadLines(u"ip_range", u"их интерфейс не слушается, или строка с ошибкой", rangesNotShown()))
    return;
  // Replaced whole: the DHCP service never reads half a file.
  vxfs::forgetWriteFailure();
  std::string text;
  if (!sysiprange::fileText(rows, text)) {
    showSaveErrorBox(rangesPath(), u"Диапазоны не сохранены, служба DHCP не перезапущена.");
    return;
  }
  if (!vxfs::writeFileAtomic(rangesPath(), text.data(), text.size())) {
    vxcLogAt("ERROR", kSource, __LINE__, "File %s write failed, errno %d.", utf8(rangesPath()).c_str(), errno);
    // The rows stay as the user left them, for the next save once the cause is gone; the DHCP service
    // restarts only for ranges it has got.
    showSaveErrorBox(rangesPath(), u"Диапазоны не сохранены, служба DHCP не перезапущена.");
    return;
  }
  refreshInterfaceState();
  showUtilityPage();
  // Last, because it switches currentUtility from service to service while it works and sets it
  // back to this page at the end.
  restartServices({dhcpServiceUtility}, dhcpRangesUtility);
}

// ================================================================ DHCP ignore list

void macOptionsHtml(std::u16string& notIgnored, std::u16string& ignored, const MAC* selected) {
  // The table is kept between calls and so has to be cleared first; otherwise terminals of the
  // previous call would still be in it.
  static terminalTable terminals;
  terminals.clear();
  uiTerminals::copySorted(terminals);
  // The list in memory, not the file, so terminals moved but not yet saved already appear on their
  // new side.
  const DHCPIgnoreMACs& list = consoleIgnoreList();
  for (std::int32_t i = 0; i < terminals.count(); ++i) {
    const terminal* t = terminals.entry(i);
    if (!t) {
      reportError(__LINE__);
      break;
    }
    // Special MACs are offered in neither list.
    if (t->mac.isSpecial()) continue;
    std::u16string label;
    terminalID::displayName(t->mac, label);
    // Seventeen characters, six pairs of digits with five separators, and the NUL.
    char macText[18];
    t->mac.toText(macText);
    markupWriter w;
    w.open(u"option").flag(u"selected", selected && *selected == t->mac).attr(u"mac", vxfs::fromUtf8(macText));
    const std::u16string option = w.text(label).end().str();
    if (t->mac.isValid() && list.macs.find(t->mac)) ignored += option;
    else notIgnored += option;
  }
}

// Redraws both lists from the list in memory. A null selected leaves no option marked.
void refreshIgnoreWidgets(const MAC* selected) {
  element root = mainRoot();
  element ignored = root ? root.find_first("widget#ignoredList") : element();
  element notIgnored = root ? root.find_first("widget#notIgnoredList") : element();
  if (!ignored || !notIgnored) {
    reportError(__LINE__);
    return;
  }
  std::u16string notIgnoredHtml, ignoredHtml;
  macOptionsHtml(notIgnoredHtml, ignoredHtml, selected);
  ignored.set_html(utf8(ignoredHtml));
  notIgnored.set_html(utf8(notIgnoredHtml));
  ignored.update(true);
  notIgnored.update(true);
  // Makes the option marked as selected the current one. After a move the terminal is thus current
  // in the list it went to, and the opposite button can take it straight back.
  for (element widget : {ignored, notIgnored})
    if (element option = widget.find_first("option[selected]")) option.set_state(STATE_CURRENT | STATE_ACTIVE, 0);
}

std::u16string ignorelistUtilityHtml() {
  DHCPIgnoreMACs& list = consoleIgnoreList();
  // Reads the file again, so moves that were not saved are dropped whenever the page is built.
  list.load();
  std::u16string html;
  // The page is open without service rights: its save writes the list and restarts no service.
  contentsOpen(html, u"Список терминалов, игнорируемых службой ZAZODI", true, u"height:100%;");
  html += u"<button type=\"radio\" name=\"ignoreFlag\" id=\"ignoreListFlag\" value=\"val_ignore_list\"";
  // Flag 0 makes this a list of terminals to ignore, flag 1 a list of the only ones to answer. The
  // caption above the right-hand list changes its wording with it.
  if (list.flag == 0) html += u" checked";
  html += u">Игнорировать запросы от терминалов с MAC-адресами из списка</button><br/>\n"
          u"<button type=\"radio\" name=\"ignoreFlag\" id=\"ignoreExceptFlag\" value=\"val_ignore_all_except_list\"";
  if (list.flag == 1) html += u" checked";
  html += u">Слушать только терминалы с MAC-адресами из списка</button><br/><br/>\n";
  std::u16string notIgnored, ignored;
  macOptionsHtml(notIgnored, ignored, nullptr);
  const char16_t* widget = u"<widget type=\"select\" class=\"utilities_select\" style=\"height:100%;width:16em;\" "
                           u"rows=\"8\" id=\"";
  html += u"<div class=\"div_h\" style=\"width:max-intrinsic;\">\n<div><div style=\"width:21em;\">Выберите из "
          u"списка:</div><div class=\"div_h\">";
  html += widget + std::u16string(u"notIgnoredList\">") + notIgnored + u"</widget>";
  html += u"<button class=\"command noimage\" style=\"width:4em;\" id=\"addFromList\">&gt;&gt;</button></div></div>\n"
          u"<div class=\"div_h\"><div style=\"width:5em;\"></div><div><div style=\"width:20em;\" id=\"listText\">";
  html += list.flag == 0 ? u"Список игнорируемых терминалов:" : u"ZAZODI отвечает терминалам:";
  html += u"</div><div class=\"div_h\"><button class=\"command noimage\" style=\"width:4em;\" id=\"removeFromList\">"
          u"&lt;&lt;</button>";
  html += widget + std::u16string(u"ignoredList\">") + ignored + u"</widget></div></div></div>\n</div>\n";
  html += u"<br/><div class=\"div_h\" style=\"height:2em;\"><button class=\"command savebutton\" "
          u"id=\"saveIgnoreList\">Сохранить список</button><button class=\"command cancelbutton\" "
          u"id=\"restoreIgnoreList\">Восстановить список</button></div>\n</div>\n";
  return html;
}

namespace {

// The MAC of the current option of a list widget; false (with its box shown) when there is none.
bool currentOptionMAC(element widget, MAC& mac) {
  element option = widget.find_first("option:current");
  if (!option) {
    box(u"Не выбран MAC в списке", u"Внимание");
    return false;
  }
  const std::string text = option.utf8_text();
  mac.clear();
  // The length is checked first, so only a text that is a MAC as a whole is taken, not one that
  // merely begins with it. Either separator will do.
  bool good = text.size() == 17 && mac.parse2(text.c_str(), ':');
  if (!good) {
    mac.clear();
    good = text.size() == 17 && mac.parse2(text.c_str(), '.');
  }
  if (!good || !mac.isValid()) {
    box(u"Проверьте правильность указанного MAC-адреса.", u"Ошибка");
    return false;
  }
  return true;
}

}  // namespace

void ignoreList_addFromList() {
  element root = mainRoot();
  element widget = root ? root.find_first("widget#notIgnoredList") : element();
  if (!widget) {
    reportError(__LINE__);
    return;
  }
  widget.set_state(STATE_FOCUS, 0);
  MAC mac;
  if (!currentOptionMAC(widget, mac)) return;
  // The terminal is added in memory only and reaches the file with saveIgnoreList. If the list did
  // not take it, there is nothing to redraw.
  if (consoleIgnoreList().add(mac)) refreshIgnoreWidgets(&mac);
}

void ignoreList_removeFromList() {
  element root = mainRoot();
  element widget = root ? root.find_first("widget#ignoredList") : element();
  if (!widget) {
    reportError(__LINE__);
    return;
  }
  MAC mac;
  if (!currentOptionMAC(widget, mac)) return;
  // As with adding, only the list in memory changes, and the lists are redrawn only if something
  // was removed.
  if (consoleIgnoreList().macs.remove(mac)) refreshIgnoreWidgets(&mac);
}

void restoreIgnoreList() {
  // Throws away the moves made since the last load or save by reading the file again.
  consoleIgnoreList().load();
  refreshIgnoreWidgets(nullptr);
}

void saveIgnoreList() {
  DHCPIgnoreMACs& list = consoleIgnoreList();
  // The save replaces the file with what is in memory, so lines the reader never got to would
  // vanish; the user has to agree to that first.
  if (!agreeToDropUnreadLines(u"ignore_macs", u"строка с ошибкой и все строки после нее", ignoredMacsNotRead())) return;
  vxfs::forgetWriteFailure();
  if (!list.save()) {
    showSaveErrorBox(DHCPIgnoreMACs::listPath(), u"Список игнорируемых терминалов не сохранен.");
    return;
  }
  // The file now holds only what the list holds, so the line at which reading had stopped is no
  // longer in it.
  list.unreadLine.clear();
}

// ================================================================ search for other DHCP servers

std::u16string seconddhcpUtilityHtml() {
  refreshInterfaceState();
  std::u16string html;
  contentsOpen(html, u"Поиск DHCP-серверов в сети", true);
  html +=
      u"<div class=\"div_h\"><button class=\"command border\" id=\"startSearch\">Начать поиск</button></div>\n"
      u"<p id=\"result\"></p>\n<plaintext id=\"text_result\" aria-label=\"Найденные DHCP-серверы\" readonly rows=\"5\" "
      u"cols=\"40\"></plaintext>\n"
      u"</div>\n";
  return html;
}

bool startDhcpSearch() {
  element root = mainRoot();
  element result = root ? root.find_first("p#result") : element();
  if (!result) {
    reportError(__LINE__);
    return false;
  }
  // May be missing: the search still runs and reports its outcome in the paragraph, only the
  // servers are not listed.
  element list = root.find_first("plaintext#text_result");
  // The probe holds the UI thread for its listening time: the browser is shown the wait first. The main window
  // takes no input meanwhile, and what the user did during the probe is refused as its own, however late it is
  // served (busyWork): a click there would act on the page the result is written to.
  const vxwin::HCURSOR cursor = vxwin::setCursor(vxwin::loadCursor(vxwin::IDC_WAIT));
  busyWork::run(
      [&] {
        vxwin::pumpMessages();
        char16_t buffer[1024] = {};
        const std::uint32_t found = findDHCPServers(buffer);
        // Only 1 counts as found; any other result shows the text that there are no servers.
        if (found == 1) {
          result.set_text(std::u16string(u"Найдены DHCP-сервера: "));
          if (list) list.set_value(std::u16string(buffer));
        } else {
          result.set_text(std::u16string(u"В сети не обнаружены DHCP-сервера."));
        }
        result.update(true);
        if (list) list.update(true);
        return true;
      },
      vxapp::mainWindow());
  // Puts back the cursor that was shown before the search, whatever its outcome.
  vxwin::setCursor(cursor);
  return true;
}

// ================================================================ boot type

std::u16string httpbootUtilityHtml() {
  const bool rights = hasServiceManagerRights();
  std::u16string html;
  contentsOpen(html, u"Загрузка по TFTP/HTTP", rights);
  html += u"<p>Мы рекомендуем использовать загрузку по HTTP, она быстрее и стабильнее. TFTP слишком простой протокол, "
          u"придуманный с единственной целью помещаться в BootROM/BIOS. TFTP крайне требователен к надежности сети. "
          u"Если пакеты теряются, большие файлы по TFTP будут грузиться тяжело. HTTP решает эту проблему.</p>\n"
          u"<p>Эта настройка работает:</p>\n<ul><li>если вы пользуетесь нашим DHCP. Если вы пользуетесь не нашим "
          u"DHCP, прочитайте <a href=\"https://varnex.example/docs/http-boot\">инструкцию</a> и измените значение "
          u"067 параметра.</li>\n<li>для x86 машин, не для Raspberry. Raspberry не умеет загружаться по HTTP.</li>"
          u"</ul>\n<div>Выберите тип загрузки: <br/><button type=\"radio\" name=\"bootType\" id=\"HTTPboot\"";
  // bootType is 2 for HTTP and 1 for TFTP; with any other value neither button is ticked.
  if (bootType == 2) html += u" checked";
  html += u">HTTP</button><br/><button type=\"radio\" name=\"bootType\" id=\"TFTPboot\"";
  if (bootType == 1) html += u" checked";
  html += u">TFTP</button></div>\n<br/>\n<button class=\"command savebutton\" id=\"saveBootType\">Сохранить</button>"
          u"&nbsp;&nbsp;<button class=\"command cancelbutton\" id=\"restoreBootType\">Восстановить</button>\n</div>\n";
  if (!hasServiceManagerRights()) html += kNoRights;
  return html;
}

// Stores the choice in the registry first and takes it over into bootType only after that. Unlike
// the saves of interfaces and ranges it restarts no service.
void saveBootType() {
  element root = mainRoot();
  element http = root ? root.find_first("button#HTTPboot") : element();
  if (!http) {
    reportError(__LINE__);
    return;
  }
  const bool httpChosen = http.get_state(STATE_CHECKED);
  // The registry uses other numbers than the console: 1 for HTTP and 0 for TFTP, against 2 and 1
  // in bootType.
  const std::uint32_t value = httpChosen ? 1 : 0;
  reg::Key key = reg::invalidKey;
  vxfs::forgetWriteFailure();
  bool written = reg::createKey(reg::hklm, std::string_view("Software\\Varnex\\"), &key) == reg::ok;
  if (written) {
    written = reg::setValue(key, std::string_view("httpboot"), reg::dword, &value, sizeof value) == reg::ok;
    // A failed close turns the save into a failure even if the value was set, and bootType then
    // keeps its old value.
    if (reg::closeKey(key) != reg::ok) written = false;
  }
  // The console's default changes only with what the services will read.
  if (!written) {
    reportError(__LINE__);
    showSaveErrorBox(vxfs::consolePath(reg::hivePath(reg::hklm)), u"Тип загрузки не сохранен.");
    return;
  }
  bootType = httpChosen ? 2 : 1;
}

// Goes back to the choice held in bootType, which is the last one saved, without reading the
// registry.
void restoreBootType() {
  element root = mainRoot();
  element http = root ? root.find_first("button#HTTPboot") : element();
  element tftp = root ? root.find_first("button#TFTPboot") : element();
  if (!http || !tftp) {
    reportError(__LINE__);
    return;
  }
  const bool isHttp = bootType == 2;
  // The first argument is the state to set, the second the state to clear. Both buttons are given
  // both, so exactly one ends up ticked whatever was ticked before; any value other than 2 ticks
  // TFTP.
  http.set_state(isHttp ? STATE_CHECKED : 0, isHttp ? 0 : STATE_CHECKED, true);
  tftp.set_state(isHttp ? 0 : STATE_CHECKED, isHttp ? STATE_CHECKED : 0, true);
}
