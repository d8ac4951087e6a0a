#include "vxc/terminals/terminalCommands.h"

#include "common/MAC.h"
#include "common/arpLookup.h"
#include "common/consoleMessages.h"
#include "common/fstream.h"
#include "common/netInterfaces.h"
#include "common/textCompare.h"
#include "common/textCopy.h"
#include "common/vxcLog.h"
#include "platform/win/msgbox.h"
#include "platform/win/sockets.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/terminals/logRouting.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr const char* kSource = "ui";
constexpr std::uint16_t kCommandPort = 514;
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

}  // namespace

void setTerminalReplyTimeoutForTests(int ms) { replyTimeoutMs = ms; }

void buildMagicPacket(const std::uint8_t mac[6], std::uint8_t (&packet)[102]) {
  std::memset(packet, 0xFF, 6);
  for (int i = 0; i < 16; ++i) std::memcpy(packet + 6 + 6 * i, mac, 6);
}

void closeSocketHolder(fstream& holder) {
  if (!holder.isOpen()) return;
  holder.close();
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
