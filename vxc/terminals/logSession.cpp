/*
 * Fetches a terminal's log over TCP on a thread of its own. logSession_start copies the terminal's
 * identification and marks its log as busy; the thread connects, checks the hello and passes the
 * text on as posted records, so it never touches the terminal object. The end is announced to the
 * main window by MAC, where logging_onSessionEnded clears the mark and frees the start button. The
 * mark in feedMark, -1 when idle, keeps a terminal from having two sessions at once.
 */
#include "vxc/terminals/logSession.h"

#include "common/arpLookup.h"
#include "common/consoleMessages.h"
#include "common/fstream.h"
#include "common/ipv4Text.h"
#include "common/streamInOps.h"
#include "common/terminalID.h"
#include "common/versionController.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "common/vxc_protocol.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/pageElements.h"
#include "vxc/terminals/logRouting.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// The hello and the session report under the name of the logging window they feed.
constexpr const char* kSource = "logging";
// The limit itself is refused too: the longest message accepted has 52428799 bytes.
constexpr std::uint32_t kMaxMessage = 52428800;
constexpr std::uint32_t kMaxHello = 127;
constexpr std::size_t kChunk = 8192;
constexpr int kSessionRunning = 1;  // any session marker but -1

// Atomic because session threads read these two values while another thread may set them.
std::atomic<std::uint16_t> sessionPort{779};
// A terminal that stops sending without closing the connection must not keep its session (and the start
// button) for ever.
std::atomic<int> idleLimitSeconds{600};

void postTerminalLine(const MAC& mac, const char* format, ...) __attribute__((format(printf, 2, 3)));
void postTerminalLine(const MAC& mac, const char* format, ...) {
  // A longer line is cut to 511 bytes; vsnprintf still ends it with a NUL.
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  logging_postTerminalText(mac, text, std::uint32_t(std::strlen(text)));
}

// A MAC handed to the main window, which frees it.
void sendMac(vxwin::UINT message, const MAC& mac) {
  auto* copy = static_cast<std::uint8_t*>(vxMalloc(6));
  if (!copy) {
    vxcLogError(kSource, 80);
    return;
  }
  mac.bytes(copy);
  // A nonzero answer means the window has taken the block; with 0 it is still ours and is freed
  // here.
  if (!vxwin::sendMessage(vxapp::mainWindow(), message, 0, reinterpret_cast<vxwin::LPARAM>(copy))) vxFree(copy);
}

int failed(int code) {
  // Returns the code it logs, so that a check can report and leave in one statement.
  vxcLogAt("ERROR", kSource, code, VXC_INTERNAL_ERROR, errno);
  return code;
}

// Waits for the next bytes of the terminal; false when it stayed silent too long.
bool waitForTerminal(fstream& link) { return link.waitReadable(idleLimitSeconds.load(), 0) > 0; }

// The text of a type-1 message, read and handed on in pieces. A piece ends after its last line break where
// there is one, so that a line is not cut in two.
bool relayLogText(fstream& link, const MAC& mac, std::uint32_t length) {
  char buffer[kChunk];
  std::size_t held = 0;
  while (length > 0) {
    // There is room for at least one byte on each pass: a full buffer is always cut below, at a
    // line break or as a whole.
    const std::size_t want = std::min<std::size_t>(length, sizeof buffer - held);
    if (!waitForTerminal(link) || !link.recv(buffer + held, int(want))) return false;
    length -= std::uint32_t(want);
    held += want;
    std::size_t cut = held;
    if (length > 0) {
      const void* lastBreak = nullptr;
      for (std::size_t i = held; i-- > 0;)
        if (buffer[i] == '\n') {
          lastBreak = buffer + i;
          break;
        }
      // With 100 bytes held and the last break at index 79, cut is 80: those 80 are posted and the
      // other 20 move to the front. Without a break, reading goes on until the buffer is full, and
      // then all 8192 bytes are passed on. At the end of the message the remainder goes out whole.
      if (lastBreak) cut = std::size_t(static_cast<const char*>(lastBreak) - buffer) + 1;
      else if (held < sizeof buffer) continue;
    }
    // Text stops at a NUL, as the record does.
    const std::size_t shown = strnlen(buffer, cut);
    if (shown) logging_postTerminalText(mac, buffer, std::uint32_t(shown));
    std::memmove(buffer, buffer + cut, held - cut);
    held -= cut;
  }
  return true;
}

// Reads the body of an unsupported message and drops it, so that the next read starts at a type
// byte again.
bool skipBytes(fstream& link, std::uint32_t length) {
  char buffer[kChunk];
  while (length > 0) {
    const std::uint32_t n = std::min<std::uint32_t>(length, sizeof buffer);
    if (!waitForTerminal(link) || !link.recv(buffer, int(n))) return false;
    length -= n;
  }
  return true;
}

