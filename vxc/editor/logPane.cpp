#include "vxc/editor/logPane.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "common/MAC.h"
#include "common/consoleMessages.h"
#include "common/fstream.h"
#include "common/misc3.h"
#include "common/netInterfaces.h"
#include "common/textCompare.h"
#include "common/textCopy.h"
#include "common/textNumbers.h"
#include "common/ui_list_settings.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/msgbox.h"
#include "platform/win/sockets.h"
#include "vxc/page/logWindow.h"
#include "vxc/terminals/logRouting.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/pageElements.h"

namespace {

constexpr const char* kSource = "ui";
constexpr std::uint16_t kCommandPort = 514;
constexpr std::uint16_t kDefaultWolPort = 7;
constexpr int kReplyBuffer = 1024;

// A terminal that takes the connection and then neither answers nor closes it must not hold the UI thread
// for ever; a terminal that is going down answers within a second or two.
std::atomic<int> replyTimeoutMs{5000};

const char* const kCommandWords[] = {"restart", "shutdown", "update", "ask_videomodes"};

struct confirmation {
  const char* prefix;
  const char16_t* logLine;
};
// "OK. Going to reboot." must not take the third reply: its full stop is where the third has a blank.
const confirmation kConfirmations[] = {
    {"OK. Going to reboot.", u"[vxc.exe] Терминал сейчас будет перегружен."},
    {"OK. Going to shutdown.", u"[vxc.exe] Терминал сейчас будет выключен."},
    {"OK. Going to reboot when possible.", u"[vxc.exe] Терминал будет перегружен при первой возможности."},
};

// Shows the box with the cursor of before the command back in place.
bool refuse(vxwin::HCURSOR before, const char16_t* text) {
  vxwin::setCursor(before);
  vxwin::messageBox(vxapp::mainWindow(), text, u"Внимание", vxwin::MB_OK);
  return false;
}

// The terminal's reply: its status byte, then text up to a NUL. TCP may hand the reply over in pieces, so
// the reading goes on until the text's NUL, the peer's close, a full buffer or the time-out. The number of
// bytes read, -1 on an error before anything came.
int readReply(int fd, char (&buffer)[kReplyBuffer]) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(replyTimeoutMs.load());
  int got = 0;
  while (got < kReplyBuffer) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const int ready = vxsock::waitReadable(fd, int(left.count()));
    if (ready <= 0) {
      if (ready < 0 && got == 0) return -1;
      break;
    }
    const long n = vxsock::recv(fd, buffer + got, std::size_t(kReplyBuffer - got));
    if (n < 0) {
      vxcLog("Close TCP connection while receiving data, errno %d.", errno);
      return got ? got : -1;
    }
    if (n == 0) break;
    const int from = std::max(got, 1);
    got += int(n);
    if (got > 1 && std::memchr(buffer + from, 0, std::size_t(got - from))) break;
  }
  return got;
}

// The port typed for Wake-on-LAN: 1 to 65535, digits only; 0 for anything else.
std::uint16_t parseWolPort(const std::u16string& text) {
  if (text.empty() || text.size() > 5) return 0;
  std::uint32_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return 0;
    v = v * 10 + std::uint32_t(c - u'0');
  }
  return v >= 1 && v <= 65535 ? std::uint16_t(v) : 0;
}

}  // namespace

void setTerminalReplyTimeoutForTests(int ms) { replyTimeoutMs = ms; }

void buildLogsPanel(std::u16string& out) {
  // The pane shows the current terminal's log; a service page shown before had its own.
  logging_setShownLog(0);
  out +=
      u"<div class=\"div_h\"><div class=\"div_h\">"
      u"<button id=\"terminals_logStart\" class=\"command playbutton\" "
      u"title=\"НАЖМИТЕ сюда, чтобы получить лог с терминала\">"
      u"<b>НАЖМИТЕ сюда</b>,<br> чтобы получить <b>лог с терминала</b></button>"
      u"<button id=\"terminals_logSave\" class=\"command savebutton\" title=\"Сохранить лог\">Сохранить лог</button>"
      u"<button id=\"terminals_logClear\" class=\"command deletebutton\" title=\"Очистить лог\">Очистить лог</button>"
      u"</div><div align=\"right\" style=\"width:2em\"><button id=\"serverTime\" type=\"checkbox\"";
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
  logging_repaintIfDirty();
  htmlayout::dom::element root = mainRoot();
  htmlayout::dom::element start = root ? root.find_first("button#terminals_logStart") : htmlayout::dom::element();
  if (!start) {
    vxcLogError(kSource, 3120);
    return;
  }
  if (!currentTerminal || currentTerminal->log.sessionRunning()) {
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
  uintToWideText(digits, stored ? stored : kDefaultWolPort);
  port.set_value(digits);
  port.update(true);
}

void buildMagicPacket(const std::uint8_t mac[6], std::uint8_t (&packet)[102]) {
  std::memset(packet, 0xFF, 6);
  for (int i = 0; i < 16; ++i) std::memcpy(packet + 6 + 6 * i, mac, 6);
}

void closeSocketHolder(fstream& holder) {
  if (!holder.isOpen()) return;
  holder.close();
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
    if (!currentTerminal->saveWOLport()) vxcLogError(kSource, 3185);
  }
  sendMagicPackets(currentTerminal->mac, port);
}

