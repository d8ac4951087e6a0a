// The installed versions of the terminal system: one folder per version under the TFTP root folder, named by
// its version text ("6.2.79"), holding its PC boot files, its Raspberry Pi files, or both.
#pragma once

#include "common/stroka.h"

#include <cstdint>

// major << 16 | minor << 8 | patch.
constexpr std::uint32_t packVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t patch) {
  return (major << 16) | (minor << 8) | patch;
}
// In build files only: the version is a full build (not "lite").
inline constexpr std::uint32_t versionFullBuild = 1u << 24;

// A version text at the start of `text`: digit "." digit "." one or two digits. Returns the characters used
// (5 or 6) and fills the parts, or -1 (parts untouched).
int parseVersion(const char* text, std::uint32_t& major, std::uint32_t& minor, std::uint32_t& patch);
int parseVersionW(const char16_t* text, std::uint32_t& major, std::uint32_t& minor, std::uint32_t& patch);
// `text` is exactly a version text: its packed number, with versionFullBuild when `fullBuild`.
bool parseVersionNumber(const char* text, bool fullBuild, std::uint32_t& number);

// What a version folder can boot.
enum versionKind : std::uint32_t {
  versionPcAndPi = 0,  // "varnex.pxe" and "packages", and "pi2"
  versionPcOnly = 1,
  versionPiOnly = 2,
};

struct installedVersion {
  stroka<char> name;       // the folder name, low bytes
  stroka<char16_t> nameW;  // the folder name
  std::uint32_t number = 0;
  std::uint32_t kind = versionPcAndPi;

  // Fills an empty entry from a folder name that begins with a version text; false otherwise (a name
  // that is no version is not reported; a filled entry is).
  bool init(const char16_t* folderName);
  bool operator>(const installedVersion& other) const { return number > other.number; }
};

class versionController {
 public:
  static constexpr std::int32_t capacity = 128;

  // Builds the list from the TFTP root folder, once; newest first, equal numbers in folder order.
  void scan();
  void scan(const char16_t* tftpFolder);

  std::int32_t count() const { return entries; }
  const char* getName(std::int32_t index) const;       // null and a report for a bad index
  const char16_t* getNameW(std::int32_t index) const;  // null and a report for a bad index
  std::uint32_t getKind(std::int32_t index) const;     // 0 and a report for a bad index
  std::uint32_t getNumber(std::int32_t index) const;   // 0 and a report for a bad index
  std::int32_t countKindA() const;                     // versions with Raspberry Pi files
  std::int32_t countKindB() const;                     // versions with PC boot files

  // A version folder's own description: the first line of "version" (a version text) packed into
  // `number`, with versionFullBuild unless the first line of "build" is exactly "lite". `folder` ends with
  // a separator. False, and `number` unchanged, when "version" holds no version text.
  static bool readBuildFiles(const char16_t* folder, std::uint32_t& number);

  // Empties the list (tests and a fresh start-up only).
  void reset();

 private:
  installedVersion list[capacity];
  std::int32_t entries = 0;
};

// The global list, filled at start-up.
extern versionController installedVersions;
