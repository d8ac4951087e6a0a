#include "vxc/model/terminal.h"

#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/netInterfaces.h"
#include "common/sysiprange.h"
#include "common/textCompare.h"
#include "common/textConfigFile.h"
#include "common/textCopy.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"

#include <cerrno>
#include <functional>
#include <openssl/crypto.h>
#include <string>
#include <string_view>

namespace {

const char* const kSource = "terminal";

bool addressSet(std::uint32_t ip) { return ip != 0 && ip != 0xFFFFFFFFu; }

std::uint64_t nsToFileTime(std::int64_t ns) { return static_cast<std::uint64_t>(ns / 100) + 116444736000000000ull; }

// The criteria of a search; `withComment` false leaves the comment out.
enum class match { yes, no, undecided };

match matchTerminal(const basic_terminal& query, const terminal& t, bool withComment) {
  if (query.mac.isValid() && t.mac.isValid()) return query.mac == t.mac ? match::yes : match::no;
  if (addressSet(query.ip) && addressSet(t.ip)) return query.ip == t.ip ? match::yes : match::no;
  if (query.host[0] && t.host[0]) return strEqualNoCase(query.host, t.host) ? match::yes : match::no;
  if (withComment && query.comment[0] && t.comment[0])
    return wstrEqualNoCase(query.comment, t.comment) ? match::yes : match::no;
  return match::undecided;
}

bool queryHasCriteria(const basic_terminal& query, bool withComment) {
  return query.mac.isValid() || addressSet(query.ip) || query.host[0] || (withComment && query.comment[0]);
}

// The first terminal matching; *failed is set when the table held a null entry.
terminal* search(const basic_terminal& query, bool withComment, bool* failed) {
  terminalTable::cursor c(uiTerminals::all());
  while (c.next()) {
    terminal* t = c.get();
    if (!t) {
      vxcLogError(kSource, 60);
      if (failed) *failed = true;
      return nullptr;
    }
    if (matchTerminal(query, *t, withComment) == match::yes) return t;
  }
  return nullptr;
}

}  // namespace

// A fresh configuration has never been read from or written to "config.vxc": file time 0 says so, and
// keeps a save from taking the file on disk for one this object knows.
namespace {
void (*g_terminalGone)(terminal*) = nullptr;
}  // namespace

void setTerminalGoneHook(void (*gone)(terminal* t)) { g_terminalGone = gone; }

terminal::~terminal() {
  if (g_terminalGone) g_terminalGone(this);
  OPENSSL_cleanse(remotePassword, sizeof remotePassword);
}

terminal::terminal(const MAC& m) : basic_terminal(m), spec(findSpecPlugin(version)) { config.setFileTime(0); }

terminal::terminal(const MAC& m, std::uint32_t address)
    : basic_terminal(m, address, "", u""), spec(findSpecPlugin(version)) {
  config.setFileTime(0);
}

terminal::terminal(const MAC& m, std::uint32_t address, const char* hostText, const char16_t* commentText)
    : basic_terminal(m, address, hostText, commentText) {
  config.setFileTime(0);
}

terminal::terminal(const MAC& m, std::uint32_t address, const char* hostText, const char* versionText,
                   const dhcpOptionSet& set)
    : basic_terminal(m, address, hostText, versionText, set), spec(findSpecPlugin(version)) {
  config.setFileTime(0);
}

void terminal::setConfig(const GUIConfigFile& source) {
  config.assign(source);
  config.normalize();
}

bool terminal::saveConfig() {
  if (!mac.isValid()) {
    vxcLogError(kSource, 100);
    return false;
  }
  // A held file was never read into memory: what memory holds would take the place of the user's file.
  if (!configHold.empty()) {
    char16_t colon[18];
    vxcLog("config.vxc of %s not written: it is not loaded (%s).", vxfs::toUtf8(mac.toColonText(colon)).c_str(),
           vxfs::toUtf8(configHold).c_str());
    return false;
  }
  std::u16string path;
  if (!filePath(path, "config.vxc")) return false;
  if (!config.rebuildTemplateNames() || !config.rebuildConnectionNames(false) || !config.rebuildConnectionNames(true))
    return false;
  if (!config.save(path.c_str())) return false;
  config.setFileTime(GUIConfigFile::now());
  noteConfigWritten();
  return true;
}

