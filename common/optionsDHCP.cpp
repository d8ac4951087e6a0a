#include "common/optionsDHCP.h"

#include "common/fileio.h"
#include "common/ipv4Text.h"
#include "common/textCompare.h"
#include "common/textEncoding.h"
#include "common/textFileReader.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

const dhcpOptionInfo dhcpPredefinedOptions[7] = {
    {3, u"003 Маршрутизатор", dhcpTypeIp, true},
    {6, u"006 DNS серверы", dhcpTypeIpList, true},
    {12, u"012 Hostname", dhcpTypeStr, true},
    {18, u"018 Пароль на Varnex Setup и HTTPS", dhcpTypeStr, false},
    {26, u"026 MTU", dhcpTypeU16, true},
    {66, u"066 Имя узла сервера загрузки", dhcpTypeStr, true},
    {67, u"067 Имя файла загрузки", dhcpTypeStr, true},
};

dhcpOptionSet defaultDhcpOptions;

namespace {

// Extensions in the order the loader tries them.
struct extensionRow {
  const char16_t* extension;
  std::uint32_t type;
};
constexpr extensionRow extensionOrder[] = {
    {u".ip", dhcpTypeIp}, {u".iplist", dhcpTypeIpList}, {u".str", dhcpTypeStr}, {u".u16", dhcpTypeU16},
    {u".u8", dhcpTypeU8}, {u".u32", dhcpTypeU32},       {u".bin", dhcpTypeBin},
};

const char* const extensionByType[8] = {"", ".ip", ".iplist", ".str", ".u8", ".u16", ".u32", ".bin"};

// The errno of the last option file of this thread that could not be opened or read; 0 when the last
// failure was the file's content.
thread_local int lastFileError = 0;

// Reads at most `limit` bytes; got == limit means the file is at least that long.
bool readRaw(const std::u16string& path, std::uint8_t* buffer, std::size_t limit, std::size_t& got) {
  got = 0;
  int fd = vxfs::open(path, vxfs::OpenMode::read);
  if (fd < 0) {
    lastFileError = errno;
    return false;
  }
  bool ok = true;
  while (got < limit) {
    long n = vxfs::read(fd, buffer + got, limit - got);
    if (n < 0) {
      lastFileError = errno;
      ok = false;
      break;
    }
    if (n == 0) break;
    got += std::size_t(n);
  }
  vxfs::close(fd, false);
  return ok;
}

bool isAutoText(const std::uint8_t* bytes, std::size_t size) {
  return size == 6 && strEqualNoCase(std::string(reinterpret_cast<const char*>(bytes), size).c_str(), "[auto]");
}

// Step 5 of the set loading: a record is kept only with a value (or automatic), and the password
// option only with a value of at least 32 bytes.
bool passesKeep(const dhcpOption& option) {
  if (!option.hasValue()) return false;
  if (option.code == 18 && option.length < 32) return false;
  return true;
}

bool typeContradictsPredefined(const dhcpOption& option) {
  const dhcpOptionInfo* row = dhcpOption::predefinedRow(option.code);
  return row && row->type != option.type;
}

}  // namespace

// ---- records ----

void dhcpOption::init(std::uint32_t codeValue, const std::uint8_t* bytes, std::uint32_t lengthValue, bool isAuto,
                      std::uint32_t typeValue) {
  code = codeValue;
  std::memset(value, 0, sizeof value);
  length = 0;
  if (lengthValue < valueSize) {
    if (bytes && lengthValue) std::memcpy(value, bytes, lengthValue);
    length = lengthValue;
  }
  automatic = isAuto ? 1 : 0;
  type = typeValue;
  if (type == 0) {
    const dhcpOptionInfo* row = predefinedRow(code);
    if (row) type = row->type;
  }
}

void dhcpOption::clear() {
  code = 0;
  clearValue();
}

void dhcpOption::clearValue() {
  emptyValue();
  type = 0;
  automatic = 0;
}

void dhcpOption::emptyValue() {
  std::memset(value, 0, sizeof value);
  length = 0;
}

bool dhcpOption::appendBytes(std::uint8_t* target, std::uint32_t& targetLength, const std::uint8_t* bytes,
                             std::uint32_t count) {
  // Compared apart, so that no sum can wrap around and pass.
  if (targetLength >= valueSize || count >= valueSize - targetLength) return false;
  if (count) std::memcpy(target + targetLength, bytes, count);
  targetLength += count;
  return true;
}

