/*
 * Delivers log records to the service logs and to single terminals' logs, and lets the lines
 * update the terminal table. Sending threads copy text into a block and post it; the logging
 * window passes the block to logging_onRecord, which picks the destination by kind and source,
 * then frees it. A service line goes into its service's log first and then, with its bracket
 * rewritten, into the log of the terminal it names. A line from an unknown terminal may create
 * that terminal. The selector in the console state decides which log is shown and so whether an
 * append asks for a repaint.
 */
#include "vxc/terminals/logRouting.h"

#include "common/arpLookup.h"
#include "common/consoleMessages.h"
#include "common/ipv4Text.h"
#include "common/netInterfaces.h"
#include "common/textEncoding.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "platform/win/msgbox.h"
#include "platform/win/utf.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/terminals/terminals_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

logviewControl tftpLog, dhcpLog, httpLog, httpsLog;

namespace {

constexpr const char* kSource = "logging";
constexpr std::size_t kTerminalTextOffset = 7;
constexpr std::size_t kServiceTextOffset = 6;

void (*g_currentTerminalReloaded)() = nullptr;

struct serviceEntry {
  logviewControl* log;
  const char* name;
};

// Sources 2 to 5 of a kind-1 record.
const serviceEntry* service(std::uint8_t source) {
  // The order must follow the source numbers, as the index is source minus 2: source 3 gives entry
  // 1, DHCP. Other numbers give null, which logging_onRecord reports as a bad record.
  static const serviceEntry services[4] = {
      {&tftpLog, "TFTP"}, {&dhcpLog, "DHCP"}, {&httpLog, "HTTP"}, {&httpsLog, "HTTPS"}};
  return source >= 2 && source <= 5 ? &services[source - 2] : nullptr;
}

// The shown log without the internal-error line: a line for a log that is not shown asks nothing.
logviewControl* shownLogQuietly() {
  switch (console().shownLog) {
    case terminalLogShown: return currentTerminal ? &currentTerminal->log : nullptr;
    case tftpLogShown: return &tftpLog;
    case dhcpLogShown: return &dhcpLog;
    case httpLogShown: return &httpLog;
    case httpsLogShown: return &httpsLog;
    default: return nullptr;
  }
}

// Address 0 stands for "not known" and must not match the terminals that have no address yet. When
// two entries share an address, the first in table order wins.
terminal* findByAddress(std::uint32_t address) {
  if (!address) return nullptr;
  terminalTable& all = uiTerminals::all();
  for (std::int32_t i = 0; i < all.count(); ++i) {
    terminal* t = all.entry(i);
    if (!t) {
      vxcLogError(kSource, 120);
      continue;
    }
    if (t->ip == address) return t;
  }
  return nullptr;
}

void freeRecord(vxwin::UINT, vxwin::WPARAM, vxwin::LPARAM lParam) { vxFree(reinterpret_cast<void*>(lParam)); }

// The calls name the base class so that each part of the terminal is read again by itself, and the
// DHCP part can be left out.
void reloadFacts(terminal* t) {
  t->terminalID::load();
  // Unsaved edits in the DHCP pane of the current terminal stay; only its reported facts are read again.
  if (!dhcpPaneKeepsEdits(t)) t->terminalDHCP::load();
}

// A terminal met in a log line: its folder facts are written first; without them it is not kept.
void registerTerminal(terminal* t) {
  // Takes ownership of t: it ends up in the table or is deleted here, so a caller must not use the
  // pointer afterwards.
  if (!t->mac.isValid() || !t->terminalID::update()) {
    delete t;
    return;
  }
  reloadFacts(t);
  // The server's own interfaces show up in the services' logs too; they are kept out of the list.
  for (std::uint32_t i = 0; i < netInterfaces::count(); ++i)
    if (netInterfaces::at(i).mac == t->mac) t->setHidden(true);
  terminals_list::addTerminal(t);
  if (uiTerminals::all().indexOf(t) < 0) delete t;  // the table is full: nobody would own it
}

terminal* newTerminal(const MAC& mac, std::uint32_t address) {
  terminal* t = new (std::nothrow) terminal(mac, address);
  if (!t) vxcLogError(kSource, 160);
  return t;
}

// A line for an address no terminal has: the neighbour table may know its MAC. A terminal with that MAC
// takes the address; otherwise a new terminal is made. add appends to the chosen terminal's log.
template <typename Append>
void routeByNeighbour(std::uint32_t address, MAC mac, const char* text, Append add) {
  // With an address, the MAC comes from the neighbour table and replaces the one passed in;
  // without an entry there the line is dropped. With address 0, the MAC from the line itself is
  // used.
  if (address) {
    if (!arpFindMACByIP(&mac, address)) return;
    if (terminal* t = uiTerminals::findByMAC(mac)) {
      if (t->setIP(address, true) == 0) t->terminalID::setIP(t->ip);
      terminals_list::updateTerminal(t);
      add(t->log, text);
      return;
    }
  }
  if (!mac.isValid()) return;
  terminal* t = newTerminal(mac, address);
  if (!t) return;
  // The line is appended before registration because registerTerminal may delete t.
  add(t->log, text);
  registerTerminal(t);
}

void appendShown(logviewControl& log, const char* text) { logging_addLine(&log, text); }

}  // namespace

