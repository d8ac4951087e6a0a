// The console's object for one terminal folder: facts and list state, the resolved configuration, the
// plug-in of its version, the Wake-on-LAN port, the state of a running remote control and its log.
#pragma once

#include "common/basic_terminal.h"
#include "common/specLoad.h"
#include "vxc/model/GUIConfigFile.h"
#include "vxc/page/logviewControl.h"

#include <cstddef>
#include <cstdint>

class terminal : public basic_terminal {
 public:
  explicit terminal(const MAC& mac);
  terminal(const MAC& mac, std::uint32_t ip);
  terminal(const MAC& mac, std::uint32_t ip, const char* host, const char16_t* comment);
  terminal(const MAC& mac, std::uint32_t ip, const char* host, const char* version, const dhcpOptionSet& set);
  // A remote-control session of the terminal ends with it.
  ~terminal() override;
  terminal(const terminal&) = delete;
  terminal& operator=(const terminal&) = delete;

  GUIConfigFile& getConfig() { return config; }
  const GUIConfigFile& getConfig() const { return config; }
  specPlugin* getSpec() const { return spec; }
  void setSpec(specPlugin* plugin) { spec = plugin; }
  std::uint16_t getWOLport() const { return wolPort; }

  // A deep copy of the given configuration, normalised.
  void setConfig(const GUIConfigFile& source);
  // Facts, list state, Wake-on-LAN port and configuration. An emptied configuration takes "config.vxc"
  // with it: an ordinary terminal's file is removed, a pseudo-terminal keeps an empty one.
  bool save();
  bool saveConfig();
  // What "config.vxc" holds right after the console wrote it (or that it is gone), noted by every write of the
  // console's own; configFileIsOwnWrite tells whether the file still holds just that, so that the console's own
  // write is never taken for a change from outside.
  void noteConfigWritten();
  bool configFileIsOwnWrite() const;

  // 0 stored (also for address 0, where nothing is stored), 1 broadcast address, 2 held by another terminal,
  // 3 on none of the served interfaces (asked again with outsideRangesAllowed).
  int setIP(std::uint32_t address, bool outsideRangesAllowed);
  void setVersion(specPlugin* plugin);

  void setWOLport(std::uint16_t port) { wolPort = port; }
  bool saveWOLport();
  void loadWOLport();

  bool addToList();

  // The remote-control password hash held for the next viewer (32 digits and a NUL; empty while the first
  // byte is 0). Its session lives in vxrc_win, keyed by MAC.
  char remotePassword[33] = {};

  logviewControl log;

 private:
  bool removeStaleConfig();
  // The file's length and a digest of its bytes; false when it cannot be read.
  bool configFileDigest(std::size_t& length, std::size_t& digest) const;

  GUIConfigFile config;
  // The console's last write of "config.vxc": its length and digest, while `ownWriteNoted` is set.
  bool ownWriteNoted = false;
  std::size_t ownWriteLength = 0;
  std::size_t ownWriteDigest = 0;
  specPlugin* spec = nullptr;
  std::uint16_t wolPort = 0;
};

// What is told when a terminal object goes (remote control ends its session); remote control installs it at
// start-up. Null: nobody is told.
void setTerminalGoneHook(void (*gone)(terminal* t));

// The first terminal that matches the query by MAC, else address, else host, else comment; null when none
// or when the query has none of them.
terminal* findTerminal(const basic_terminal& query);
// As findTerminal without the comment; out is null when nothing matches. False (out untouched) for a query
// without MAC, address or host.
bool findTerminalMatch(const basic_terminal& query, terminal*& out);
// Six hex pairs joined by ":".
terminal* findTerminalByMACText(const char16_t* text);

// Deletes the current terminal's folder and its stored remote-control password. A folder that cannot be
// deleted is shown to the user; false.
bool deleteCurrentTerminalFolder();

// Operations on the current terminal; each is reported and does nothing while none is selected.
std::uint16_t currentTerminal_WOLport();
std::uint32_t currentTerminal_bootType();
void currentTerminal_setBootType(std::uint32_t type);
void currentTerminal_removeDhcpOption(std::uint32_t code);
bool currentTerminal_setComment(const char16_t* text);
bool currentTerminal_removeOption(const char* key);
