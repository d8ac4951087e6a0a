/*
 * Decides which MAC addresses are ignored, from a list and a flag that each have a file in the
 * DHCP folder. load() replaces both in memory, add() and remove() change only the list in memory,
 * and save() writes both back. isIgnored() reads the list as the addresses to ignore or as the
 * only ones to accept, depending on the flag.
 */
#include "common/DHCPIgnoreMACs.h"

#include "common/fileio.h"
#include "common/keptComments.h"
#include "common/smallFiles.h"
#include "common/textEncoding.h"
#include "common/textFileReader.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cerrno>
#include <memory>
#include <string>

namespace {

// A line of "ignore_macs" as the service reads it: a MAC with ":" or "." between its pairs.
bool parseListedMAC(const char* line, MAC& mac) {
  if (mac.parse2(line, ':') && mac.isValid()) return true;
  // The failed attempt may have filled part of the address, so it is cleared before the second
  // separator is tried.
  mac.clear();
  return mac.parse2(line, '.') && mac.isValid();
}

// Six pairs and five separators make 17 characters, plus the terminator. Both accepted spellings
// of an address give the same key, which is what lets save() match old lines to held entries.
std::u16string macKey(const MAC& mac) {
  char text[18];
  mac.toText(text);
  return std::u16string(text, text + 17);
}

}  // namespace

MAC* MACList::find(const MAC& mac) const {
  for (MAC* held : *this)
    if (held && *held == mac) return held;
  return nullptr;
}

// Repeats until nothing matches, since load() does not itself look for duplicates and one address
// may be held twice.
bool MACList::remove(const MAC& mac) {
  bool removed = false;
  while (removeValue(mac)) removed = true;
  return removed;
}

// The base class has to be named here; an unqualified call would recurse into this method.
bool MACList::addUnique(MAC* heapMac) { return vxvector<MAC, 1024>::addUnique(heapMac); }

std::u16string DHCPIgnoreMACs::flagPath() { return fileio::folder(fileio::dhcp) + u"ignore_flag"; }
std::u16string DHCPIgnoreMACs::listPath() { return fileio::folder(fileio::dhcp) + u"ignore_macs"; }

void DHCPIgnoreMACs::load() {
  flag = 0;
  unreadLine.clear();
  std::u16string path = flagPath();
  // Only the value 1 sets the flag; any other result leaves it at 0.
  if (readDecimalFile(path.c_str()) == 1) flag = 1;
  macs.deleteAll();

  path = listPath();
  // A missing list is no error: it stays empty and unreadLine too.
  if (!fileExists(path.c_str())) return;
  textFileReader reader;
  if (!reader.open(path.c_str())) {
    vxcLogAt("ERROR", "DHCPIgnoreMACs", 31, "DHCPIgnoreMACs: File %s open failed.", wideToUtf8(path).c_str());
    return;
  }
  while (reader.readLine()) {
    const char* line = reader.line();
    MAC mac;
    if (!parseListedMAC(line, mac)) {
      vxcLogAt("ERROR", "DHCPIgnoreMACs", 42, "DHCPIgnoreMACs: Error in line %s.", line);
      // Entries before the bad line are kept and those after it are not read: if the second of
      // three lines is bad, one address is held.
      unreadLine = line;
      return;
    }
    MAC* copy = vxNew<MAC>(mac);
    if (!copy) {
      vxcLogError("DHCPIgnoreMACs", 48);
      return;
    }
    // The list owns the copy only once push() accepts it.
    if (!macs.push(copy)) delete copy;
  }
}

bool DHCPIgnoreMACs::save() const {
  std::u16string path = listPath();
  // A MAC keeps the comments that stood with it; the reader stops at the first line that is no MAC, so the lines
  // from there on are none of the list's.
  keptComments comments(commentSyntax::lines);
  // Shared because the callback's own captures are read-only and its copies must agree on whether
  // reading has stopped.
  auto stopped = std::make_shared<bool>(false);
  const bool read = comments.readBytes(path.c_str(), [stopped](const std::u16string& text) {
    MAC mac;
    if (*stopped || !parseListedMAC(vxfs::toUtf8(text).c_str(), mac)) {
      *stopped = true;
      // An empty key marks a line that belongs to no entry.
      return std::u16string();
    }
    return macKey(mac);
  });
  std::vector<std::u16string> lines;
  for (const MAC* mac : macs) comments.place(macKey(*mac), macKey(*mac), lines);
  comments.finish(lines);
  std::string text;
  for (const std::u16string& line : lines) {
    // One byte per unit, not UTF-8: U+00E9 is written as the single byte 0xE9.
    for (char16_t unit : line) text += static_cast<char>(unit & 0xFF);
    text += '\n';
  }
  // Each file is replaced whole: a failure leaves the previous list or flag, never half of one. A list whose
  // comments cannot be read is not written over.
  bool ok = true;
  if (!read) {
    vxcLogAt("ERROR", "DHCPIgnoreMACs", 66, "DHCPIgnoreMACs: File %s read failed, errno %d.", wideToUtf8(path).c_str(),
             errno);
    ok = false;
  } else if (!vxfs::writeFileAtomic(path, text.data(), text.size())) {
    vxcLogAt("ERROR", "DHCPIgnoreMACs", 70, "DHCPIgnoreMACs: File %s write failed, errno %d.", wideToUtf8(path).c_str(),
             errno);
    ok = false;
  }
  // The flag is written even when the list failed, and either failure makes the result false.
  std::string number = std::to_string(flag);
  path = flagPath();
  if (!vxfs::writeFileAtomic(path, number.data(), number.size())) {
    vxcLogAt("ERROR", "DHCPIgnoreMACs", 77, "DHCPIgnoreMACs: File %s write failed, errno %d.", wideToUtf8(path).c_str(),
             errno);
    ok = false;
  }
  return ok;
}

bool DHCPIgnoreMACs::add(const MAC& mac) {
  if (!mac.isValid() || macs.find(mac)) return false;
  MAC* copy = vxNew<MAC>(mac);
  if (!copy) {
    vxcLogError("DHCPIgnoreMACs", 90);
    return false;
  }
  if (!macs.addUnique(copy)) {
    delete copy;
    return false;
  }
  return true;
}

bool DHCPIgnoreMACs::remove(const MAC& mac) { return mac.isValid() && macs.remove(mac); }

bool DHCPIgnoreMACs::contains(const MAC& mac) const { return mac.isValid() && macs.find(mac) != nullptr; }

bool DHCPIgnoreMACs::isIgnored(const MAC& mac) const {
  // An invalid address is ignored in both modes, although contains() answers false for it.
  if (!mac.isValid()) return true;
  bool listed = macs.find(mac) != nullptr;
  // With flag 0 the listed addresses are ignored; otherwise the unlisted ones are, so flag 1 with
  // an empty list ignores every address.
  return flag == 0 ? listed : !listed;
}
