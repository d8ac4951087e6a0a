#include "vxc/shell/wizard_config.h"

#include "common/MAC.h"
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/fstream.h"
#include "common/terminalID.h"
#include "common/vChannel.h"
#include "common/versionController.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "vxc/editor/configWrite.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/model/GUIConfigFile.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/logWindow.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/shell/mainWindow.h"
#include "vxc/terminals/logSession.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr const char* kSource = "wizard_config";
constexpr std::uint8_t kAskSettings[4] = {9, 0, 0, 0};
constexpr std::uint8_t kIdentification = 10;
constexpr std::uint8_t kSettingsEnd = 11;
constexpr std::uint8_t kAskLog = 0xBE;
constexpr std::uint8_t kLogFollows = 0xEB;
constexpr std::uint32_t kFirstVersionWithLog = packVersion(5, 4, 80);

bool vchannelLogStopped = false;
bool wrongVersionWarnPending = true;
bool exchangeRunning = false;
std::uint32_t timeBoundMs = wizardConfigMaxMs;

using steady = std::chrono::steady_clock;

bool timeIsUp(steady::time_point start) { return steady::now() - start >= std::chrono::milliseconds(timeBoundMs); }

void logStopped(int line) {
  vxcLog("Failed to read log over virtual channel, line %d.", line);
  vchannelLogStopped = true;
}

// Step 5: the settings text, each message up to its first NUL, each byte one character. False when the
// terminal sent more than the bound allows, in time or in size: a cut text must not be offered for saving, and
// what follows on the channel is still settings, not the answers of the log.
bool readSettings(vChannel& channel, std::u16string& text) {
  text.clear();
  const steady::time_point start = steady::now();
  std::uint8_t message[vChannel::chunkLength];
  for (;;) {
    std::memset(message, 0, sizeof message);
    const std::int32_t n = channel.read(message);
    if (n < 0) break;
    if (n == 2 && message[0] == kSettingsEnd) break;
    for (std::int32_t i = 0; i < n && message[i]; ++i) text += char16_t(message[i]);
    if (text.size() > wizardConfigMaxSettings || timeIsUp(start)) {
      vxcLogAt("ERROR", kSource, 70, "Settings over the virtual channel do not end; dropped.");
      text.clear();
      return false;
    }
  }
  return true;
}

// Steps 9 to 14: the settings into the terminal's configuration.
void takeSettings(const std::u16string& settings, const std::uint8_t (&macBytes)[6]) {
  const MAC mac(macBytes);
  if (currentTerminal && currentTerminal->mac == mac && !askSaveTerminalChanges()) return;
  const std::u16string folder = makeTempDir("varnex_tmp");
  const std::u16string path = folder + u"tmpconfig.vxc";
  if (folder.empty() || !writeTextFileWide(path.c_str(), settings.c_str())) {
    vxcLogError(kSource, 120);
    return;
  }
  GUIConfigFile received;
  const bool loaded = received.load(path.c_str(), nullptr);
  vxfs::removeFile(path);
  if (!loaded) return;

  terminal* t = uiTerminals::findByMAC(mac);
  if (!t) {
    t = new (std::nothrow) terminal(mac, 0);
    if (!t) {
      vxcLogError(kSource, 134);
      return;
    }
    if (!t->addToList()) {
      delete t;
      vxcLogError(kSource, 139);
      return;
    }
  }
  GUIConfigFile copy(t->getConfig());
  optionList own(copy.options);
  own.merge(received.options);
  copy.setOptions(own, -1, -1, false);
  t->setConfig(copy);
  if (!t->saveConfig()) {
    // The settings the user accepted are not in the file: told, and the console shows what the file holds.
    const int error = errno;
    std::u16string path;
    t->filePath(path, "config.vxc");
    showWriteFailureBox(u"файл " + vxfs::fromUtf8(vxfs::nativePath(path)), error,
                        u"Настройки мастера настройки терминала не сохранены.");
    loadTerminalDir(t);
  }
  refreshTerminalRow(t);
  if (t == currentTerminal) showTerminalConfigPanes();
}

void exchange(vChannel& channel) {
  if (channel.write(kAskSettings, sizeof kAskSettings) <= 0) return;
  // The MAC this exchange acts on, whatever the caption state becomes meanwhile.
  std::uint8_t mac[6] = {};
  if (!wizardConfig_parseRequest(channel, mac)) return;
  std::u16string settings;
  if (!readSettings(channel, settings)) return;
  wizardConfig_readChannel(channel, mac);
  if (settings.empty()) return;
  const std::u16string question =
      u"Вы загрузили терминал с маком " + MAC(mac).colonText() +
      u" после работы мастера настройки терминала. Терминал загрузился с такими настройками:\n" + settings +
      u"\nСохранить эти настройки в конфигурационный файл терминала?";
  if (vxwin::messageBox(nullptr, question, u"Varnex", vxwin::MB_OKCANCEL) != vxwin::IDOK) return;
  takeSettings(settings, mac);
}

}  // namespace