// The window gets both lookups: logging_currentLog reports a missing log, shownLogQuietly just
// returns null.
std::uint16_t LoggingRegisterClass() {
  logWindowSource source;
  source.currentLog = logging_currentLog;
  source.shownLog = shownLogQuietly;
  source.receiveRecord = logging_onRecord;
  return logWindow_registerClass(source);
}

void setCurrentTerminalReloadedHook(void (*reloaded)()) { g_currentTerminalReloaded = reloaded; }

void logging_setShownLog(shownLogNumber selector) { console().shownLog = selector; }

// The two error numbers tell the causes apart: 200 is the terminal's log without a current
// terminal, 205 a selector that names no log.
logviewControl* logging_currentLog() {
  const shownLogNumber selector = console().shownLog;
  if (selector == terminalLogShown && !currentTerminal) {
    vxcLogError(kSource, 200);
    return nullptr;
  }
  logviewControl* log = shownLogQuietly();
  if (!log) vxcLogError(kSource, 205);
  return log;
}

// The text is copied, so the caller may reuse its buffer at once. The terminal is looked up by MAC
// when the record is routed, so this thread never touches the table. A null text is posted as an
// empty one.
void logging_postTerminalText(const MAC& mac, const char* text, std::uint32_t length) {
  if (!text) length = 0;
  // Header, text and the closing NUL: a text of 5 bytes takes 7 + 5 + 1 = 13.
  auto* record = static_cast<std::uint8_t*>(vxMalloc(kTerminalTextOffset + std::size_t(length) + 1));
  if (!record) {
    vxcLogError(kSource, 215);
    return;
  }
  record[0] = 2;
  mac.bytes(record + 1);
  if (length) std::memcpy(record + kTerminalTextOffset, text, length);
  record[kTerminalTextOffset + length] = 0;
  // Once posted, the block belongs to the receiver; if the post fails, it is still ours and is
  // freed here.
  if (!vxwin::postMessage(vxapp::loggingWindow(), vxapp::msgLogRecord, 0, reinterpret_cast<vxwin::LPARAM>(record),
                          &freeRecord))
    vxFree(record);
}

void logging_postTerminalWideText(const MAC& mac, const char16_t* text) {
  const std::string utf8 = wideToUtf8(text);
  logging_postTerminalText(mac, utf8.c_str(), std::uint32_t(utf8.size()));
}

void logging_addLine(logviewControl* log, const char* text) {
  if (!log) return;
  log->addLine(text);
  if (log == shownLogQuietly()) logging_repaintIfDirty();
}

// The outputs are cleared before the first check, so after a false result the address and MAC are
// zero, while length keeps its old value. Each output pointer may be null.
bool parseLogLinePrefix(const char* line, std::uint32_t* address, MAC* mac, int* length) {
  if (address) *address = 0;
  if (mac) mac->clear();
  if (!line || line[0] != '[') return false;
  const char* close = std::strchr(line + 1, ']');
  if (!close) return false;
  const std::size_t n = std::size_t(close - line - 1);
  // 31 characters and the NUL fill the buffer below exactly.
  if (n > 31) return false;
  char inside[32];
  std::memcpy(inside, line + 1, n);
  inside[n] = 0;
  std::uint32_t ip = 0;
  MAC parsed;
  if (parseIPv4b(inside, &ip) && ip != 0x0100007Fu) {
    if (address) *address = ip;
  } else if (n == 17 && parsed.parse(inside, ':') && parsed.isValid()) {
    if (mac) *mac = parsed;
  } else {
    return false;
  }
  if (length) *length = int(n);
  return true;
}

// True also means that logging_onRecord leaves the line out of the service's log. A notice for an
// unknown MAC creates the terminal with address 0; one for an unknown address changes nothing but
// still counts as handled.
bool logging_onReread(const char* line) {
  std::uint32_t address = 0;
  MAC mac;
  if (!line || !std::strstr(line, "] reread") || !parseLogLinePrefix(line, &address, &mac, nullptr)) return false;
  terminal* t = address ? findByAddress(address) : uiTerminals::findByMAC(mac);
  if (!t) {
    if (!address)
      if (terminal* created = newTerminal(mac, 0)) registerTerminal(created);
    return true;
  }
  reloadFacts(t);
  // The facts are reloaded in each mode, but the list row and the editor are refreshed in
  // terminalsMode alone.
  if (console().consoleMode == terminalsMode) {
    terminals_list::updateTerminal(t);
    if (t == currentTerminal && g_currentTerminalReloaded) g_currentTerminalReloaded();
  }
  return true;
}

