#include "common/terminalID.h"

#include "common/DHCPIgnoreMACs.h"
#include "common/fileio.h"
#include "common/groups.h"
#include "common/hexText.h"
#include "common/ipv4Text.h"
#include "common/smallFiles.h"
#include "common/terminalLog.h"
#include "common/textCompare.h"
#include "common/textCopy.h"
#include "common/textEncoding.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/mailslot.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/random.h>

namespace {

const char* const sourceWord = "configurator";

struct platformRow {
  std::uint32_t code;
  const char* name;
};
constexpr platformRow platformRows[] = {
    {0, "platform-none"}, {1, "x86"}, {2, "uefi"}, {3, "Pi2B"}, {4, "Pi64bit"}, {100, "Windows"},
};

std::uint32_t leaseTimeoutMs = 3000;

// A DHCP service whose slot exists but that does not answer would hold the listener for the whole wait on
// every hello. After a wait that timed out, the queries pause (each hello keeps its own facts) and are asked
// again only after the pause; the silence is logged once, and so is the service's return.
std::atomic<std::int64_t> leaseQueriesPausedUntil{0};
std::atomic<bool> leaseSilenceLogged{false};
std::uint32_t leasePauseMs = 60000;

// FILETIME counts 100 ns from 1601-01-01; the file layer counts nanoseconds from 1970-01-01.
constexpr std::uint64_t fileTimeEpochOffset = 116444736000000000ull;
std::uint64_t toFileTime(std::int64_t ns) { return ns <= 0 ? 0 : std::uint64_t(ns) / 100 + fileTimeEpochOffset; }

const char* macColon(const MAC& mac, char (&out)[18]) { return mac.toText(out); }

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::string lastLoginForLog(const char16_t* text) {
  // The log shows at most about 54 bytes of each login, then "...". The log is UTF-8: a pair becomes one
  // four-byte character, and half of a pair (a login file written by someone else may hold one) U+FFFD.
  std::string out;
  for (const char16_t* p = text; *p; ++p) {
    const std::size_t units = isHighSurrogate(p[0]) && isLowSurrogate(p[1]) ? 2 : 1;
    out += vxfs::toUtf8(std::u16string_view(p, units));
    p += units - 1;
    if (out.size() >= 54) {
      out += "...";
      break;
    }
  }
  return out;
}

bool writeNarrowFact(const std::u16string& path, const char* text) {
  return vxfs::writeFileAtomic(path, text, std::strlen(text));
}

bool writeWideFact(const std::u16string& path, const char16_t* text) {
  std::string bytes("\xFF\xFE", 2);
  for (const char16_t* p = text; *p; ++p) {
    bytes += char(*p & 0xFF);
    bytes += char(*p >> 8);
  }
  return vxfs::writeFileAtomic(path, bytes.data(), bytes.size());
}

void reportWriteFailure(int line) { vxcLogError("terminalID", line); }

// The login as the "lastlogin" file gives it back: at most 62 units, and never the first half of a pair
// that the cut would leave alone.
void loginAsStored(char16_t (&out)[64], const char16_t* text) {
  out[0] = 0;
  wcopyBounded(out, terminalID::lastLoginLimit + 1, text);
  std::size_t n = 0;
  while (out[n]) ++n;
  if (n > 0 && isHighSurrogate(out[n - 1])) out[n - 1] = 0;
}

// Readers of the stored facts, by the rules of the facts files.
std::uint32_t readStoredIP(const std::u16string& folder) {
  std::uint32_t address = 0;
  std::u16string path = pathInFolder(folder, u"ip");
  if (!readIPFile(path.c_str(), &address)) return 0;
  return address;
}

void readStoredVersion(const std::u16string& folder, char (&out)[16]) {
  out[0] = 0;
  std::u16string path = pathInFolder(folder, u"version");
  if (!readFirstLine16(path.c_str(), out)) out[0] = 0;
}

void readStoredHost(const std::u16string& folder, char (&out)[32]) {
  out[0] = 0;
  char line[64] = {};
  std::u16string path = pathInFolder(folder, u"host");
  if (readSmallFileLine(path.c_str(), line)) copyBounded(out, line);
}

std::uint32_t readStoredPlatform(const std::u16string& folder) {
  char line[16] = {};
  std::u16string path = pathInFolder(folder, u"platform");
  if (!readFirstLine16(path.c_str(), line)) return 0;
  return platformCode(line);
}

void readStoredLastLogin(const std::u16string& folder, char16_t (&out)[64]) {
  out[0] = 0;
  std::u16string path = pathInFolder(folder, u"lastlogin");
  if (!readFirstLineWide(path.c_str(), out)) out[0] = 0;
}

bool equalLatinNoCase(const char16_t* a, const char16_t* b) { return wstrEqualNoCase(a, b); }

template <class CharT>
bool refusedText(const CharT* text, std::size_t limit, const char* what) {
  if (terminalID::isCleanFact(text, limit)) return false;
  vxcLogAt("ERROR", "terminalID", 60, "Refused %s text: not printable or too long.", what);
  return true;
}

}  // namespace