bool dhcpOption::append(const std::uint8_t* bytes, std::uint32_t count) {
  return appendBytes(value, length, bytes, count);
}

bool dhcpOption::differs(const std::uint8_t* bytes, std::uint32_t lengthValue, std::uint32_t typeValue,
                         bool isAuto) const {
  if (length != lengthValue || type != typeValue || (automatic != 0) != isAuto) return true;
  return length && (!bytes || std::memcmp(value, bytes, std::min(length, valueSize)) != 0);
}

const dhcpOptionInfo* dhcpOption::predefinedRow(std::uint32_t codeValue) {
  for (const auto& row : dhcpPredefinedOptions)
    if (row.code == codeValue) return &row;
  return nullptr;
}

bool dhcpOption::autoAllowed(std::uint32_t codeValue) {
  const dhcpOptionInfo* row = predefinedRow(codeValue);
  return row && row->autoAllowed;
}

std::u16string dhcpOption::codeText(std::uint32_t codeValue) {
  const dhcpOptionInfo* row = predefinedRow(codeValue);
  if (row) return row->displayName;
  char text[16];
  std::snprintf(text, sizeof text, "%03u", codeValue);
  return charsToWstring(text);
}

std::uint32_t dhcpOption::typeByCode(std::uint32_t codeValue) {
  switch (codeValue) {
    case 1:
    case 3:
    case 50: return dhcpTypeIp;
    case 6: return dhcpTypeIpList;
    case 12:
    case 18:
    case 60:
    case 66:
    case 67: return dhcpTypeStr;
    case 53: return dhcpTypeU8;
    case 26:
    case 57: return dhcpTypeU16;
    case 51:
    case 58:
    case 59: return dhcpTypeU32;
    case 55: return dhcpTypeBin;
    default: return dhcpTypeUnknown;
  }
}

const char* dhcpOption::typeExtension(std::uint32_t typeValue) {
  return typeValue < 8 ? extensionByType[typeValue] : "";
}

std::u16string dhcpOption::originText(int origin) {
  switch (origin) {
    case dhcpOriginDefault: return u"Значение параметра по умолчанию";
    case dhcpOriginTerminal: return u"Параметр терминала";
    case dhcpOriginPredefined: return u"Предопределенный параметр";
    default: return u"";
  }
}

std::string dhcpOption::format(const dhcpOption& option, const char* separator) {
  std::uint32_t type = option.type ? option.type : typeByCode(option.code);
  std::uint32_t length = std::min(option.length, valueSize);
  const std::uint8_t* v = option.value;
  char text[32];
  std::string out;
  switch (type) {
    case dhcpTypeUnknown: {
      for (std::uint32_t i = 0; i < length; ++i) {
        std::snprintf(text, sizeof text, i ? " %02x" : "%02x", v[i]);
        out += text;
      }
      std::int32_t first;
      std::memcpy(&first, v, 4);
      std::snprintf(text, sizeof text, ", %d (0x%08x), ", first, std::uint32_t(first));
      out += text;
      return out;
    }
    case dhcpTypeIp:
    case dhcpTypeIpList:
      for (std::uint32_t i = 0; i + 4 <= length; i += 4) {
        std::uint32_t address;
        std::memcpy(&address, v + i, 4);
        char dotted[16];
        if (i) out += separator;
        out += ipToText(dotted, address);
      }
      return out;
    case dhcpTypeStr:
      return std::string(reinterpret_cast<const char*>(v), strnlen(reinterpret_cast<const char*>(v), length));
    case dhcpTypeU8: return std::to_string(v[0]);
    case dhcpTypeU16: return std::to_string((std::uint32_t(v[0]) << 8) | v[1]);
    case dhcpTypeU32:
      return std::to_string((std::uint32_t(v[0]) << 24) | (std::uint32_t(v[1]) << 16) | (std::uint32_t(v[2]) << 8) |
                            v[3]);
    case dhcpTypeBin:
      for (std::uint32_t i = 0; i < length; ++i) {
        std::snprintf(text, sizeof text, "%02x", v[i]);
        if (i) out += separator;
        out += text;
      }
      return out;
    default: return "<error>";
  }
}

