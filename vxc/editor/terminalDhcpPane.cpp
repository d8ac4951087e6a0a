/*
 * Fills, saves and restores the DHCP pane of currentTerminal. buildDhcpPanel writes the markup
 * without values, and refreshTerminalDhcpPane puts the values in, finding the elements by id, so
 * ids in the markup and in the lookups must change together. A list row holds its option code in
 * the "num" attribute, and highlighting and removing read it back from there. Typed changes raise
 * edit marks through onEditFieldChanged; a completed save or restore clears them. shownTerminal
 * and shownRows remember what the list was last filled with, which lets a refill keep the user's
 * row or leave the list untouched.
 */
#include "vxc/editor/terminalDhcpPane.h"

#include "common/DHCPIgnoreMACs.h"
#include "common/MAC.h"
#include "common/consoleMessages.h"
#include "common/ipv4Text.h"
#include "common/optionsDHCP.h"
#include "common/textEncoding.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/utf.h"
#include "platform/win/writeFailure.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/terminals/terminals_list.h"

#include <algorithm>
#include <cstring>
#include <string>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "ui";

// The "num" attribute is what currentOptionCode, highlightDhcpOption and removeTerminalDhcpOption
// read back, so it must stay a plain decimal code. An automatic option shows a fixed mark, since
// its stored value may be empty.
std::u16string optionRow(std::uint32_t code, const dhcpOption& option, int origin) {
  std::u16string value;
  if (option.automatic) {
    value = u"[auto]";
  } else {
    // An option without a type of its own (0) is taken by its code's type; an IP list is joined
    // with ", " and other types with a space.
    const std::uint32_t type = option.type ? option.type : dhcpOption::typeByCode(code);
    value = vxutf::fromUtf8(dhcpOption::format(option, type == dhcpTypeIpList ? ", " : " "));
  }
  // Option values come from files that the DHCP service and other tools write as well: the writer escapes them.
  markupWriter w;
  w.open(u"option").attr(u"num", charsToWstring(std::to_string(code).c_str()));
  // In HTMLayout "%%" is a share of the free width, so the three cells divide the row 30:30:40.
  w.open(u"div").attr(u"class", u"div_h");
  w.open(u"div").attr(u"style", u"width:30%%").text(dhcpOption::codeText(code)).end();
  w.open(u"div").attr(u"style", u"width:30%%").text(value).end();
  w.open(u"div")
      .attr(u"class", u"source")
      .attr(u"style", u"width:40%%")
      .text(u"/")
      .text(dhcpOption::originText(origin));
  return w.text(u"/").end().end().end().raw(u"\n").str();
}

std::u16string inputText(const element& input) { return input.get_value(); }

// The terminal whose options the pane's rows show: a refill for that same terminal (it reported itself, its files
// were read again, an editor closed) keeps the row the user had, by its option's code, so that Enter or
// "Редактировать параметр" still acts on the option the user chose.
MAC shownTerminal;
// The rows it shows, as written: a refill that would write the same rows writes nothing. Rows made again under the
// focus, the same to the eye, are new to a screen reader, which loses its place on the row it was on and says
// nothing of the next focus (a Tab from the list onto "Добавить" was silent after the terminal reported itself).
std::u16string shownRows;

// 0 means that no row is current. It cannot clash with a row, since the rows' codes start at 1,
// and highlightDhcpOption answers it with the first row.
std::uint32_t currentOptionCode(const element& widget) {
  element row = widget.find_first("option:current");
  return row ? std::uint32_t(wideToInt(row.attribute("num").c_str())) : 0;
}

}  // namespace