bool terminal::configFileDigest(std::size_t& length, std::size_t& digest) const {
  char16_t path[260];
  std::string bytes;
  if (!folderPathOnly(path, "config.vxc") || !vxfs::readFile(path, bytes)) return false;
  length = bytes.size();
  digest = std::hash<std::string_view>{}(bytes);
  return true;
}

void terminal::noteConfigWritten() { ownWriteNoted = configFileDigest(ownWriteLength, ownWriteDigest); }

bool terminal::configFileIsOwnWrite() const {
  std::size_t length = 0, digest = 0;
  return ownWriteNoted && configFileDigest(length, digest) && length == ownWriteLength && digest == ownWriteDigest;
}

bool terminal::removeStaleConfig() {
  char16_t path[260];
  if (!folderPathOnly(path, "config.vxc")) return false;
  if (vxfs::stat(path) != vxfs::Kind::file) return true;
  // Only a file this object read or wrote stands for the configuration the user just emptied. One it
  // never read, or one written by somebody else since, is not ours to take away; the console's own later
  // write (of another copy of this configuration) is still ours.
  std::int64_t ns = 0;
  if (config.fileTime() == 0 || !vxfs::lastWriteTime(path, ns) ||
      (nsToFileTime(ns) > config.fileTime() && !configFileIsOwnWrite()))
    return true;
  bool done;
  if (mac.isSpecial()) {
    // Boot media and groups always have a configuration file, if only an empty one.
    done = vxfs::writeFileAtomic(path, "\xFF\xFE", 2);
  } else {
    done = vxfs::removeFile(path);
  }
  if (!done) {
    vxcLogError(kSource, 140);
    return false;
  }
  config.setFileTime(GUIConfigFile::now());
  noteConfigWritten();
  return true;
}

bool terminal::save() {
  if (!basic_terminal::save()) {
    vxcLogError(kSource, 150);
    return false;
  }
  if (!saveWOLport()) {
    vxcLogError(kSource, 154);
    return false;
  }
  // Nothing of a held file is in memory, so there is nothing of it to write or to remove.
  if (!configHold.empty()) return true;
  if (config.isEmpty()) return removeStaleConfig();
  return saveConfig();
}

int terminal::setIP(std::uint32_t address, bool outsideRangesAllowed) {
  if (address == 0) return 0;
  terminalTable::cursor c(uiTerminals::all());
  while (c.next()) {
    terminal* other = c.get();
    if (!other) {
      vxcLogError(kSource, 170);
      break;
    }
    // The terminal's own address is no conflict: setting it again changes nothing.
    if (other != this && other->ip == address) return 2;
  }
  if (address == 0xFFFFFFFFu) return 1;
  if (!outsideRangesAllowed && !sysiprange::contains(ipRange{address, address})) return 3;
  ip = address;
  return 0;
}

void terminal::setVersion(specPlugin* plugin) {
  spec = plugin;
  if (!plugin) {
    clearVersion();
    return;
  }
  char text[16];
  copyBounded(text, plugin->version ? plugin->version : "");
  terminalID::setVersion(text);
}

bool terminal::saveWOLport() {
  std::u16string folder;
  if (!filePath(folder)) {
    vxcLogError(kSource, 200);
    return false;
  }
  const std::u16string path = pathInFolder(folder, u"WOLport");
  // 7 is the echo port the packets go to when none is set, so it is never stored.
  if (wolPort == 0 || wolPort == 7) {
    if (vxfs::stat(path) == vxfs::Kind::missing) return true;
    return vxfs::removeFile(path);
  }
  std::string bytes("\xFF\xFE", 2);
  for (char d : std::to_string(wolPort)) {
    bytes += d;
    bytes += '\0';
  }
  return vxfs::writeFileAtomic(path, bytes.data(), bytes.size());
}