// The session's result: 0, or the place of an internal failure.
int runSession(terminalID& record) {
  const MAC mac = record.mac;
  // A terminal may be known by MAC alone. The address found in the neighbour table is written to
  // its folder; a failed write is logged and the session goes on.
  if (record.ip == 0) {
    std::uint32_t address = 0;
    if (!arpFindIPByMAC(mac, &address) || address == 0) {
      postTerminalLine(mac, "[vxc.exe] Невозможно определить IP по МАКу терминала.");
      return 0;
    }
    record.ip = address;
    if (!record.update()) vxcLogError(kSource, 170);
  }
  fstream link(true);
  char dotted[16];
  ipToText(dotted, record.ip);
  if (!link.connectBlocking(record.ip, sessionPort.load(), true)) {
    postTerminalLine(mac, "[vxc.exe] Не удалось подключиться к %s:779.", dotted);
    return 0;
  }
  if (!link.setKeepAlive()) vxcLogError(kSource, 180);

  std::uint32_t helloLength = 0;
  if (!waitForTerminal(link) || !link.recv(&helloLength, 4)) return 185;
  // The length comes from the other side and must be checked before it is used to fill the fixed
  // buffer below.
  if (helloLength == 0 || helloLength > kMaxHello) return 187;
  std::uint8_t hello[kMaxHello];
  if (!waitForTerminal(link) || !link.recv(hello, int(helloLength))) return 189;
  // readVX5Hello has already reported the cause, so the result is 0 and logSession_run adds no
  // internal-error line.
  if (const int code = readVX5Hello(hello, helloLength, record, true)) {
    vxcLog("readVX5Hello failed in line %d.", code);
    return 0;
  }
  sendMac(vxapp::msgTerminalSeen, mac);

  for (;;) {
    std::uint8_t type = 0;
    // Between two messages, a closed connection or too long a silence is the normal end. Once a
    // type byte has arrived, the same event returns a code, which logSession_run writes into the
    // terminal's log.
    if (!waitForTerminal(link) || !link.recv(&type, 1)) break;
    std::uint32_t length = 0;
    if (!waitForTerminal(link) || !link.recv(&length, 4)) return 204;
    if (length >= kMaxMessage) return 206;
    if (type == 1) {
      if (!relayLogText(link, mac, length)) return 209;
    } else {
      postTerminalLine(mac, "Unsupported VXC message %d.", int(type));
      if (!skipBytes(link, length)) return 213;
    }
  }
  postTerminalLine(mac, "[vxc.exe] Соединение закрыто.");
  return 0;
}

}  // namespace