// The list and the ignored notice are both written here; refreshTerminalDhcpPane then shows one
// and hides the other.
void buildDhcpPanel(std::u16string& out) {
  out += u"<widget type=\"select\" class=\"select_widget dhcp_options_list\" id=\"terminals_DHCP\""
         u" aria-label=\"DHCP параметры терминала\" style=\"width:100%%\"></widget>\n";
  out += u"<div class=\"div_h\" id=\"div_dhcpbtns\">"
         u"<button class=\"command addbutton\" id=\"terminals_dhcp_new\" title=\"Добавить\""
         u" aria-label=\"Добавить новый параметр\">Добавить</button>"
         u"<button class=\"command deletebutton\" id=\"terminals_dhcp_remove\" title=\"Удалить\">Удалить</button>"
         u"<button class=\"command savebutton\" id=\"terminals_dhcp_save\" title=\"Сохранить\" disabled>Сохранить"
         u"</button>"
         u"<button class=\"command cancelbutton\" id=\"terminals_dhcp_restore\" title=\"Восстановить\" disabled>"
         u"Восстановить</button>"
         u"</div><br>\n";
  out += u"<div id=\"div_ignored\" style=\"padding:5em 0;text-align:center; height:100%%\">"
         u"Varnex DHCP сейчас игнорирует этот терминал. Этот терминал должен получать параметры сети от другого "
         u"DHCP-сервера<br>"
         u"<button class=\"command addbutton\" id=\"terminals_dhcp_unignore\""
         u" title=\"Нажмите сюда, чтобы Varnex DHCP стал отвечать этому терминалу\">"
         u"Нажмите сюда, чтобы Varnex DHCP стал отвечать этому терминалу</button>"
         u"</div><br>\n";
  out += u"<div class=\"div_h roundblock\"><div style=\"width:100%%\">"
         u"<div class=\"div_h\">IP&nbsp;терминала: <b id=\"terminal_ip\"></b>"
         u"<button class=\"command rborder\" id=\"dhcp_ip\" title=\"Изменить IP\">Изменить IP</button></div>"
         u"<div class=\"div_h\"><span style=\"text-align:right\">Host:</span>"
         u"<input type=\"text\" id=\"terminal_host\" maxLength=16 size=20 filter=\"0~9a~zA~Z._-\"></div>"
         u"<div class=\"div_h\"><span style=\"text-align:right\">Комментарий:</span>"
         u"<input type=\"text\" id=\"terminal_comment\" maxLength=64 size=20"
         u" filter=\"0~9a~zA~Z._- а~яёА~ЯЁіїє'\"></div>"
         u"<div class=\"div_h\">"
         u"<button class=\"command rborder\" id=\"dhcp_default\" title=\"Параметры по умолчанию\">"
         u"Параметры по умолчанию</button>"
         u"<button class=\"command rborder\" id=\"dhcp_interfaces\" title=\"Интерфейсы\">Интерфейсы</button>"
         u"<button class=\"command rborder\" id=\"dhcp_ranges\" title=\"Диапазоны адресов DHCP\">"
         u"Диапазоны адресов DHCP</button>"
         u"</div></div>\n";
  // The values 0, 1 and 2 are the numbers that getBootType is matched against and that the save
  // passes on; 0 stands for no boot type of the terminal's own.
  out += u"<div style=\"width:min-intrinsic;margin-left:5px\">Загрузка: <select id=\"boot_type\">"
         u"<option value=\"0\">как у всех";
  // The common boot type is written into the text here and the refresh does not touch it, so a
  // later change of bootType shows once the panel is built again.
  out += bootType == 1 ? u" (TFTP)" : u" (HTTP)";
  out += u"</option><option value=\"1\">TFTP</option><option value=\"2\">HTTP</option></select>"
         u"<button class=\"command rborder\" id=\"boot_default\" title=\"Посмотреть как у всех\">"
         u"Посмотреть как у всех</button></div></div>\n";
  out += u"<popup><menu id=\"dhcp_context\">"
         u"<li id=\"terminals_dhcp_new\">Добавить новый параметр</li>"
         u"<li id=\"terminals_dhcp_edit\">Редактировать параметр</li>"
         u"<li id=\"terminals_dhcp_remove\">Удалить параметр</li>"
         u"</menu></popup>\n";
}

// The list is loaded anew on each call, and its flag turns the meaning round. With only terminal A
// listed, flag 0 ignores A and answers B, while flag 1 ignores B and answers A. An invalid MAC
// counts as not listed: answered under 0, ignored under 1. With other flags nobody is ignored.
bool isDhcpIgnored(const MAC& mac) {
  DHCPIgnoreMACs list;
  list.load();
  switch (list.flag) {
    case 0: return mac.isValid() && list.contains(mac);
    case 1: return !mac.isValid() || !list.contains(mac);
    default: return false;
  }
}