void terminal::loadWOLport() {
  if (!mac.isValid()) {
    vxcLogError(kSource, 230);
    return;
  }
  char16_t path[260];
  if (!folderPathOnly(path, "WOLport")) return;
  textConfigFile reader;
  if (!reader.open(path)) return;
  if (!reader.nextLine(false)) return;
  const char16_t* line = reader.currentLine();
  if (!line || !line[0]) return;
  // The leading digits are the port (characters from 127 up become "?" first); a line without any gives 0.
  const std::int32_t value = wideToInt(line);
  if (value < 0 || value > 65535) {
    vxcLogAt("ERROR", kSource, 248, "WOLport %d out of range.", value);
    return;
  }
  wolPort = static_cast<std::uint16_t>(value);
}

bool terminal::addToList() { return uiTerminals::add(this); }

// ---------------------------------------------------------------- searches

terminal* findTerminal(const basic_terminal& query) {
  if (!queryHasCriteria(query, true)) return nullptr;
  return search(query, true, nullptr);
}

bool findTerminalMatch(const basic_terminal& query, terminal*& out) {
  if (!queryHasCriteria(query, false)) return false;
  bool failed = false;
  out = search(query, false, &failed);
  return out != nullptr;
}

terminal* findTerminalByMACText(const char16_t* text) {
  if (!text) return nullptr;
  MAC m;
  if (wlenBounded(text, 18) != 17 || !m.parseColonWide(text)) return nullptr;
  return uiTerminals::findByMAC(m);
}

// ---------------------------------------------------------------- the current terminal

bool deleteCurrentTerminalFolder() {
  if (!currentTerminal || fileio::folder(fileio::terminals).empty()) {
    vxcLogError(kSource, 300);
    return false;
  }
  char16_t dotted[18];
  currentTerminal->mac.toDottedText(dotted);
  const std::u16string folder = fileio::folder(fileio::terminals) + dotted + u"\\";
  if (vxfs::stat(folder) != vxfs::Kind::missing) {
    if (!vxfs::removeTree(folder.substr(0, folder.size() - 1))) {
      const int error = errno;
      vxcLogError(kSource, 310);
      std::u16string text = u"Ошибка удаления каталога \"" + folder + u"\": ";
      for (char d : std::to_string(error)) text += static_cast<char16_t>(d);
      vxwin::messageBox(vxapp::mainWindow(), text, u"Ошибка", vxwin::MB_OK);
      return false;
    }
  }
  const std::u16string password = fileio::folder(fileio::keys) + dotted + u".vxrcpassword";
  if (vxfs::stat(password) != vxfs::Kind::missing && !vxfs::removeFile(password)) vxcLogError(kSource, 320);
  return true;
}

std::uint16_t currentTerminal_WOLport() {
  if (!currentTerminal) {
    vxcLogError(kSource, 330);
    return 0;
  }
  return currentTerminal->getWOLport();
}

std::uint32_t currentTerminal_bootType() {
  if (!currentTerminal) {
    vxcLogError(kSource, 338);
    return 0;
  }
  return currentTerminal->getBootType();
}

void currentTerminal_setBootType(std::uint32_t type) {
  if (!currentTerminal) {
    vxcLogError(kSource, 346);
    return;
  }
  currentTerminal->setBootType(type);
}

void currentTerminal_removeDhcpOption(std::uint32_t code) {
  if (!currentTerminal) {
    vxcLogError(kSource, 354);
    return;
  }
  currentTerminal->options.erase(code);
}

bool currentTerminal_setComment(const char16_t* text) {
  if (!currentTerminal) {
    vxcLogError(kSource, 362);
    return false;
  }
  return currentTerminal->setComment(text);
}

bool currentTerminal_removeOption(const char* key) {
  if (!currentTerminal) {
    vxcLogError(kSource, 370);
    return false;
  }
  return currentTerminal->getConfig().options.remove(key);
}