// ---- reading one file ----

namespace {

// The address files share their start: a first line, which may say "[auto]". Returns false when
// the file cannot be used; `automatic` tells the "[auto]" case.
bool firstAddressLine(textFileReader& reader, const std::u16string& path, bool& automatic) {
  automatic = false;
  if (!reader.open(path.c_str())) {
    lastFileError = errno;
    return false;
  }
  if (!reader.readLine()) return false;
  automatic = strEqualNoCase(reader.line(), "[auto]");
  return true;
}

}  // namespace

bool dhcpOption::readIp(const std::u16string& path, std::uint32_t codeValue) {
  return readIpList(path, codeValue, dhcpTypeIp);
}

bool dhcpOption::readIpList(const std::u16string& path, std::uint32_t codeValue) {
  return readIpList(path, codeValue, dhcpTypeIpList);
}

bool dhcpOption::readIpList(const std::u16string& path, std::uint32_t codeValue, std::uint32_t typeValue) {
  clear();
  code = codeValue;
  type = typeValue;
  textFileReader reader;
  bool isAuto = false;
  if (!firstAddressLine(reader, path, isAuto)) return false;
  if (isAuto) {
    automatic = 1;
    return true;
  }
  do {
    std::uint32_t address = 0;
    if (!parseIPv4(reader.line(), &address, nullptr)) return false;
    // A 16th address would make the value 64 bytes long.
    if (!append(reinterpret_cast<const std::uint8_t*>(&address), 4)) return false;
  } while (typeValue == dhcpTypeIpList && reader.readLine());
  return true;
}

bool dhcpOption::readStr(const std::u16string& path, std::uint32_t codeValue) {
  return readFile(path, codeValue, dhcpTypeStr);
}
bool dhcpOption::readBin(const std::u16string& path, std::uint32_t codeValue) {
  return readFile(path, codeValue, dhcpTypeBin);
}
bool dhcpOption::readU8(const std::u16string& path, std::uint32_t codeValue) {
  return readNumber(path, codeValue, dhcpTypeU8);
}
bool dhcpOption::readU16(const std::u16string& path, std::uint32_t codeValue) {
  return readNumber(path, codeValue, dhcpTypeU16);
}
bool dhcpOption::readU32(const std::u16string& path, std::uint32_t codeValue) {
  return readNumber(path, codeValue, dhcpTypeU32);
}

bool dhcpOption::readNumber(const std::u16string& path, std::uint32_t codeValue, std::uint32_t typeValue) {
  clear();
  code = codeValue;
  type = typeValue;
  std::uint8_t bytes[valueSize + 1] = {};
  std::size_t got = 0;
  if (!readRaw(path, bytes, valueSize, got)) {
    vxcLogError("optionsDHCP", 550);
    return false;
  }
  if (got >= valueSize) return false;
  if (isAutoText(bytes, got)) {
    automatic = 1;
    return true;
  }
  if (std::memchr(bytes, 0, got)) return false;  // the number must be the whole text
  const char* text = reinterpret_cast<const char*>(bytes);
  std::int64_t number = 0;
  std::int32_t signedNumber = 0;
  std::uint32_t unsignedNumber = 0;
  // Past the signed range only a long option reads on, and there a "+" stands right before its digits.
  const char* sign = text + std::strspn(text, " \t");
  if (parseIntegerWhole(text, &signedNumber) == 2) {
    number = signedNumber;
  } else if (typeValue == dhcpTypeU32 && (*sign != '+' || (sign[1] >= '0' && sign[1] <= '9')) &&
             parseUnsigned(text, &unsignedNumber, nullptr) == parseWhole) {
    number = unsignedNumber;
  } else {
    return false;
  }
  if (number == 0) return true;  // no value: no option
  // A long option is four unsigned bytes on the wire and is written back as unsigned decimal, so the whole
  // range reads back; a file of the editor's 3000000000 must not vanish at the next load.
  std::int64_t limit = typeValue == dhcpTypeU8 ? 255 : typeValue == dhcpTypeU16 ? 65535 : 4294967295;
  if (number < 1 || number > limit) return false;
  std::uint32_t n = std::uint32_t(number);
  if (typeValue == dhcpTypeU8) {
    value[0] = std::uint8_t(n);
    length = 1;
  } else if (typeValue == dhcpTypeU16) {
    value[0] = std::uint8_t(n >> 8);
    value[1] = std::uint8_t(n);
    length = 2;
  } else {
    value[0] = std::uint8_t(n >> 24);
    value[1] = std::uint8_t(n >> 16);
    value[2] = std::uint8_t(n >> 8);
    value[3] = std::uint8_t(n);
    length = 4;
  }
  return true;
}