void wizardConfig_check() {
  if (exchangeRunning) return;
  exchangeRunning = true;
  consoleState& s = console();
  std::memset(s.rdpTerminalMac, 0, sizeof s.rdpTerminalMac);
  std::memset(s.rdpTerminalVersion, 0, sizeof s.rdpTerminalVersion);
  vChannel channel;
  channel.open();
  if (channel.isOpen()) {
    exchange(channel);
    channel.close();
  }
  exchangeRunning = false;
}

bool wizardConfig_parseRequest(vChannel& channel, std::uint8_t (&mac)[6]) {
  consoleState& s = console();
  const steady::time_point start = steady::now();
  std::uint8_t message[vChannel::chunkLength];
  do {
    std::memset(message, 0, sizeof message);
    const std::int32_t n = channel.read(message);
    // A channel whose peer has gone fails every read at once: no need to spin on it.
    if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (n >= 7 && message[0] == kIdentification) {
      std::memcpy(s.rdpTerminalMac, message + 1, 6);
      if (MAC(message + 1).isValid()) {
        std::memcpy(mac, message + 1, 6);
        std::size_t length = 0;
        while (length < 15 && 7 + length < std::size_t(n) && message[7 + length] != '#' && message[7 + length] != 0)
          ++length;
        std::memcpy(s.rdpTerminalVersion, message + 7, length);
        s.rdpTerminalVersion[length] = 0;
        return true;
      }
      // The received bytes as text, up to the first NUL (the buffer keeps one).
      message[sizeof message - 1] = 0;
      vxcLogAt("ERROR", kSource, 200, "Received incorrect REQUEST message: %s. No correct MAC found.\n",
               reinterpret_cast<const char*>(message));
    }
  } while (steady::now() - start < std::chrono::milliseconds(vChannel::readTimeoutMs));
  return false;
}

void wizardConfig_readChannel(vChannel& channel, const std::uint8_t (&macBytes)[6]) {
  if (vchannelLogStopped) return;
  const consoleState& s = console();
  std::uint32_t major = 0, minor = 0, patch = 0;
  // The whole text is the version: one patch digit, or a third one, would read as another version than the
  // terminal's, and its log would be asked for or not by that other version.
  const int used = parseVersion(s.rdpTerminalVersion, major, minor, patch);
  if (used != 6 || s.rdpTerminalVersion[used] != 0) {
    if (wrongVersionWarnPending) {
      char hex[13];
      for (int i = 0; i < 6; ++i) std::snprintf(hex + 2 * i, 3, "%02x", macBytes[i]);
      vxcLog("Wrong version from %s.", hex);
      wrongVersionWarnPending = false;
    }
    return;
  }
  if (packVersion(major, minor, patch) < kFirstVersionWithLog) return;
  if (!channel.isOpen()) {
    vxcLogError(kSource, 240);
    return;
  }
  if (channel.write(&kAskLog, 1) != 1) {
    vxcLogError(kSource, 244);
    return;
  }
  std::uint8_t message[vChannel::chunkLength];
  std::memset(message, 0, sizeof message);
  std::int32_t n = channel.read(message);
  if (n != 1) return logStopped(96);
  if (message[0] == 0) return;
  if (message[0] != kLogFollows) return logStopped(100);

  std::memset(message, 0, sizeof message);
  n = channel.read(message);
  if (n < 12) return logStopped(112);
  const MAC mac(macBytes);
  terminalID record;
  record.initFromMAC(mac);
  record.load();
  if (const int code = readVX5Hello(message, std::uint32_t(n), record, false)) {
    vxcLog("readVX5Hello failed in line %d.", code);
    return;
  }
  terminal* t = onTerminalSeen(macBytes);
  if (!t) {
    vxcLogError(kSource, 262);
    return;
  }
  const steady::time_point start = steady::now();
  std::uint32_t taken = 0;
  for (;;) {
    std::memset(message, 0, sizeof message);
    n = channel.read(message);
    if (n < 0) return logStopped(139);
    if (n == 1) {
      if (message[0] != 0) vxcLogError(kSource, 272);
      // The shown log without asking logging_currentLog, which reports a missing current terminal.
      if (console().shownLog == terminalLogShown && t == currentTerminal) logging_repaintIfDirty();
      return;
    }
    // A log that does not end is cut off, and no log is asked for again in this run.
    taken += std::uint32_t(n);
    if (taken > wizardConfigMaxLog || timeIsUp(start)) {
      vxcLogAt("ERROR", kSource, 280, "The log over the virtual channel does not end; no more is taken.");
      return logStopped(139);
    }
    std::string line = "[VXVCL] ";
    line.append(reinterpret_cast<const char*>(message),
                strnlen(reinterpret_cast<const char*>(message), std::size_t(n)));
    t->log.addLine(line.c_str());
  }
}

void wizardConfig_resetForTests() {
  vchannelLogStopped = false;
  wrongVersionWarnPending = true;
  exchangeRunning = false;
  timeBoundMs = wizardConfigMaxMs;
}

void wizardConfig_setTimeBoundForTests(std::uint32_t ms) { timeBoundMs = ms; }