// Reads the fields in their fixed order and checks the bytes left before each one. The hello's
// facts reach the record after the last item has passed, so a hello refused on the way leaves the
// name, version and platform as they were.
int readVX5Hello(const std::uint8_t* data, std::uint32_t length, terminalID& record, bool store) {
  streamIn in(data, length);
  // Version: at most 16 bytes ending in NUL, of the form digit.digit.digits.
  if (in.remaining() < 4) return failed(helloBadVersionField);
  std::uint32_t versionLength = 0;
  std::memcpy(&versionLength, in.position(), 4);
  in.advance(4);
  if (versionLength > 16 || versionLength > in.remaining()) return failed(helloBadVersionField);
  char version[32] = {};
  if (versionLength > 0) {
    // The length counts the NUL, so "1.2.3" comes as 6. Requiring it as the last byte keeps the
    // copied text terminated.
    if (in.position()[versionLength - 1] != 0) return failed(helloBadVersionField);
    std::memcpy(version, in.position(), versionLength);
    in.advance(versionLength);
  }
  std::uint32_t major = 0, minor = 0, patch = 0;
  if (parseVersion(version, major, minor, patch) < 0) return failed(helloBadVersionText);
  // The text is rebuilt from the parsed numbers, so the record gets one uniform form.
  std::snprintf(version, sizeof version, "%u.%u.%u", major, minor, patch);

  char name[32] = {};
  if (!in.readString(name)) return failed(helloBadName);
  std::uint8_t macBytes[6];
  if (in.remaining() < 6 || !in.readMAC(macBytes)) return failed(helloNoMac);
  const MAC helloMac(macBytes);
  // Another device answered at this address. The lines go to the log of the terminal that was
  // expected, and its record stays unchanged.
  if (!(helloMac == record.mac)) {
    char address[16], first[18], second[18];
    ipToText(address, record.ip);
    record.mac.toText(first);
    helloMac.toText(second);
    postTerminalLine(record.mac, "ERROR! Seems that IP %s is used by", address);
    postTerminalLine(record.mac, "ERROR! two terminals:");
    postTerminalLine(record.mac, "ERROR! first %s", first);
    postTerminalLine(record.mac, "ERROR! second %s", second);
    return helloOtherMac;
  }

  // These values stand when the hello has no item 1 or 5; when an item repeats, the last one
  // counts.
  std::uint32_t item1 = 0, platform = 1;
  while (in.remaining() > 0) {
    // Kept because a signature covers the bytes before its own type byte. With 10 bytes of
    // version, 7 of name, 6 of MAC and a 2-byte item 5, the type byte is at offset 25 and 25 bytes
    // are verified.
    const std::uint8_t* typeByte = in.position();
    const std::uint8_t type = *typeByte;
    in.advance(1);
    switch (type) {
      case 1:
        if (in.remaining() < 4) return failed(helloShortItem1);
        std::memcpy(&item1, in.position(), 4);
        in.advance(4);
        break;
      case 5:
        if (in.remaining() < 1) return failed(helloShortItem5);
        platform = *in.position();
        in.advance(1);
        break;
      case 7: {
        if (in.remaining() < 64) return failed(helloShortSignature);
        std::uint8_t signature[64];
        std::memcpy(signature, in.position(), 64);
        in.advance(64);
        if (ed25519Verify(signature, data, std::uint64_t(typeByte - data)) != 0) {
          postTerminalLine(record.mac, "Signature check failed.");
          return helloBadSignature;
        }
        record.isvarnex = 1;
        break;
      }
      default:
        // Items carry no length, so an unknown one cannot be stepped over and the hello is
        // refused.
        vxcLog("Wrong logging mantra message %d, %d bytes left.", int(type), int(in.remaining()));
        return helloUnknownItem;
    }
  }
  if (store) record.fillFromPacket(item1, 0, name, version, platform);
  if (!record.update()) vxcLogError(kSource, 300);
  return helloOk;
}

void logSession_run(terminalID* record) {
  if (!record) return;
  // Copied first, because the end message needs the MAC after the record is deleted.
  const MAC mac = record->mac;
  if (const int result = runSession(*record)) postTerminalLine(mac, "Internal logging error at line %d.", result);
  delete record;
  // Sent whatever the result was; without it the terminal would stay marked as busy and refuse
  // another session.
  sendMac(vxapp::msgLogSessionEnded, mac);
}

bool logSession_start(terminal* t) {
  if (!t) return false;
  if (t->log.sessionRunning()) return false;
  // The thread gets its own copy, so the terminal may change or go away while the session runs.
  auto* record = new (std::nothrow) terminalID(static_cast<const terminalID&>(*t));
  if (!record) {
    vxcLogError(kSource, 330);
    return false;
  }
  // Set before the thread exists, so that a second start is refused from here on; a failed start
  // takes it back.
  t->log.feedMark = kSessionRunning;
  try {
    std::thread(logSession_run, record).detach();
  } catch (...) {
    vxcLogError(kSource, 337);
    delete record;
    t->log.feedMark = -1;
    return false;
  }
  return true;
}

void disableLogStartButton() {
  if (!currentTerminal) return;
  htmlayout::dom::element button = mainRoot().find_first("button#terminals_logStart");
  if (!button) {
    vxcLogError(kSource, 350);
    return;
  }
  button.set_state(STATE_DISABLED);
  logSession_start(currentTerminal);
}

void logging_onSessionEnded(std::uint8_t* mac) {
  if (!mac) return;
  // The MAC is copied and the block freed at once, so the early returns below need no cleanup.
  const MAC ended(mac);
  vxFree(mac);
  terminal* t = uiTerminals::findByMAC(ended);
  if (!t) return;
  // Cleared for a terminal that is not on screen as well; the checks below concern just the
  // button.
  t->log.feedMark = -1;
  if (!currentTerminal) {
    vxcLogError(kSource, 365);
    return;
  }
  // The button belongs to the log on screen, so another terminal's session must not enable it.
  if (t != currentTerminal || console().shownLog != terminalLogShown) return;
  htmlayout::dom::element button = mainRoot().find_first("button#terminals_logStart");
  if (!button) {
    vxcLogError(kSource, 372);
    return;
  }
  // The second argument names the state bits to clear, so this removes the disabled state and sets
  // none.
  button.set_state(0, STATE_DISABLED, true);
}

void logSession_setPortForTests(std::uint16_t port) { sessionPort.store(port); }
// The limit is read anew at each wait, so a running session follows it from its next wait on.
void logSession_setIdleLimitForTests(int seconds) { idleLimitSeconds.store(seconds); }