// Works in two parts: the ignored notice, option rows and address are brought up to date first,
// then the inputs and boot type, which are skipped while the pane holds edits.
void refreshTerminalDhcpPane() {
  if (!currentTerminal || console().consoleMode != terminalsMode) return;
  element root = mainRoot();
  element widget = root.find_first("widget#terminals_DHCP");
  element ip = root.find_first("b#terminal_ip");
  element comment = root.find_first("input#terminal_comment");
  element host = root.find_first("input#terminal_host");
  element boot = root.find_first("select#boot_type");
  element buttons = root.find_first("div#div_dhcpbtns");
  element ignored = root.find_first("div#div_ignored");
  // The comment input is not among the required elements: without it the rest of the pane is still
  // filled.
  if (!widget || !ip || !host || !boot || !buttons || !ignored) {
    vxcLogError(kSource, 3100);
    return;
  }
  if (isDhcpIgnored(currentTerminal->mac)) {
    setDisplay(widget, u"none");
    setDisplay(buttons, u"none");
    setDisplay(ignored, u"block");
  } else {
    setDisplay(widget, u"block");
    setDisplay(buttons, u"block");
    setDisplay(ignored, u"none");
  }
  const bool sameTerminal = shownTerminal == currentTerminal->mac;
  // Read before the list is cleared below, since the current row is lost with the old rows. For
  // another terminal the former choice means nothing, so 0 leads to the first row.
  const std::uint32_t kept = sameTerminal ? currentOptionCode(widget) : 0;
  shownTerminal = currentTerminal->mac;
  const dhcpOptionSet own = currentTerminal->options;
  std::u16string rows;
  dhcpOptions::defaultsListing listing;  // one listing of the defaults' folder for all the codes
  for (std::uint32_t code = 1; code <= 255; ++code) {
    dhcpOption option;
    int origin = dhcpOriginNone;
    if (!own.get(code, option, origin)) continue;
    // An empty value gives no row, unless the option is automatic: that one is shown as "[auto]"
    // whatever its length.
    if (option.length == 0 && !option.automatic) continue;
    rows += optionRow(code, option, origin);
  }
  // Equal text alone does not prove that the rows are on screen: a panel built again has an empty
  // widget while shownRows still holds the old text, hence the check for a row.
  if (!sameTerminal || rows != shownRows || !widget.find_first("option")) {
    widget.clear();
    widget.set_html(vxutf::toUtf8(rows));
    shownRows = std::move(rows);
    highlightDhcpOption(kept);
  }
  ip.set_text(currentTerminal->ip ? ipToWideText(currentTerminal->ip) : u"-");
  // Unsaved edits of the inputs and of the boot type stay on screen: the terminal reporting itself or its
  // files being reread must not take back what the user typed while Save is still lit.
  if (dhcpPaneKeepsEdits(currentTerminal)) return;
  if (comment) comment.set_value(currentTerminal->getComment());
  host.set_value(charsToWstring(currentTerminal->host));
  find_all_to_vector options;
  boot.find_all(&options, "option");
  // The old choice is cleared on every entry first, so that exactly one is left current and
  // checked. Redrawing waits for the last set_state, which passes true.
  for (element& o : options.elements) o.set_state(0, STATE_CURRENT | STATE_CHECKED, false);
  // A boot type outside 0 to 2 matches no entry. The select is then left without a choice, and
  // saveTerminalDhcpPane refuses to save until one is made.
  element chosen = boot.find_first("option[value=%u]", currentTerminal->getBootType());
  if (!chosen) {
    vxcLogError(kSource, 3140);
    return;
  }
  chosen.set_state(STATE_CURRENT | STATE_CHECKED, 0, true);
}

// Falls back to the first row when the code is not listed. With rows 3, 12 and 66, code 12 picks
// the second row, while 0 or 15 picks row 3. An empty list is left as it is.
void highlightDhcpOption(std::uint32_t code) {
  if (!currentTerminal) return;
  element widget = mainRoot().find_first("widget#terminals_DHCP");
  if (!widget) {
    vxcLogError(kSource, 3160);
    return;
  }
  find_all_to_vector options;
  widget.find_all(&options, "option");
  if (options.elements.empty()) return;
  element chosen = options.elements.front();
  for (element& o : options.elements)
    if (std::uint32_t(wideToInt(o.attribute("num").c_str())) == code) {
      chosen = o;
      break;
    }
  chosen.set_state(STATE_CURRENT | STATE_ACTIVE, 0, true);
}

// Writes in a fixed order: boot type, comment, then host name. The first failed step ends the
// save, and what was written before it stays written.
bool saveTerminalDhcpPane() {
  if (!currentTerminal) return false;
  // The marks go only once everything is written: a failed save keeps Save lit, so that neither the user
  // nor the save question takes the pane for saved.
  element root = mainRoot();
  element boot = root.find_first("select#boot_type");
  element chosen = boot ? boot.find_first("option:current") : element();
  // Checked before the first write, so a select without a choice changes nothing on the terminal.
  if (!boot || !chosen) {
    vxcLogError(kSource, 3200);
    return false;
  }
  const std::int32_t type = wideToInt(chosen.attribute("value").c_str());
  if (type != 0) currentTerminal->setBootType(std::uint32_t(type));
  else currentTerminal->resetBootType();
  std::u16string folder;
  currentTerminal->filePath(folder);
  vxfs::forgetWriteFailure();
  if (!currentTerminal->terminalDHCP::save()) {
    showSaveErrorBox(folder + u"\\boot_type");
    return false;
  }
  element comment = root.find_first("input#terminal_comment");
  if (!comment) {
    vxcLogError(kSource, 3220);
    return false;
  }
  currentTerminal_setComment(inputText(comment).c_str());
  if (!currentTerminal->saveComment()) {
    showSaveErrorBox(folder + u"\\comment");
    return false;
  }
  // The host name is written only if it was edited, so saving a new comment or boot type leaves it
  // alone.
  if (console().hostNameModified) {
    element host = root.find_first("input#terminal_host");
    if (!host) {
      vxcLogError(kSource, 3240);
      return false;
    }
    const std::string name = wstringToString(inputText(host));
    // An empty input removes the host name instead of storing an empty one. Otherwise the comma
    // expression calls setHostName first, and setHost's result decides whether the write counts as
    // done.
    const bool written = name.empty()
                             ? currentTerminal->clearHost()
                             : (currentTerminal->setHostName(name.c_str()), currentTerminal->setHost(name.c_str()));
    if (!written) {
      showSaveErrorBox(folder + u"\\host");
      return false;
    }
    refreshRowIfHostShown();
    setTerminalHostOption(name.c_str());
  }
  console().hostNameModified = false;
  setTerminalsDhcpModified(false);
  terminals_list::updateTerminal(currentTerminal);
  return true;
}