bool dhcpOption::readFile(const std::u16string& path, std::uint32_t codeValue, std::uint32_t typeValue) {
  switch (typeValue) {
    case dhcpTypeIp: return readIp(path, codeValue);
    case dhcpTypeIpList: return readIpList(path, codeValue);
    case dhcpTypeU8:
    case dhcpTypeU16:
    case dhcpTypeU32: return readNumber(path, codeValue, typeValue);
    case dhcpTypeStr:
    case dhcpTypeBin: break;
    default: return false;
  }
  clear();
  code = codeValue;
  type = typeValue;
  std::uint8_t bytes[valueSize] = {};
  std::size_t got = 0;
  if (!readRaw(path, bytes, valueSize, got)) {
    vxcLogError("optionsDHCP", 497);
    return false;
  }
  if (got >= valueSize) return false;
  if (isAutoText(bytes, got)) {
    automatic = 1;
    return true;
  }
  std::memcpy(value, bytes, got);
  length = std::uint32_t(got);
  if (typeValue == dhcpTypeStr) length += 1;  // the zero byte behind the text counts
  return true;
}

// ---- sets ----

dhcpOption* dhcpOptionSet::find(std::uint32_t code) {
  for (auto& option : items)
    if (option.code == code) return &option;
  return nullptr;
}

const dhcpOption* dhcpOptionSet::find(std::uint32_t code) const { return const_cast<dhcpOptionSet*>(this)->find(code); }

void dhcpOptionSet::erase(std::uint32_t code) {
  for (auto it = items.begin(); it != items.end(); ++it)
    if (it->code == code) {
      items.erase(it);
      return;
    }
}

bool dhcpOptionSet::set(std::uint32_t code, const std::uint8_t* bytes, std::uint32_t length, std::uint32_t type,
                        bool automatic, bool& changed) {
  dhcpOption* held = find(code);
  if (held) {
    changed = held->differs(bytes, length, type, automatic);
    if (held->type != type) return false;
    held->emptyValue();
    if (!automatic && length < dhcpOption::valueSize) {
      if (bytes && length) std::memcpy(held->value, bytes, length);
      held->length = length;
    }
    held->automatic = automatic ? 1 : 0;
    return true;
  }
  changed = true;
  dhcpOption added;
  added.code = code;
  added.type = type;
  added.automatic = automatic ? 1 : 0;
  if (length < dhcpOption::valueSize) {
    if (bytes && length) std::memcpy(added.value, bytes, length);
    added.length = length;
  }
  items.push_back(added);
  return true;
}

bool dhcpOptionSet::get(std::uint32_t code, dhcpOption& out, int& origin) const {
  origin = dhcpOriginNone;
  if (code == dhcpNewOptionCode) {
    out.type = dhcpTypeIp;
    return false;
  }
  const dhcpOption* held = find(code);
  if (held && held->hasValue()) {
    out.code = code;
    out.type = held->type;
    out.automatic = held->automatic;
    out.emptyValue();
    if (held->length < dhcpOption::valueSize) {
      std::memcpy(out.value, held->value, held->length);
      out.length = held->length;
    }
    origin = dhcpOriginTerminal;
    return true;
  }
  if (dhcpOptions::readDefault(fileio::folder(fileio::dhcp), code, out)) {
    origin = dhcpOriginDefault;
    return true;
  }
  const dhcpOptionInfo* row = dhcpOption::predefinedRow(code);
  if (row) {
    out.code = code;
    out.type = row->type;
    out.emptyValue();
    out.automatic = 0;
    origin = dhcpOriginPredefined;
    return true;
  }
  return false;
}

// ---- folders ----