int sendMagicPackets(const MAC& target, std::uint16_t port) {
  std::uint8_t mac[6];
  target.bytes(mac);
  std::uint8_t packet[102];
  buildMagicPacket(mac, packet);
  vxsock::SocketLayer& layer = vxsock::currentSocketLayer();
  int sent = 0;
  for (std::uint32_t i = 0; i < netInterfaces::count(); ++i) {
    const netInterface& ni = netInterfaces::at(i);
    fstream holder(true);
    // 255.255.255.255 leaves by the route, not by the bound address: each send is tied to its interface's
    // device so that every attached network gets the packet once.
    const std::string device = layer.interfaceName(ni.ifIndex);
    if (holder.udpSocket() && !device.empty() && !vxsock::bindToDevice(holder.descriptor, device.c_str()))
      vxcLogError(kSource, 3200);
    if (!holder.bindUdp(ni.ip, 0)) vxcLogError(kSource, 3202);
    if (holder.sendBroadcast(0, 0, port, packet, int(sizeof packet))) ++sent;
    else vxcLogError(kSource, 3204);
    closeSocketHolder(holder);
  }
  return sent;
}

int buildTerminalCommandRequest(int command, char (&out)[64]) {
  if (command < 0 || command > 3) return 0;
  std::memset(out, 0, sizeof out);
  std::memcpy(out, "0\0vxc\0vxc\0", 10);
  copyBounded(out + 10, 54, kCommandWords[command]);
  return int(11 + std::strlen(out + 10));
}

bool sendTerminalCommand(std::uint32_t address, std::string* reply, int command) {
  char request[64];
  const int length = buildTerminalCommandRequest(command, request);
  if (!length) {
    vxcLogError(kSource, 3230);
    return false;
  }
  const vxwin::HCURSOR before = vxwin::setCursor(vxwin::loadCursor(vxwin::IDC_WAIT));
  if (address == 0) return refuse(before, u"IP терминала не определен. Скорее всего, терминал не работает в сети.");
  fstream link(true);
  bool connected = link.connect(address, kCommandPort);
  if (!connected && currentTerminal) {
    std::uint32_t known = 0;
    if (arpFindIPByMAC(currentTerminal->mac, &known) && known && known != address)
      connected = link.connect(known, kCommandPort);
  }
  if (!connected)
    return refuse(before, u"Невозможно подключиться к терминалу. Скорее всего, терминал не работает в сети.");
  if (!link.sendAll(request, length)) {
    closeSocketHolder(link);
    return refuse(before, u"Не удалось послать команду терминалу. Возможно, произошел обрыв соединения. "
                          u"Проверьте, работает ли терминал в сети.");
  }
  char buffer[kReplyBuffer] = {};
  const int got = readReply(link.descriptor, buffer);
  closeSocketHolder(link);
  if (got <= 0)
    return refuse(before, u"Нет ответа от терминала. Возможно, произошел обрыв соединения. Проверьте, работает ли "
                          u"терминал в сети и запущена ли на нем Varnex.");
  // The status byte is not looked at; the text runs to the first NUL within what came.
  const std::size_t textLength = strnlen(buffer + 1, std::size_t(got - 1));
  const std::string text(buffer + 1, textLength);
  if (reply) {
    *reply = text;
    vxwin::setCursor(before);
    return true;
  }
  for (const confirmation& c : kConfirmations) {
    if (!strStartsWithNoCase(text.c_str(), c.prefix)) continue;
    if (currentTerminal) logging_postTerminalWideText(currentTerminal->mac, c.logLine);
    vxwin::setCursor(before);
    return true;
  }
  return refuse(before, u"Терминал Varnex не работает в сети. Получен неверный ответ от компьютера.");
}

bool openFileDialog(HWND owner, std::u16string& path, const char16_t* initialFolder) {
  vxwin::FileDialogRequest request;
  request.owner = owner;
  request.filters = {{u"All files (*.*)", u"*.*"}};
  request.filterIndex = 1;
  request.initialFolder = initialFolder ? initialFolder : u"";
  request.maxPathChars = 260;
  request.flags = vxwin::OFN_PATHMUSTEXIST | vxwin::OFN_FILEMUSTEXIST;
  std::u16string chosen;
  if (!vxwin::openFileDialog(request, &chosen)) return false;
  path = chosen;
  return true;
}
