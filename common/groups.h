// Terminal groups: the table of "default.vxc" and the display names of groups.
//
// A group gathers the terminals of one IPv4 subnet (or all terminals) under a number and a name; in the
// terminal list it stands as the pseudo-terminal FF:FF:FF:FF:FF:nn. The file holds one group per line:
// two lower-case hex digits, a blank, "all" or NETWORK/PREFIX, a blank and the name; "#" starts a comment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MAC;

struct groupRecord {
  std::uint32_t number = 0;   // 1 to 254 usable
  std::uint32_t network = 0;  // first octet in the lowest byte; 0: the group of all terminals
  std::uint32_t prefix = 0;   // 32 for a group of all terminals read from the file
  std::u16string name;

  // The name, or "Группа " and the number as two lower-case hex digits when it has none.
  std::u16string displayName() const;
  void clearName() { name.clear(); }
};

class groups {
 public:
  static std::vector<groupRecord>& table();

  // Reads "default.vxc" of the everyone folder into the table. False only when the file cannot be opened;
  // the table is then left as it was. Lines that do not read are skipped.
  static bool load();
  static bool loadFrom(const char16_t* path);
  // Writes the table to "default.vxc" whole (a temporary file put in place), so the DHCP service never
  // reads half a table, with the comments of the file it replaces where they stood (keptComments). A name
  // that the file cannot carry is refused before anything is written.
  static bool save();
  static bool saveTo(const char16_t* path);
  // The lines of "default.vxc" that do not read, as the file has them: what a save drops.
  static std::vector<std::u16string> linesNotRead();

  // One line of the file (comment and surrounding blanks already removed) into a record; false when it
  // does not read. The record is written only on success.
  static bool parseLine(const char16_t* line, groupRecord& out);
  // The line of a record, CR LF included.
  static std::u16string formatLine(const groupRecord& record);
  // Why a name cannot be saved ("#" would cut it, CR or LF would split the line, NUL would end it), or null.
  static const char* nameFault(const std::u16string& name);

  // The display name of the first group with the number, or "N/A".
  static std::u16string nameOf(std::uint32_t number);
  // What lists show for the pseudo-terminal FF:FF:FF:FF:FF:nn.
  static std::u16string pseudoTerminalName(std::uint8_t number);
};

class groupId {
 public:
  // FF:FF:FF:FF:FF and the number for 1 to 255 (255 gives a MAC that MAC::isValid refuses, so such a
  // group has no terminal folder); any other number is reported and gives false.
  static bool fromNumber(std::uint32_t number, MAC& out);
};
