// DHCP options as the DHCP service reads them: one small file per option, named by the code as
// three digits and an extension for the value's type ("003.ip", "006.iplist", "067.str"). The
// defaults lie in the dhcp folder, a terminal's own options in its terminal folder.
#pragma once

#include "platform/win/files.h"

#include <cstdint>
#include <string>
#include <vector>

// Value types; the number is also the order of the file extensions' table.
enum dhcpOptionType : std::uint32_t {
  dhcpTypeUnknown = 0,
  dhcpTypeIp = 1,
  dhcpTypeIpList = 2,
  dhcpTypeStr = 3,
  dhcpTypeU8 = 4,
  dhcpTypeU16 = 5,
  dhcpTypeU32 = 6,
  dhcpTypeBin = 7,
};

// Where the value in force comes from.
enum dhcpOrigin : int { dhcpOriginNone = 0, dhcpOriginDefault = 1, dhcpOriginTerminal = 2, dhcpOriginPredefined = 3 };

// The option editor's row for an option being added; it never has a value.
inline constexpr std::uint32_t dhcpNewOptionCode = 999;

struct dhcpOptionInfo {
  std::uint32_t code;
  const char16_t* displayName;
  std::uint32_t type;
  bool autoAllowed;
};
extern const dhcpOptionInfo dhcpPredefinedOptions[7];

struct dhcpOption {
  static constexpr std::uint32_t valueSize = 64;

  std::uint32_t code = 0;
  std::uint8_t value[valueSize] = {};  // DHCP wire form; text ends with its zero byte
  std::uint32_t length = 0;
  std::uint32_t type = 0;
  std::uint8_t automatic = 0;  // the value is left to the DHCP service

  void init(std::uint32_t code, const std::uint8_t* bytes, std::uint32_t length, bool automatic, std::uint32_t type);
  void clear();
  void clearValue();  // keeps the code
  void emptyValue();  // value and length only
  // Appends while the value stays below 64 bytes; false (nothing changed) otherwise.
  static bool appendBytes(std::uint8_t* value, std::uint32_t& length, const std::uint8_t* bytes, std::uint32_t count);
  bool append(const std::uint8_t* bytes, std::uint32_t count);
  bool differs(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t type, bool automatic) const;
  bool hasValue() const { return length > 0 || automatic; }

  static const dhcpOptionInfo* predefinedRow(std::uint32_t code);
  static bool autoAllowed(std::uint32_t code);
  static std::u16string codeText(std::uint32_t code);
  static std::uint32_t typeByCode(std::uint32_t code);
  static const char* typeExtension(std::uint32_t type);
  static std::u16string originText(int origin);
  // The value as text; lists are joined by the separator.
  static std::string format(const dhcpOption& option, const char* separator);

  // Readers of one option file (full path); false when the file cannot be used.
  bool readIp(const std::u16string& path, std::uint32_t code);
  bool readIpList(const std::u16string& path, std::uint32_t code);
  // One address (type 1) or a list (type 2).
  bool readIpList(const std::u16string& path, std::uint32_t code, std::uint32_t type);
  bool readStr(const std::u16string& path, std::uint32_t code);
  bool readU8(const std::u16string& path, std::uint32_t code);
  bool readU16(const std::u16string& path, std::uint32_t code);
  bool readU32(const std::u16string& path, std::uint32_t code);
  bool readBin(const std::u16string& path, std::uint32_t code);
  bool readNumber(const std::u16string& path, std::uint32_t code, std::uint32_t type);
  // Dispatches on the type.
  bool readFile(const std::u16string& path, std::uint32_t code, std::uint32_t type);
};

class dhcpOptionSet {
 public:
  std::vector<dhcpOption> items;

  std::uint32_t count() const { return std::uint32_t(items.size()); }
  dhcpOption* find(std::uint32_t code);
  const dhcpOption* find(std::uint32_t code) const;
  void erase(std::uint32_t code);
  void clear() { items.clear(); }
  // False when the set holds the code with another type (the type of an option never changes).
  bool set(std::uint32_t code, const std::uint8_t* bytes, std::uint32_t length, std::uint32_t type, bool automatic,
           bool& changed);
  // The value in force for a terminal with this set; the caller passes a cleared record.
  bool get(std::uint32_t code, dhcpOption& out, int& origin) const;
};

namespace dhcpOptions {
// Folders end with a separator.
bool load(dhcpOptionSet& set, const std::u16string& folder);
// Writes every option's file (each replaced whole; a record of type 0 under its code alone), then
// removes every other option file of the folder, those the loader skipped included, so that the
// folder mirrors the set. False when a file could not be written; the old files then all stay.
bool save(const dhcpOptionSet& set, const std::u16string& folder);
// The code's value from the files "<code as three digits>.*" that end with an extension.
bool readDefault(const std::u16string& folder, std::uint32_t code, dhcpOption& out);
// While one lives, readDefault on this thread lists a folder once and picks each code's files from that
// listing (a pane that shows all 255 codes would list the folder for each of them). The files themselves
// are read each time.
class defaultsListing {
 public:
  defaultsListing();
  ~defaultsListing();
  defaultsListing(const defaultsListing&) = delete;
  defaultsListing& operator=(const defaultsListing&) = delete;

  std::u16string folder;
  bool listed = false;
  std::vector<vxfs::DirEntry> entries;

 private:
  defaultsListing* outer_;
};
// "<code as three digits><extension>" when the name is an option file name; the type's number, else 0.
std::uint32_t parseFileName(const std::u16string& name, std::uint32_t& code);
}  // namespace dhcpOptions

// The defaults of the dhcp folder, loaded at start-up.
extern dhcpOptionSet defaultDhcpOptions;
