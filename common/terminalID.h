// A terminal's identity and the facts it reports, kept as small files in the terminal's folder
// (terminals folder + the MAC as "00.1A.2B.3C.4D.5E"). The boot services write the same folders,
// so a fact is written only when it differs from its file, and each change is one line of
// "vxc_terminal.log".
#pragma once

#include "common/MAC.h"

#include <cstdint>
#include <string>

// Platform codes of the hello and of the "platform" file.
const char* platformName(std::uint32_t code);  // "platform-error" for a code without a name
std::uint32_t platformCode(const char* text);  // 0 for an unknown text
bool isPlatformKnown(std::uint32_t code);

// 0 ordinary, 1 boot USB disk, 2 boot CD, 3 terminal group, 4 boot SD card.
int terminalKind(const MAC& mac);

// "VXN" and exactly 12 hex digits: the name a terminal makes up for itself, never stored.
bool isAutoHostName(const char* text);

// "Varnex v.<version> on <MAC dotted>", empty for an empty version.
std::u16string versionCaption(const char* version, const MAC& mac);

class terminalID {
 public:
  std::uint32_t ip = 0;        // first octet in the lowest byte; 0: not set
  std::uint32_t platform = 0;  // platform code; 0: none
  MAC mac;
  char host[32] = {};
  char version[16] = {};
  std::uint8_t isvarnex = 0;
  char16_t lastLogin[64] = {};
  std::uint64_t accessTime = 0;  // FILETIME: the folder's last write, 100 ns units since 1601

  terminalID() = default;
  // The host is taken unless it is an automatic name; the version is cut at 15 bytes.
  terminalID(const MAC& mac, std::uint32_t ip, const char* host, const char* version);
  virtual ~terminalID() = default;

  bool isValid() const { return mac.isValid(); }

  // Folder path (created when missing), with "\" + fileName when one is given.
  bool filePath(std::u16string& out, const char* fileName = nullptr) const;
  void touchFolder(const std::u16string& folder);
  void readFolderTime(const std::u16string& folder);

  void load();
  bool update();
  // As update(), against facts the caller read from the folder just before (each file is read once);
  // *wroteFacts tells whether a fact file was written.
  bool update(const terminalID& stored, bool* wroteFacts = nullptr);

  bool setIP(std::uint32_t address);
  bool setVersion(const char* text);
  bool setHost(const char* text);
  // As setHost, but the folder keeps its time (the terminal's last access) unless the "host" file is written:
  // for a host name the console takes from its own files, which is no sign of the terminal.
  bool storeHost(const char* text);
  bool setLastLogin(const char16_t* text);
  bool clearIP();
  bool clearVersion();
  bool clearHost();
  bool clearIsvarnex();

  void fillFromPacket(std::uint32_t item1, std::uint32_t address, const char* hostText, const char* versionText,
                      std::uint32_t platformCodeValue);
  // Asks the DHCP service over its mailslot which values it leased; answer is zeroed by the caller.
  bool queryDHCPService(std::uint8_t (&answer)[256]);

  void setHostName(const char* text);
  bool matchMACText(const char16_t* text) const;
  void initFromMAC(const MAC& value);
  void setLastLoginText(const char16_t* text);

  static bool displayName(const MAC& mac, std::u16string& out);
  static std::u16string displayName(const MAC& mac);  // the same name

  // How long the lease query waits for the service's answer (a silent service must not hold the
  // hello road); milliseconds.
  static void setLeaseQueryTimeout(std::uint32_t ms);
  static std::uint32_t leaseQueryTimeout();
  // After a query that timed out, how long the queries pause (60 s by default); also ends a pause.
  static void setLeaseQueryPause(std::uint32_t ms);

  // Facts from the network are taken only when they are printable text without line breaks.
  static bool isCleanFact(const char* text, std::size_t limit);
  static bool isCleanFact(const char16_t* text, std::size_t limit);

  // The longest last login that a "lastlogin" file gives back whole (after its byte-order mark).
  static constexpr std::size_t lastLoginLimit = 62;
};