// A failed load returns before anything is touched, so the edits and their marks stay.
bool restoreTerminalDhcpPane() {
  if (!currentTerminal || !currentTerminal->terminalDHCP::load()) return false;
  // The marks must go before the refresh: while they are set it returns ahead of the inputs, and
  // the discarded text would stay on screen.
  setTerminalsDhcpModified(false);
  console().hostNameModified = false;
  refreshTerminalDhcpPane();
  return true;
}

void removeTerminalDhcpOption() {
  if (!currentTerminal) return;
  element widget = mainRoot().find_first("widget#terminals_DHCP");
  if (!widget) {
    vxcLogError(kSource, 3300);
    return;
  }
  element row = widget.find_first("option:current");
  if (!row) return;
  const std::int32_t code = wideToInt(row.attribute("num").c_str());
  // wideToInt's result is checked before the cast to unsigned, so a row with an unusable "num" is
  // logged and nothing is removed.
  if (code < 1 || code > 255) {
    vxcLogError(kSource, 3310);
    return;
  }
  currentTerminal_removeDhcpOption(std::uint32_t(code));
  // Set before the refresh below, which then leaves a comment or host name being typed as it is.
  setTerminalsDhcpModified(true);
  row.destroy();
  refreshTerminalDhcpPane();
  // The removed row can no longer be current, so the choice moves to the first row, if there is
  // one.
  highlightDhcpOption(0);
}

void markTerminalsDhcpModified() { setTerminalsDhcpModified(true); }

// Acts only if the terminal has its own option 12, the DHCP host name, with a fixed value; it
// neither creates the option nor replaces an automatic one.
void setTerminalHostOption(const char* hostName) {
  if (!currentTerminal || !hostName) return;
  dhcpOptionSet copy = currentTerminal->options;
  const dhcpOption* own = copy.find(12);
  if (!own || own->automatic) return;
  std::uint8_t bytes[dhcpOption::valueSize] = {};
  // One byte is kept back for the closing zero, which the zero-filled buffer already holds, and a
  // longer name is cut. "pc-07" copies 5 bytes and is stored with length 6; an empty name is
  // stored as the zero alone, length 1.
  const std::size_t length = std::min<std::size_t>(std::strlen(hostName), dhcpOption::valueSize - 1);
  std::memcpy(bytes, hostName, length);
  bool changed = false;
  if (!copy.set(12, bytes, std::uint32_t(length + 1), dhcpTypeStr, false, changed)) {
    vxcLogError(kSource, 3400);
    return;
  }
  std::u16string folder;
  if (!currentTerminal->filePath(folder)) {
    vxcLogError(kSource, 3410);
    return;
  }
  vxfs::forgetWriteFailure();
  if (!dhcpOptions::save(copy, folder + u"\\")) showSaveErrorBox(folder + u"\\012.str");
  // The change was made on a copy, so the terminal takes it over by loading again. After a failed
  // save, too, the pane shows what loading finds instead of the unsaved copy.
  currentTerminal->terminalDHCP::load();
  refreshTerminalDhcpPane();
}

// The text configuration has a mark of its own, apart from the pane's. An id not named here sets
// no mark but still returns true.
bool onEditFieldChanged(element source) {
  const std::u16string id = source ? source.attribute("id") : std::u16string();
  if (id.empty()) return false;
  if (id == u"textConfig") {
    setTextConfigModified(true);
  } else if (id == u"terminal_comment" || id == u"remote_control") {
    setTerminalsDhcpModified(true);
  } else if (id == u"terminal_host") {
    // The host name needs both marks: this one makes saveTerminalDhcpPane write the name, the
    // pane's mark shows that there is something to save.
    console().hostNameModified = true;
    setTerminalsDhcpModified(true);
  }
  return true;
}
