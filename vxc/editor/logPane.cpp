/*
 * Produces the log pane's HTML, matches its controls to the current terminal, and sends
 * Wake-on-LAN packets. buildLogsPanel only appends text, while the other two functions look
 * elements up by id in the main page, so the markup must be in the page before they can work. The
 * port field links them: refreshLogPane fills it from the terminal and sendWakeOnLan reads it
 * back. currentTerminal may be null, and both of those functions check for it.
 */
#include "vxc/editor/logPane.h"

#include "common/MAC.h"
#include "common/consoleMessages.h"
#include "common/listViewSettings.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/msgbox.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/logWindow.h"
#include "vxc/page/pageElements.h"
#include "vxc/terminals/logRouting.h"
#include "vxc/terminals/terminalCommands.h"

namespace {

constexpr const char* kSource = "ui";
constexpr std::uint16_t kDefaultWolPort = 7;

// The port typed for Wake-on-LAN: 1 to 65535, digits only; 0 for anything else.
std::uint16_t parseWolPort(const std::u16string& text) {
  // Five digits at most keep the sum at 99999 or less, so it cannot overflow 32 bits. "70000" gets
  // through the loop and fails the range test at the end; "00007" is accepted as 7.
  if (text.empty() || text.size() > 5) return 0;
  std::uint32_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return 0;
    v = v * 10 + std::uint32_t(c - u'0');
  }
  return v >= 1 && v <= 65535 ? std::uint16_t(v) : 0;
}

}  // namespace

void buildLogsPanel(std::u16string& out) {
  // The pane shows the current terminal's log; a service page shown before had its own.
  logging_setShownLog(terminalLogShown);
  out +=
      u"<div class=\"div_h\"><div class=\"div_h\">"
      u"<button id=\"terminals_logStart\" class=\"command playbutton\" "
      u"title=\"НАЖМИТЕ сюда, чтобы получить лог с терминала\">"
      u"<b>НАЖМИТЕ сюда</b>,<br> чтобы получить <b>лог с терминала</b></button>"
      u"<button id=\"terminals_logSave\" class=\"command savebutton\" title=\"Сохранить лог\">Сохранить лог</button>"
      u"<button id=\"terminals_logClear\" class=\"command deletebutton\" title=\"Очистить лог\">Очистить лог</button>"
      u"</div><div align=\"right\" style=\"width:2em\"><button id=\"serverTime\" type=\"checkbox\"";
  // The button's tag is still open at this point, so the attribute must be added before the next
  // piece closes it with ">".
  if (uiListSettings.serverTime) out += u" checked";
  out += u">server time</button></div></div>\n"
         u"<div class=\"with-scrollbars\" style=\"flow:horizontal\"><div class=\"content\">"
         u"<WIDGET type=\"logview\" style=\"height:100%%; width:100%%; behavior:logview;\"></WIDGET></div>"
         u"<div class=\"with-scrollbars\" style=\"flow:vertical; height:100%%; width:1px\">"
         u"<widget id=\"log_scrollbar\" type=\"vscrollbar\" at=\"div#content\"></widget>"
         u"<button id=\"terminals_logEnd\" title=\"К последней строке\">_</button></div></div>\n"
         u"<div class=\"div_h\">"
         u"<button id=\"reboot_terminal\" class=\"command rborder\">Перегрузить терминал</button><br>"
         u"<button id=\"shutdown_terminal\" class=\"command rborder\">Выключить терминал</button><br>"
         u"<button id=\"WOL\" class=\"command rborder\">Wake On Lan</button><br>"
         u"WOL порт:<input id=\"WOL_port\" type=\"text\" size=\"5\" maxlength=\"5\" value=\"7\"><br></div>\n";
}

void refreshLogPane() {
  // A pending repaint is done first, whether or not a terminal is selected or the button is found.
  logging_repaintIfDirty();
  htmlayout::dom::element root = mainRoot();
  htmlayout::dom::element start = root ? root.find_first("button#terminals_logStart") : htmlayout::dom::element();
  if (!start) {
    vxcLogError(kSource, 3120);
    return;
  }
  if (!currentTerminal || currentTerminal->log.sessionRunning()) {
    // The first argument holds the state bits to set and the second those to clear. With no
    // terminal, or a log session already running, the button is disabled and the port field keeps
    // its text.
    start.set_state(STATE_DISABLED, 0, true);
    return;
  }
  start.set_state(0, STATE_DISABLED, true);
  htmlayout::dom::element port = root.find_first("input#WOL_port");
  if (!port) {
    vxcLogError(kSource, 3135);
    return;
  }
  const std::uint16_t stored = currentTerminal->getWOLport();
  char16_t digits[12];
  // A stored port of 0 stands for "none set", so the field then shows 7.
  uintToWideText(digits, stored ? stored : kDefaultWolPort);
  port.set_value(digits);
  port.update(true);
}

void sendWakeOnLan() {
  if (!currentTerminal) return;
  htmlayout::dom::element field = mainRoot() ? mainRoot().find_first("input#WOL_port") : htmlayout::dom::element();
  if (!field) {
    vxcLogError(kSource, 3170);
    return;
  }
  // A port out of range was once cut to 16 bits, sent and stored: "99999" woke port 34463.
  const std::uint16_t port = parseWolPort(field.get_value());
  if (!port) {
    vxwin::messageBox(vxapp::mainWindow(), u"Порт Wake On Lan должен быть числом от 1 до 65535.", u"Ошибка",
                      vxwin::MB_OK);
    return;
  }
  if (port != kDefaultWolPort) {
    currentTerminal->setWOLport(port);
    // A failed save is only logged. The packet below still goes out to the typed port.
    if (!currentTerminal->saveWOLport()) vxcLogError(kSource, 3185);
  }
  sendMagicPackets(currentTerminal->mac, port);
}