void logging_routeServiceLine(char* line, const char* serviceName) {
  std::uint32_t address = 0;
  MAC mac;
  int inside = 0;
  if (!line || !serviceName || !parseLogLinePrefix(line, &address, &mac, &inside)) return;
  const int nameLength = int(std::strlen(serviceName));
  // The line is rewritten in its own buffer, so the name must fit into the bracket text.
  if (nameLength > inside) {
    vxcLogError(kSource, 290);
    return;
  }
  std::memcpy(line + 1, serviceName, std::size_t(nameLength));
  std::memmove(line + 1 + nameLength, line + 1 + inside, std::strlen(line + 1 + inside) + 1);
  terminal* t = address ? findByAddress(address) : uiTerminals::findByMAC(mac);
  // A terminal's log on screen shows the services' lines about it as they come (the repaint is throttled).
  if (t) {
    logging_addLine(&t->log, line);
    return;
  }
  routeByNeighbour(address, mac, line, appendShown);
}

void logging_routeSyslogLine(std::uint32_t address, const char* text) {
  if (!text) return;
  if (terminal* t = findByAddress(address)) {
    logging_addLine(&t->log, text);
    return;
  }
  // Without an address there is nothing to look up, since a syslog line brings no MAC.
  if (!address) return;
  routeByNeighbour(address, MAC(), text, appendShown);
}

// Owns the record from here on. A null record returns early; the other paths, an unknown kind
// included, reach the vxFree at the end.
void logging_onRecord(std::uint8_t* record) {
  if (!record) {
    vxcLogError(kSource, 330);
    return;
  }
  if (record[0] == 2) {
    terminal* t = uiTerminals::findByMAC(MAC(record + 1));
    // Text for a MAC that is not in the table is dropped; a kind-2 record creates no terminal.
    if (t) {
      t->log.addLine(reinterpret_cast<const char*>(record + kTerminalTextOffset));
      if (&t->log == shownLogQuietly()) logging_repaintIfDirty();
    }
  } else if (record[0] == 1 && record[1] == 1) {
    std::uint32_t address = 0;
    std::memcpy(&address, record + 2, 4);
    logging_routeSyslogLine(address, reinterpret_cast<const char*>(record + kServiceTextOffset));
  } else if (const serviceEntry* s = record[0] == 1 ? service(record[1]) : nullptr) {
    char* text = reinterpret_cast<char*>(record + kServiceTextOffset);
    if (!logging_onReread(text)) {
      // The service's log must get the line first: logging_routeServiceLine then overwrites the
      // address in this same buffer.
      logging_addLine(s->log, text);
      logging_routeServiceLine(text, s->name);
    }
  } else {
    vxcLogError(kSource, 350);
  }
  vxFree(record);
}

void logging_saveCurrentLog() {
  const shownLogNumber selector = console().shownLog;
  logviewControl* log = shownLogQuietly();
  if (!log || log->count == 0) return;
  static const char16_t* const serviceNames[] = {u"TFTP", u"DHCP", u"HTTP", u"HTTPS"};
  char16_t dotted[18] = {};
  const char16_t* name = nullptr;
  if (selector == terminalLogShown) {
    if (!currentTerminal) {
      vxcLogError(kSource, 390);
      return;
    }
    name = currentTerminal->mac.toDottedText(dotted);
  } else {
    // The index relies on the service selectors running from 1 to 4 in the order of the array. A
    // selector that names no log has already returned above.
    name = serviceNames[selector - 1];
  }
  // The question is whether to cancel, so Yes leaves without saving and No goes on. A terminal
  // with a running session is not asked.
  if (selector == terminalLogShown && !log->sessionRunning()) {
    const int answer = vxwin::messageBox(
        vxapp::mainWindow(),
        u"Перед сохранением лога терминала, пожалуйста, нажмите кнопку \"НАЖМИТЕ сюда, чтобы получить лог с "
        u"терминала\", иначе лог будет неполным. Отменить сохранение?",
        u"Внимание", vxwin::MB_YESNO | vxwin::MB_ICONQUESTION);
    if (answer == vxwin::IDYES) return;
  }
  // The request to mail the log follows a successful save of a terminal's log; service logs end
  // here.
  if (!log->saveToFile(name) || selector != terminalLogShown) return;
  const std::u16string text = u"Отправьте этот лог целиком на почту " + vxutf::fromUtf8(win_supportAddress());
  vxwin::messageBox(vxapp::mainWindow(), text, u"Varnex", vxwin::MB_OK | vxwin::MB_ICONINFORMATION);
}
