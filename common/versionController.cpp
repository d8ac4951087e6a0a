/*
 * Builds a sorted table of the version folders found under one folder and answers index lookups on
 * it. scan passes each folder name to installedVersion::init, which parses and packs it, then
 * looks for boot files to set the kind and inserts the entry by descending number. The getters and
 * counts see only the first `entries` slots, so they have nothing to report before a scan, and a
 * filled table must be reset before it can be scanned again. readBuildFiles stands apart: it takes
 * a version's number from files and leaves the table alone.
 */
#include "common/versionController.h"

#include "common/directoriesEnum.h"
#include "common/fileio.h"
#include "common/textCopy.h"
#include "common/textFileReader.h"
#include "common/vxcLog.h"

#include <cstring>

versionController installedVersions;

namespace {

template <class CharT>
int parseVersionT(const CharT* s, std::uint32_t& major, std::uint32_t& minor, std::uint32_t& patch) {
  auto digit = [](CharT c) { return c >= CharT('0') && c <= CharT('9'); };
  // The tests run left to right and stop at the first mismatch, so a text that ends early fails at
  // its NUL and nothing behind it is read.
  if (!s || !digit(s[0]) || s[1] != CharT('.') || !digit(s[2]) || s[3] != CharT('.') || !digit(s[4])) return -1;
  major = std::uint32_t(s[0] - CharT('0'));
  minor = std::uint32_t(s[2] - CharT('0'));
  // "6.2.79" gives patch 7 * 10 + 9 = 79 and returns 6; "6.2.7" returns 5. What follows the
  // version is left for the caller to judge.
  if (digit(s[5])) {
    patch = std::uint32_t(s[4] - CharT('0')) * 10 + std::uint32_t(s[5] - CharT('0'));
    return 6;
  }
  patch = std::uint32_t(s[4] - CharT('0'));
  return 5;
}

}  // namespace

int parseVersion(const char* text, std::uint32_t& major, std::uint32_t& minor, std::uint32_t& patch) {
  return parseVersionT(text, major, minor, patch);
}

int parseVersionW(const char16_t* text, std::uint32_t& major, std::uint32_t& minor, std::uint32_t& patch) {
  return parseVersionT(text, major, minor, patch);
}

bool parseVersionNumber(const char* text, bool fullBuild, std::uint32_t& number) {
  std::uint32_t a, b, c;
  int used = parseVersion(text, a, b, c);
  // The text must end right after the version here, whereas installedVersion::init also takes a
  // folder name that goes on, such as "6.2.79-old".
  if (used < 0 || text[used] != 0) return false;
  // The parts reach 9.9.99 at most, so the packed number stays below bit 24 and the flag cannot
  // collide with it: 6.2.79 is 0x06024F, and 0x0106024F as a full build.
  number = packVersion(a, b, c) | (fullBuild ? versionFullBuild : 0);
  return true;
}

bool installedVersion::init(const char16_t* folderName) {
  if (name.length != 0 || nameW.length != 0 || number != 0) {
    vxcLogError("versionController", 70);
    return false;
  }
  std::uint32_t a, b, c;
  if (parseVersionW(folderName, a, b, c) < 0) return false;
  nameW = folderName;
  name.assignWide(folderName);
  number = packVersion(a, b, c);
  return true;
}

void versionController::scan() { scan(fileio::folder(fileio::tftpdroot)); }

void versionController::scan(const char16_t* tftpFolder) {
  if (entries > 0) {
    vxcLogError("versionController", 105);
    return;
  }
  directoriesEnum folders(tftpFolder);
  while (folders.next()) {
    if (entries >= capacity) {
      vxcLogError("versionController", 111);
      break;
    }
    installedVersion found;
    if (!found.init(folders.name())) continue;

    char16_t path[260];
    wcopyBounded(path, folders.fullPath());
    std::size_t base = 0;
    while (path[base]) ++base;
    // `base` marks the end of the folder text; each probe cuts the path back to it first, or the
    // entry names would pile up.
    auto has = [&](const char16_t* entry) {
      path[base] = 0;
      appendWide(path, entry);
      return fileExists(path);
    };
    bool pc = has(u"\\varnex.pxe") && has(u"\\packages");
    bool pi = has(u"\\pi2\\");
    if (!pc && !pi) {
      vxcLogError("versionController", 147);
      break;
    }
    found.kind = pc && pi ? versionPcAndPi : pc ? versionPcOnly : versionPiOnly;

    // Passes every entry that is not smaller than the new one, which keeps equal numbers in folder
    // order. With 6.2.79 and 6.2.5 listed, 6.2.9 stops at index 1.
    std::int32_t at = 0;
    while (at < entries && !(found > list[at])) ++at;
    // Shifts from the end downwards so that a slot is moved on before it is overwritten; the
    // capacity check above guarantees that list[entries] exists.
    for (std::int32_t i = entries; i > at; --i) {
      list[i].name = static_cast<stroka<char>&&>(list[i - 1].name);
      list[i].nameW = static_cast<stroka<char16_t>&&>(list[i - 1].nameW);
      list[i].number = list[i - 1].number;
      list[i].kind = list[i - 1].kind;
    }
    list[at].name = static_cast<stroka<char>&&>(found.name);
    list[at].nameW = static_cast<stroka<char16_t>&&>(found.nameW);
    list[at].number = found.number;
    list[at].kind = found.kind;
    ++entries;
  }
  folders.close();
}

bool versionController::readBuildFiles(const char16_t* folder, std::uint32_t& number) {
  char16_t path[260];
  bool full = true;
  {
    wcopyBounded(path, folder);
    appendWide(path, u"build");
    textFileReader build;
    if (build.open(path) && build.readLine()) full = std::strcmp(build.line(), "lite") != 0;
  }
  wcopyBounded(path, folder);
  appendWide(path, u"version");
  textFileReader version;
  if (!version.open(path) || !version.readLine()) return false;
  return parseVersionNumber(version.line(), full, number);
}

const char* versionController::getName(std::int32_t index) const {
  if (index < 0) return vxcLogError("versionController", 231), nullptr;
  if (index >= entries) return vxcLogError("versionController", 232), nullptr;
  return list[index].name.text;
}

const char16_t* versionController::getNameW(std::int32_t index) const {
  if (index < 0) return vxcLogError("versionController", 239), nullptr;
  if (index >= entries) return vxcLogError("versionController", 240), nullptr;
  return list[index].nameW.text;
}

std::uint32_t versionController::getKind(std::int32_t index) const {
  if (index < 0) return vxcLogError("versionController", 247), 0;
  if (index >= entries) return vxcLogError("versionController", 248), 0;
  return list[index].kind;
}

std::uint32_t versionController::getNumber(std::int32_t index) const {
  if (index < 0 || index >= entries) return vxcLogError("versionController", 255), 0;
  return list[index].number;
}

// A folder with both kinds of files is counted here and in countKindB, so the two sums can exceed
// count().
std::int32_t versionController::countKindA() const {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < entries; ++i)
    if (list[i].kind != versionPcOnly) ++n;
  return n;
}

std::int32_t versionController::countKindB() const {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < entries; ++i)
    if (list[i].kind != versionPiOnly) ++n;
  return n;
}

void versionController::reset() {
  for (std::int32_t i = 0; i < entries; ++i) {
    list[i].name.clear();
    list[i].nameW.clear();
    list[i].number = 0;
    list[i].kind = versionPcAndPi;
  }
  entries = 0;
}