const char* platformName(std::uint32_t code) {
  for (const auto& row : platformRows)
    if (row.code == code) return row.name;
  return "platform-error";
}

bool isPlatformKnown(std::uint32_t code) {
  for (const auto& row : platformRows)
    if (row.code == code) return true;
  return false;
}

std::uint32_t platformCode(const char* text) {
  if (!text) return 0;
  for (const auto& row : platformRows)
    if (row.code != 0 && strEqualNoCase(text, row.name)) return row.code;
  return 0;
}

int terminalKind(const MAC& mac) {
  auto all = [&](std::uint8_t v) {
    for (int i = 0; i < 6; ++i)
      if (mac.b[i] != v) return false;
    return true;
  };
  if (all(0xBB)) return 1;
  if (all(0xCD)) return 2;
  if (mac.b[0] == 0xFF && mac.b[1] == 0xFF && mac.b[2] == 0xFF && mac.b[3] == 0xFF && mac.b[4] == 0xFF) return 3;
  if (all(0x5D)) return 4;
  return 0;
}

bool isAutoHostName(const char* text) {
  if (!text) {
    vxcLogError("terminalID", 96);
    return false;
  }
  if (lenBounded(text, 16) != 15) return false;
  if (toUpperLatin(text[0]) != 'V' || toUpperLatin(text[1]) != 'X' || toUpperLatin(text[2]) != 'N') return false;
  for (int i = 3; i < 15; ++i) {
    std::uint8_t digit;
    if (!hexDigitValue(text[i], &digit)) return false;
  }
  return true;
}

std::u16string versionCaption(const char* version, const MAC& mac) {
  if (!version || !*version) return {};
  char16_t dotted[18];
  return u"Varnex v." + charsToWstring(version) + u" on " + mac.toDottedText(dotted);
}

