// What the terminal list works with on top of a terminal's identity and DHCP part: the hidden mark, the
// user's comment and the online ticks, the order of the list and its filter.
#pragma once

#include "common/terminalDHCP.h"

#include <cstdint>
#include <string>

class basic_terminal : public terminalDHCP {
 public:
  explicit basic_terminal(const MAC& mac);
  basic_terminal(const MAC& mac, std::uint32_t ip, const char* host, const char* version, const dhcpOptionSet& set);
  basic_terminal(const MAC& mac, std::uint32_t ip, const char* host, const char16_t* comment);

  const char16_t* getComment() const { return comment; }
  bool isHidden() const { return hidden != 0; }
  bool isOnline() const { return onlineTicks != 0; }
  void setHidden(bool value) { hidden = value ? 1 : 0; }
  void setOnlineTicks(std::uint8_t ticks) { onlineTicks = ticks; }
  // Copies at most 63 characters; false when the text was cut.
  bool setComment(const char16_t* text);

  // "comment": FF FE and the comment in UTF-16LE; an empty comment has no file.
  bool loadComment();
  bool saveComment();
  // "hidden": exists while the terminal is hidden.
  bool loadHidden();
  bool saveHidden();

  // 1 "config.vxc" exists, 2 only "config.vxc.broken" exists, 0 neither, 3 "config.vxc" exists but is held
  // (configHold). Never creates the folder. The answer is kept while the folder's own time says no name in it came
  // or went since (the list asks for every row).
  int configState() const;
  // The same, telling also what it read of the folder's own time (a row shows that time as well).
  struct folderTime {
    bool path = false;    // the folder's path could be made
    bool read = false;    // and its time read: ns
    std::int64_t ns = 0;  // nanoseconds since 1970
    int error = 0;        // errno of a failed read
  };
  int configState(folderTime& seen) const;
  // The folder's time alone, read without creating the folder; false when its path cannot be made.
  bool readFolderTime(folderTime& seen) const;

  // Identity, DHCP part, hidden mark and comment; stops at the first failure.
  bool save();
  // Identity and DHCP part only.
  bool saveIdentity();

  // Position in the list by kind: ordinary 0, boot USB 1, boot CD 2, boot SD card 3, group 4.
  int kindRank() const;

  // -1 places a before b, 1 after, 0 equal; the list is sorted ascending.
  static int compare(const basic_terminal& a, const basic_terminal& b, std::uint32_t column);
  static bool passesFilter(const basic_terminal* t, std::uint32_t mode);

  // The folder's path without creating it ("\" + name when one is given); false for an invalid MAC.
  bool folderPathOnly(char16_t (&out)[260], const char* fileName) const;

  // Why "config.vxc" is not loaded although it is there: a template or connection it names is missing or
  // unreadable (the loading's error text). The file stays as it is and loads again once that file is back;
  // empty while nothing holds it.
  std::u16string configHold;

  std::uint8_t hidden = 0;
  char16_t comment[64] = {};
  std::uint8_t onlineTicks = 0;

 private:
  // The last configState answer, the folder's change time then, and whether that answer may be used again.
  mutable int configSeen = 0;
  mutable std::int64_t configFolderTimeNs = 0;
  mutable bool configSeenSettled = false;
};

// Linguistic comparison with case ignored, as the list orders comments and logins (<0, 0, >0).
int compareLinguisticNoCase(const char16_t* a, const char16_t* b);

// Comparators for sorting.
struct terminalOrderByColumn {
  std::uint32_t column;
  bool operator()(const basic_terminal* a, const basic_terminal* b) const {
    return basic_terminal::compare(*a, *b, column) < 0;
  }
};
// Takes the column from the global list settings at each comparison.
struct terminalOrderBySettings {
  bool operator()(const basic_terminal* a, const basic_terminal* b) const;
};
struct terminalOrderByKindAndMAC {
  bool operator()(const basic_terminal* a, const basic_terminal* b) const {
    return basic_terminal::compare(*a, *b, 1) < 0;
  }
};

// A calendar time (UTC).
struct systemTime {
  std::uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
};
systemTime fileTimeToSystemTime(std::uint64_t fileTime);
std::uint64_t fileTimeNow();

// Times the list shows access times against: now, a day ago, and now as a file time.
struct timeWindow {
  systemTime nowTime;
  systemTime dayAgo;
  std::uint64_t nowFileTime = 0;

  void now();
  void setFrom(std::uint64_t fileTime);
  static constexpr std::uint64_t oneDay = 864000000000ull;
};