std::uint32_t dhcpOptions::parseFileName(const std::u16string& name, std::uint32_t& code) {
  if (name.size() < 6 || name.size() > 10) return 0;
  for (int i = 0; i < 3; ++i)
    if (name[i] < u'0' || name[i] > u'9') return 0;
  code = std::uint32_t((name[0] - u'0') * 100 + (name[1] - u'0') * 10 + (name[2] - u'0'));
  std::u16string rest = name.substr(3);
  for (const auto& row : extensionOrder)
    if (wstrEqualNoCase(rest.c_str(), row.extension)) return row.type;
  return 0;
}

namespace {

// The option files told as not taken, with the size and time they had then: a file is told once, and again
// only after it changed, however often the folders are read (every hello reads a terminal's).
std::mutex toldFilesMutex;
std::map<std::u16string, std::pair<std::uint64_t, std::int64_t>> toldFiles;

// Reads one option file of a folder's listing; a file that cannot be taken is told once, with the reason.
bool readListedFile(dhcpOption& option, const std::u16string& folder, const vxfs::DirEntry& entry, std::uint32_t code,
                    std::uint32_t type) {
  const std::u16string path = folder + entry.name;
  lastFileError = 0;
  const bool read = option.readFile(path, code, type);
  const int error = lastFileError;
  std::lock_guard<std::mutex> lock(toldFilesMutex);
  if (read) {
    if (!toldFiles.empty()) toldFiles.erase(path);
    return true;
  }
  const std::pair<std::uint64_t, std::int64_t> seen{entry.size, entry.mtimeNs};
  auto told = toldFiles.find(path);
  if (told != toldFiles.end() && told->second == seen) return false;
  toldFiles[path] = seen;
  std::string reason;
  if (error != 0) reason = std::strerror(error);
  else if (entry.size >= dhcpOption::valueSize) reason = "too large: " + std::to_string(entry.size) + " bytes";
  else reason = "not a value of its type";
  vxcLog("DHCP option file not taken: %s (%s).", vxfs::nativePath(path).c_str(), reason.c_str());
  return false;
}

}  // namespace

bool dhcpOptions::load(dhcpOptionSet& set, const std::u16string& folder) {
  set.clear();
  std::vector<vxfs::DirEntry> entries;
  if (!vxfs::list(folder, u"*", entries)) return true;
  for (const auto& entry : entries) {
    std::uint32_t code = 0;
    std::uint32_t type = parseFileName(entry.name, code);
    if (type == 0) continue;
    if (type != dhcpTypeIp && set.find(code)) continue;
    dhcpOption option;
    if (!readListedFile(option, folder, entry, code, type)) continue;
    if (type == dhcpTypeIp) {
      // An ".ip" file wins over any other file of its code.
      for (std::size_t i = set.items.size(); i-- > 0;)
        if (set.items[i].code == code) set.items.erase(set.items.begin() + long(i));
    }
    if (!passesKeep(option)) continue;
    if (typeContradictsPredefined(option)) {
      vxcLogAt("ERROR", "optionsDHCP", 362, "File with incorrect type of predefined option found: %s",
               wideToUtf8(entry.name).c_str());
      vxcLogError("optionsDHCP", 363);
      continue;
    }
    set.items.push_back(option);
  }
  return true;
}

namespace {
thread_local dhcpOptions::defaultsListing* currentListing = nullptr;

// The folder's names that match the mask, in the order vxfs::list gives them.
bool listMatching(const std::u16string& folder, const std::u16string& mask, std::vector<vxfs::DirEntry>& out) {
  dhcpOptions::defaultsListing* held = currentListing;
  if (!held) return vxfs::list(folder, mask, out);
  if (!held->listed || held->folder != folder) {
    held->folder = folder;
    held->listed = vxfs::list(folder, u"*", held->entries);
    if (!held->listed) held->entries.clear();
  }
  out.clear();
  if (!held->listed) return false;
  for (const auto& entry : held->entries)
    if (vxfs::maskMatches(mask, entry.name)) out.push_back(entry);
  return true;
}
}  // namespace

dhcpOptions::defaultsListing::defaultsListing() : outer_(currentListing) { currentListing = this; }
dhcpOptions::defaultsListing::~defaultsListing() { currentListing = outer_; }