bool terminalID::isCleanFact(const char* text, std::size_t limit) {
  if (!text) return false;
  std::size_t n = 0;
  for (const char* p = text; *p; ++p, ++n) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (n >= limit || c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

bool terminalID::isCleanFact(const char16_t* text, std::size_t limit) {
  if (!text) return false;
  std::size_t n = 0;
  for (const char16_t* p = text; *p; ++p, ++n) {
    if (n >= limit || *p < 0x20 || *p == 0x7F || *p == 0xFEFF || *p == 0xFFFE) return false;
    // Half of a pair is no character: it can be neither shown nor written to the UTF-8 log.
    if (isHighSurrogate(*p)) {
      if (!isLowSurrogate(p[1]) || n + 1 >= limit) return false;
      ++p;
      ++n;
    } else if (isLowSurrogate(*p)) {
      return false;
    }
  }
  return true;
}

void terminalID::setLeaseQueryTimeout(std::uint32_t ms) { leaseTimeoutMs = ms; }
void terminalID::setLeaseQueryPause(std::uint32_t ms) {
  leasePauseMs = ms;
  leaseQueriesPausedUntil = 0;
  leaseSilenceLogged = false;
}
std::uint32_t terminalID::leaseQueryTimeout() { return leaseTimeoutMs; }

terminalID::terminalID(const MAC& macValue, std::uint32_t address, const char* hostText, const char* versionText)
    : ip(address), mac(macValue) {
  if (!hostText) vxcLogError("terminalID", 120);
  else if (!isAutoHostName(hostText)) copyBounded(host, hostText);
  if (versionText) copyBounded(version, versionText);
}

bool terminalID::filePath(std::u16string& out, const char* fileName) const {
  out.clear();
  if (!mac.isValid()) {
    vxcLogError("terminalID", 140);
    return false;
  }
  // Before the installation's folders are known the path would be relative: the folder, and the log's line of
  // it, would be made beside whatever folder the program runs in.
  if (fileio::folder(fileio::terminals).empty()) {
    vxcLogError("terminalID", 145);
    return false;
  }
  char16_t dotted[18];
  std::u16string folder = fileio::folder(fileio::terminals) + mac.toDottedText(dotted);
  if (vxfs::stat(folder) != vxfs::Kind::folder) {
    vxfs::makeFolders(folder);
    if (vxfs::stat(folder) != vxfs::Kind::folder) {
      vxcLog("Fauled to create directory '%s', errno %d.", vxfs::toUtf8(folder).c_str(), errno);
      return false;
    }
    char colon[18];
    macColon(mac, colon);
    terminalLog("[%s] Created. Source: %s.", colon, sourceWord);
  }
  out = fileName ? pathInFolder(folder, charsToWstring(fileName)) : folder;
  return true;
}

void terminalID::touchFolder(const std::u16string& folder) {
  std::int64_t now = vxfs::nowNs();
  if (!vxfs::setLastWriteTime(folder, now)) {
    char path[1024];
    vxcLog("Unable to open %s. Error %d.", wideToUtf8Text(path, folder.c_str()), errno);
    return;
  }
  accessTime = toFileTime(now);
}

void terminalID::readFolderTime(const std::u16string& folder) {
  accessTime = 0;
  std::int64_t ns = 0;
  if (!vxfs::lastWriteTime(folder, ns)) {
    char path[1024];
    vxcLog("Unable to open %s. Error %d.", wideToUtf8Text(path, folder.c_str()), errno);
    return;
  }
  accessTime = toFileTime(ns);
}

void terminalID::load() {
  std::u16string folder;
  if (!filePath(folder)) {
    vxcLogError("terminalID", 200);
    return;
  }
  ip = readStoredIP(folder);
  readStoredVersion(folder, version);
  readStoredLastLogin(folder, lastLogin);
  readStoredHost(folder, host);
  platform = readStoredPlatform(folder);
  if (fileExists(pathInFolder(folder, u"isvarnex").c_str())) isvarnex = 1;
  readFolderTime(folder);
}

bool terminalID::update() {
  terminalID stored;
  stored.initFromMAC(mac);
  stored.load();
  return update(stored);
}

bool terminalID::update(const terminalID& stored, bool* wroteFacts) {
  if (wroteFacts) *wroteFacts = false;
  bool wrote = false;
  std::u16string folder;
  if (!filePath(folder)) {
    vxcLogError("terminalID", 220);
    return false;
  }
  touchFolder(folder);

  char colon[18];
  macColon(mac, colon);
  // A file that cannot be written is reported; its change is still logged and the other facts go on.
  if (ip != 0 && ip != stored.ip) {
    char from[16], to[16];
    ipToText(from, stored.ip);
    ipToText(to, ip);
    wrote = true;
    if (!writeNarrowFact(pathInFolder(folder, u"ip"), to)) reportWriteFailure(233);
    terminalLog("[%s] Changed IP %s => %s. Source: %s.", colon, from, to, sourceWord);
  }
  // Text that could not be read back as it was written (line breaks, control characters) is
  // never stored.
  if (version[0] && refusedText(version, sizeof version - 1, "version")) version[0] = 0;
  if (host[0] && refusedText(host, sizeof host - 1, "host")) host[0] = 0;
  if (lastLogin[0] && refusedText(lastLogin, sizeof lastLogin - 1, "last login")) lastLogin[0] = 0;
  if (version[0] && !strEqualNoCase(version, stored.version)) {
    wrote = true;
    if (!writeNarrowFact(pathInFolder(folder, u"version"), version)) reportWriteFailure(239);
    terminalLog("[%s] Changed version '%s' => '%s'. Source: %s.", colon, stored.version, version, sourceWord);
  }
  if (host[0] && !strEqualNoCase(host, stored.host)) {
    wrote = true;
    if (!writeNarrowFact(pathInFolder(folder, u"host"), host)) reportWriteFailure(244);
    terminalLog("[%s] Changed host '%s' => '%s'. Source: %s.", colon, stored.host, host, sourceWord);
  }
  if (lastLogin[0]) {
    // What the file gives back is compared, so a login at the length limit is not rewritten each time.
    char16_t wanted[64] = {};
    loginAsStored(wanted, lastLogin);
    if (!equalLatinNoCase(wanted, stored.lastLogin)) {
      wrote = true;
      if (!writeWideFact(pathInFolder(folder, u"lastlogin"), wanted)) reportWriteFailure(252);
      terminalLog("[%s] Changed last login '%s' => '%s'. Source: %s.", colon, lastLoginForLog(stored.lastLogin).c_str(),
                  lastLoginForLog(wanted).c_str(), sourceWord);
    }
  }
  // A code without a name would be stored as a text that reads back as 0 and be rewritten by
  // every update; such a code is not written.
  if (platform != 0 && platform != stored.platform && isPlatformKnown(platform)) {
    wrote = true;
    if (!writeNarrowFact(pathInFolder(folder, u"platform"), platformName(platform))) reportWriteFailure(260);
    terminalLog("[%s] Changed platform %s => %s. Source: %s.", colon, platformName(stored.platform),
                platformName(platform), sourceWord);
  }
  if (isvarnex && !stored.isvarnex) {
    wrote = true;
    if (!writeNarrowFact(pathInFolder(folder, u"isvarnex"), "1")) reportWriteFailure(266);
    terminalLog("[%s] Set isvarnex flag. Source: %s.", colon, sourceWord);
  }
  if (wroteFacts) *wroteFacts = wrote;
  return true;
}

bool terminalID::setIP(std::uint32_t address) {
  std::u16string folder;
  if (!filePath(folder)) {
    vxcLogError("terminalID", 280);
    return false;
  }
  touchFolder(folder);
  if (address == 0) return true;
  std::uint32_t stored = readStoredIP(folder);
  ip = address;
  if (stored == address) return true;
  char from[16], to[16], colon[18];
  ipToText(from, stored);
  ipToText(to, address);
  if (!writeNarrowFact(pathInFolder(folder, u"ip"), to)) {
    vxcLogError("terminalID", 290);
    return false;
  }
  terminalLog("[%s] Changed IP %s => %s. Source: %s.", macColon(mac, colon), from, to, sourceWord);
  return true;
}

namespace {

// The single-fact road of the narrow texts (version, host): touch the folder, then write and
// log only a clean text that differs from the stored one with ASCII case ignored.
// touchAlways: the folder is touched as a sign of the terminal's activity even when nothing changes; otherwise
// only a write touches it.
template <std::size_t N>
bool setNarrowFact(terminalID& record, const char* text, char (&field)[N],
                   void (*readStored)(const std::u16string&, char (&)[N]), const char16_t* fileName, const char* what,
                   const char* logFormat, int line, bool touchAlways = true) {
  std::u16string folder;
  if (!record.filePath(folder)) {
    vxcLogError("terminalID", line);
    return false;
  }
  if (touchAlways) record.touchFolder(folder);
  if (!text || !*text) return true;
  if (refusedText(text, 1024, what)) return false;
  char wanted[N];
  copyBounded(wanted, text);
  char stored[N];
  readStored(folder, stored);
  copyBounded(field, wanted);
  if (strEqualNoCase(stored, wanted)) return true;
  if (!touchAlways) record.touchFolder(folder);
  if (!writeNarrowFact(pathInFolder(folder, fileName), wanted)) {
    vxcLogError("terminalID", line + 1);
    return false;
  }
  char colon[18];
  terminalLog(logFormat, macColon(record.mac, colon), stored, wanted, sourceWord);
  return true;
}

}  // namespace

bool terminalID::setVersion(const char* text) {
  return setNarrowFact(*this, text, version, readStoredVersion, u"version", "version",
                       "[%s] Changed version '%s' => '%s'. Source: %s.", 300);
}

bool terminalID::setHost(const char* text) {
  return setNarrowFact(*this, text, host, readStoredHost, u"host", "host",
                       "[%s] Changed host '%s' => '%s'. Source: %s.", 322);
}

bool terminalID::storeHost(const char* text) {
  return setNarrowFact(*this, text, host, readStoredHost, u"host", "host",
                       "[%s] Changed host '%s' => '%s'. Source: %s.", 322, false);
}

bool terminalID::setLastLogin(const char16_t* text) {
  std::u16string folder;
  if (!filePath(folder)) {
    vxcLogError("terminalID", 344);
    return false;
  }
  touchFolder(folder);
  if (!text || !*text) return true;
  if (refusedText(text, 1024, "last login")) return false;
  char16_t wanted[64] = {};
  loginAsStored(wanted, text);
  char16_t stored[64];
  readStoredLastLogin(folder, stored);
  wcopyBounded(lastLogin, wanted);
  if (equalLatinNoCase(stored, wanted)) return true;
  if (!writeWideFact(pathInFolder(folder, u"lastlogin"), wanted)) {
    vxcLogError("terminalID", 356);
    return false;
  }
  char colon[18];
  terminalLog("[%s] Changed last login '%s' => '%s'. Source: %s.", macColon(mac, colon),
              lastLoginForLog(stored).c_str(), lastLoginForLog(wanted).c_str(), sourceWord);
  return true;
}

namespace {

// The clear operations share one road: touch, empty the fact, delete its file and log when it existed.
bool clearFact(terminalID& record, const char* fileName, const char* logFormat, int line) {
  std::u16string folder;
  if (!record.filePath(folder)) {
    vxcLogError("terminalID", line);
    return false;
  }
  record.touchFolder(folder);
  std::u16string path = pathInFolder(folder, charsToWstring(fileName));
  if (!vxfs::exists(path)) return true;
  if (!vxfs::removeFile(path)) {
    vxcLogError("terminalID", line + 1);
    return false;
  }
  char colon[18];
  terminalLog(logFormat, macColon(record.mac, colon), sourceWord);
  return true;
}

}  // namespace

bool terminalID::clearIP() {
  ip = 0;
  return clearFact(*this, "ip", "[%s] Clear IP. Source: %s.", 370);
}

bool terminalID::clearVersion() {
  version[0] = 0;
  return clearFact(*this, "version", "[%s] Clear version. Source: %s.", 376);
}

bool terminalID::clearHost() {
  host[0] = 0;
  return clearFact(*this, "host", "[%s] Clear host. Source: %s.", 382);
}

bool terminalID::clearIsvarnex() {
  isvarnex = 0;
  return clearFact(*this, "isvarnex", "[%s] Clear isvarnex flag. Source: %s.", 388);
}

void terminalID::setHostName(const char* text) {
  if (!text) {
    vxcLogError("terminalID", 396);
    return;
  }
  if (!isAutoHostName(text)) copyBounded(host, text);
}

bool terminalID::matchMACText(const char16_t* text) const {
  MAC parsed;
  if (!text || !parsed.parseColonWide(text)) {
    vxcLogError("terminalID", 405);
    return false;
  }
  return parsed == mac;
}

void terminalID::initFromMAC(const MAC& value) {
  mac = value;
  ip = 0;
  platform = 0;
  host[0] = 0;
  version[0] = 0;
  isvarnex = 0;
  lastLogin[0] = 0;
}

void terminalID::setLastLoginText(const char16_t* text) {
  if (!text) {
    vxcLogError("terminalID", 424);
    return;
  }
  wcopyBounded(lastLogin, text);
}

void terminalID::fillFromPacket(std::uint32_t item1, std::uint32_t address, const char* hostText,
                                const char* versionText, std::uint32_t platformCodeValue) {
  platform = platformCodeValue;
  // Host and version come from the network: text that is not printable, or too long for its
  // file, is not taken (it would change what the file and the log lines hold).
  if (versionText && refusedText(versionText, sizeof version - 1, "version")) versionText = "";
  if (hostText && refusedText(hostText, sizeof host - 1, "host")) hostText = "";

  DHCPIgnoreMACs ignore;
  ignore.load();
  if (mac.isValid() && !ignore.isIgnored(mac)) {
    std::uint8_t answer[256] = {};
    if (queryDHCPService(answer)) {
      bool leased = false;
      for (int i = 0; i < 64; ++i) {
        std::uint32_t value;
        std::memcpy(&value, answer + 4 * i, 4);
        if (value == 0) break;
        if (value == item1) {
          leased = true;
          break;
        }
      }
      if (leased) {
        if (!version[0] && versionText) copyBounded(version, versionText);
        if (!host[0]) {
          if (hostText) setHostName(hostText);
          else vxcLogError("terminalID", 462);
        }
        if (ip == 0) ip = address;
        return;
      }
    }
  }
  version[0] = 0;
  if (versionText) copyBounded(version, versionText);
  if (!hostText) vxcLogError("terminalID", 471);
  else if (*hostText && !isAutoHostName(hostText)) copyBounded(host, hostText);
  ip = address;
}

bool terminalID::queryDHCPService(std::uint8_t (&answer)[256]) {
  if (vxfs::nowNs() < leaseQueriesPausedUntil.load()) return false;
  mailslot::Handle request = mailslot::open(std::string_view("\\\\.\\mailslot\\ZAZODILogging"));
  if (request == mailslot::invalid) return false;

  // The reply slot's name is unguessable, so no other local process can answer in the
  // service's place or take the name first.
  std::uint64_t nonce = 0;
  if (getrandom(&nonce, sizeof nonce, 0) != sizeof nonce) {
    vxcLogError("terminalID", 488);
    mailslot::close(request);
    return false;
  }
  std::string replyName = "\\\\.\\mailslot\\ZAZODIReceiver_" + std::to_string(nonce);
  int error = 0;
  mailslot::Handle reply = mailslot::create(std::string_view(replyName), 128, leaseTimeoutMs, &error);
  if (reply == mailslot::invalid) {
    vxcLogError("terminalID", 497);
    mailslot::close(request);
    return false;
  }
  std::string message = "7" + replyName;
  mailslot::write(request, message.data(), std::uint32_t(message.size()));
  mailslot::close(request);

  std::uint32_t got = 0;
  if (!mailslot::read(reply, answer, sizeof answer, &got, &error)) {
    vxcLogAt("ERROR", "terminalID", 507, "Error reading from mailslot %s. Error %d", replyName.c_str(), error);
    mailslot::close(reply);
    if (error == mailslot::errSemTimeout) {
      leaseQueriesPausedUntil = vxfs::nowNs() + std::int64_t(leasePauseMs) * 1000000;
      if (!leaseSilenceLogged.exchange(true))
        vxcLog("The DHCP service does not answer lease queries; asking again after %u ms.", leasePauseMs);
    }
    return false;
  }
  mailslot::close(reply);
  if (leaseSilenceLogged.exchange(false)) vxcLog("The DHCP service answers lease queries again.");
  return true;
}

std::u16string terminalID::displayName(const MAC& value) {
  std::u16string name;
  displayName(value, name);
  return name;
}

bool terminalID::displayName(const MAC& value, std::u16string& out) {
  switch (terminalKind(value)) {
    case 2: out = u"Загрузочный CD"; return true;
    case 1: out = u"Загрузочный USB"; return true;
    case 4: out = u"Загрузочная SD"; return true;
    case 3: out = groups::pseudoTerminalName(value.b[5]); return true;
    default: {
      char16_t colon[18];
      out = value.toColonText(colon);
      return false;
    }
  }
}