bool dhcpOptions::readDefault(const std::u16string& folder, std::uint32_t code, dhcpOption& out) {
  // Every name of the pattern "<code as three digits>.*" of 6 to 10 characters that ends with an extension:
  // "067.str", but also "067.a.str"; and "1000.ip" for code 1000.
  char mask[16];
  std::snprintf(mask, sizeof mask, "%03u.*", code);
  std::vector<vxfs::DirEntry> entries;
  bool found = false;
  dhcpOption result;
  if (listMatching(folder, charsToWstring(mask), entries)) {
    for (const auto& entry : entries) {
      if (entry.isDir || entry.name.size() < 6 || entry.name.size() > 10) continue;
      std::uint32_t type = 0;
      for (const auto& row : extensionOrder) {
        const std::u16string_view extension(row.extension);
        if (entry.name.size() > extension.size() &&
            wstrEqualNoCase(entry.name.c_str() + entry.name.size() - extension.size(), row.extension)) {
          type = row.type;
          break;
        }
      }
      if (type == 0) continue;
      if (type != dhcpTypeIp && found) continue;
      dhcpOption option;
      if (!readListedFile(option, folder, entry, code, type)) continue;
      if (!passesKeep(option)) continue;
      if (typeContradictsPredefined(option)) {
        vxcLogAt("ERROR", "optionsDHCP", 259, "File with incorrect type of predefined option found: %s",
                 wideToUtf8(entry.name).c_str());
        vxcLogError("optionsDHCP", 260);
        continue;
      }
      result = option;
      found = true;
    }
  }
  if (!found) {
    out.emptyValue();
    out.automatic = 0;
    return false;
  }
  out = result;
  return true;
}

bool dhcpOptions::save(const dhcpOptionSet& set, const std::u16string& folder) {
  if (vxfs::stat(folder) != vxfs::Kind::folder && !vxfs::makeFolders(folder)) vxcLogError("optionsDHCP", 110);

  // Every new file is written first, each replaced whole; only then are the other option files removed, so a
  // failure part-way loses nothing.
  bool ok = true;
  std::vector<std::u16string> written;
  for (const auto& option : set.items) {
    // A record of type 0 goes under its code alone; a type beyond the table is no record at all.
    if (option.type > dhcpTypeBin) {
      vxcLogError("optionsDHCP", 130);
      continue;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%03u%s", option.code, dhcpOption::typeExtension(option.type));
    std::u16string fileName = charsToWstring(name);
    std::string content;
    if (option.automatic) {
      content = "[auto]";
    } else if (option.length > 0) {
      if (option.type == dhcpTypeBin)
        content.assign(reinterpret_cast<const char*>(option.value), std::min(option.length, dhcpOption::valueSize));
      else content = dhcpOption::format(option, option.type == dhcpTypeIpList ? "\r\n" : " ");
    } else {
      continue;  // no value: the option leaves the folder
    }
    if (!vxfs::writeFileAtomic(folder + fileName, content.data(), content.size())) {
      vxcLogAt("ERROR", "optionsDHCP", 150, "Failed to write DHCP option file %s, errno %d.", name, errno);
      ok = false;
      continue;
    }
    written.push_back(fileName);
  }
  if (!ok) return false;

  // The folder mirrors the set: every other option file that can be read goes, also those the loader passed
  // over (a losing sibling of its code, a value it refused), which the DHCP service might still serve. A file
  // that cannot be read is the user's to mend or remove, never lost to a save of other options; other files
  // stay too.
  std::vector<vxfs::DirEntry> entries;
  if (!vxfs::list(folder, u"*", entries)) return true;
  for (const auto& entry : entries) {
    std::uint32_t code = 0;
    if (entry.isDir) continue;
    const std::uint32_t type = parseFileName(entry.name, code);
    if (type == 0) continue;
    if (std::find(written.begin(), written.end(), entry.name) != written.end()) continue;
    if (dhcpOption probe; !probe.readFile(folder + entry.name, code, type)) continue;
    if (!vxfs::removeFile(folder + entry.name)) {
      vxcLogAt("ERROR", "optionsDHCP", 162, "Failed to delete DHCP option file %s, errno %d.",
               wideToUtf8(entry.name).c_str(), errno);
      ok = false;
    }
  }
  return ok;
}
