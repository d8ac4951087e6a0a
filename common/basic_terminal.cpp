/*
 * Keeps a terminal's comment and hidden mark as small files in its folder, reports which
 * configuration file lies there, and sorts and filters terminals by these and the inherited
 * fields. Loading and looking go through folderPathOnly(), while saving asks filePath() for the
 * folder. configState() remembers its last answer together with the folder's change time, and
 * passesFilter() relies on it for one of its modes. The sort comparators all end in compare(). The
 * last part turns clock readings into calendar times counted from 1601.
 */
#include "common/basic_terminal.h"

#include "common/fileio.h"
#include "common/listViewSettings.h"
#include "common/smallFiles.h"
#include "common/textCopy.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <unicode/ucol.h>

namespace {

const char* const kSource = "basic_terminal";

bool knownAddress(std::uint32_t ip) { return ip != 0 && ip != 0xFFFFFFFFu; }

std::uint32_t addressOrder(std::uint32_t ip) {
  return ((ip & 0xFFu) << 24) | ((ip & 0xFF00u) << 8) | ((ip >> 8) & 0xFF00u) | (ip >> 24);
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Folds A-Z only and compares bytes as unsigned. The closing NUL is the smallest value, so "pc"
// sorts before "PC1"; digits compare one by one, so "pc10" sorts before "PC2".
int asciiCaseCompare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

// Comments and logins are Russian as often as not: the collator orders "ё" next to "е" and ignores case
// the way a reader expects, which a code-unit comparison does not.
UCollator* listCollator() {
  // Opened at the first call and kept for the life of the process. A failure is kept too: it is
  // logged once, and each later call returns null again.
  static UCollator* const collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open("ru", &status);
    if (U_FAILURE(status)) {
      vxcLogAt("ERROR", kSource, 40, "Collator not available: %s.", u_errorName(status));
      return static_cast<UCollator*>(nullptr);
    }
    // Secondary strength lets accents count but not case, which only the third level tells apart.
    ucol_setStrength(c, UCOL_SECONDARY);
    return c;
  }();
  return collator;
}

// Empty texts go behind all others, so rows without a comment or login gather at the end; two
// empty ones are equal and leave the decision to the MAC.
int compareTexts(const char16_t* a, const char16_t* b) {
  const bool hasA = a[0] != 0, hasB = b[0] != 0;
  if (hasA != hasB) return hasA ? -1 : 1;
  if (!hasA) return 0;
  return sign(compareLinguisticNoCase(a, b));
}

bool writeWide(const char16_t* path, const char16_t* text) {
  // Low byte first, whatever the machine's own order: "ё" (U+0451) is written as 51 04 after the
  // mark FF FE. No closing NUL is written.
  std::string bytes("\xFF\xFE", 2);
  for (const char16_t* p = text; *p; ++p) {
    bytes += static_cast<char>(*p & 0xFF);
    bytes += static_cast<char>(*p >> 8);
  }
  return vxfs::writeFileAtomic(path, bytes.data(), bytes.size());
}

bool removeIfPresent(const char16_t* path) {
  if (vxfs::stat(path) == vxfs::Kind::missing) return true;
  return vxfs::removeFile(path);
}

}  // namespace

int compareLinguisticNoCase(const char16_t* a, const char16_t* b) {
  UCollator* c = listCollator();
  if (!c) {
    // Without a collator the order is that of the code units, so case counts here. The loop stops
    // at the first difference or at the common end, where both units are 0.
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b ? 0 : (*a < *b ? -1 : 1);
  }
  switch (ucol_strcoll(c, reinterpret_cast<const UChar*>(a), -1, reinterpret_cast<const UChar*>(b), -1)) {
    case UCOL_LESS: return -1;
    case UCOL_GREATER: return 1;
    default: return 0;
  }
}

basic_terminal::basic_terminal(const MAC& m) : terminalDHCP(m) {}

basic_terminal::basic_terminal(const MAC& m, std::uint32_t address, const char* hostText, const char* versionText,
                               const dhcpOptionSet& set)
    : terminalDHCP(m, address, hostText, versionText, set) {}

basic_terminal::basic_terminal(const MAC& m, std::uint32_t address, const char* hostText, const char16_t* commentText)
    : terminalDHCP(m, address, hostText) {
  setComment(commentText);
}

bool basic_terminal::setComment(const char16_t* text) { return wcopyBounded(comment, text ? text : u""); }

bool basic_terminal::folderPathOnly(char16_t (&out)[260], const char* fileName) const {
  out[0] = 0;
  // Unknown folders would make the path relative: a file beside the working folder (see terminalID::filePath).
  if (!mac.isValid() || fileio::folder(fileio::terminals).empty()) return false;
  char16_t dotted[18];
  std::u16string path = fileio::folder(fileio::terminals) + mac.toDottedText(dotted);
  if (fileName) {
    std::u16string name;
    // Widens byte by byte, which is right for the ASCII names used here but would not decode
    // UTF-8.
    for (const char* p = fileName; *p; ++p) name += static_cast<char16_t>(static_cast<unsigned char>(*p));
    path = pathInFolder(path, name);
  }
  return copyPath(out, path.c_str());
}

bool basic_terminal::loadComment() {
  char16_t path[260];
  if (!folderPathOnly(path, "comment")) {
    vxcLogError(kSource, 120);
    return false;
  }
  // Read as "lastlogin" is: UTF-16LE with or without its mark (programs that write Russian text often leave
  // it out), the first line only; a missing or refused file is an empty comment.
  char16_t text[64];
  // Cleared before the read, so a missing file leaves no comment from an earlier load behind.
  comment[0] = 0;
  if (readFirstLineWide(path, text)) wcopyBounded(comment, text);
  return true;
}

bool basic_terminal::saveComment() {
  std::u16string folder;
  if (!filePath(folder)) {
    vxcLogError(kSource, 140);
    return false;
  }
  const std::u16string path = pathInFolder(folder, u"comment");
  // An empty comment is saved by having no file, and a file already missing counts as success. The
  // comma expression logs a failed removal and still yields false.
  if (!comment[0]) return removeIfPresent(path.c_str()) || (vxcLogError(kSource, 145), false);
  if (!writeWide(path.c_str(), comment)) {
    vxcLogError(kSource, 148);
    return false;
  }
  return true;
}

bool basic_terminal::loadHidden() {
  char16_t path[260];
  if (!folderPathOnly(path, "hidden")) {
    vxcLogError(kSource, 160);
    return false;
  }
  hidden = vxfs::exists(path) ? 1 : 0;
  return true;
}

bool basic_terminal::saveHidden() {
  std::u16string folder;
  if (!filePath(folder)) {
    vxcLogError(kSource, 170);
    return false;
  }
  const std::u16string path = pathInFolder(folder, u"hidden");
  // Presence alone carries the mark, so showing a terminal again means removing the file; the "1"
  // written below is never looked at by loadHidden().
  if (!hidden) return removeIfPresent(path.c_str()) || (vxcLogError(kSource, 175), false);
  if (!vxfs::writeFileAtomic(path, "1", 1)) {
    vxcLogError(kSource, 178);
    return false;
  }
  return true;
}

int basic_terminal::configState() const {
  folderTime seen;
  return configState(seen);
}

bool basic_terminal::readFolderTime(folderTime& seen) const {
  seen = folderTime{};
  char16_t folder[260];
  if (!folderPathOnly(folder, nullptr)) return false;
  seen.path = true;
  seen.read = vxfs::lastWriteTime(folder, seen.ns);
  // Taken at once, before another call can overwrite errno. The result is still true: only a path
  // that cannot be made gives false.
  if (!seen.read) seen.error = errno;
  return true;
}

int basic_terminal::configState(folderTime& seen) const {
  // The filter asks this of every terminal it examines, so it must not create folders as a side effect.
  if (!readFolderTime(seen)) {
    vxcLogError(kSource, 190);
    return 0;
  }
  // A name that comes into the folder or leaves it changes the folder's time. An answer is used again only if
  // the folder had not changed for a second when it was found: a change in the same tick of the file system's
  // clock as an earlier one would leave the time as it was.
  const std::int64_t folderTime = seen.ns;
  const bool timed = seen.read;
  // The hold is applied to the remembered answer at each call, since configHold can change without
  // touching the folder. For the same reason configSeen holds only 0, 1 or 2, never 3.
  if (timed && configSeenSettled && folderTime == configFolderTimeNs)
    return configSeen == 1 && !configHold.empty() ? 3 : configSeen;
  // Dropped before looking, so that an early return or an unreadable folder time leaves no old
  // answer to be used again.
  configSeenSettled = false;
  char16_t path[260];
  if (!folderPathOnly(path, "config.vxc")) return 0;
  // Presence is what counts, as for any name the folder holds (a folder of that name as well).
  int state = 0;
  if (vxfs::stat(path) != vxfs::Kind::missing) {
    state = 1;
  } else {
    char16_t broken[260];
    if (!folderPathOnly(broken, "config.vxc.broken")) return 0;
    state = vxfs::stat(broken) != vxfs::Kind::missing ? 2 : 0;
  }
  if (timed) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    configSeen = state;
    configFolderTimeNs = folderTime;
    // With a folder changed at 10.0 s, an answer found at 10.4 s is not reused, one found at 11.5
    // s is. The folder's time was read before the names were looked up, so a change in between
    // shows as a different time at the next call.
    configSeenSettled = now - folderTime > 1000000000LL;
  }
  return state == 1 && !configHold.empty() ? 3 : state;
}

// update() must succeed first; otherwise nothing of the DHCP part is saved.
bool basic_terminal::saveIdentity() { return update() && terminalDHCP::save(); }

bool basic_terminal::save() {
  if (!saveIdentity()) {
    vxcLogError(kSource, 210);
    return false;
  }
  if (!saveHidden()) {
    vxcLogError(kSource, 214);
    return false;
  }
  if (!saveComment()) {
    vxcLogError(kSource, 218);
    return false;
  }
  return true;
}

int basic_terminal::kindRank() const {
  switch (terminalKind(mac)) {
    case 1: return 1;  // boot USB disk
    case 2: return 2;  // boot CD
    case 4: return 3;  // boot SD card
    case 3: return 4;  // group
    default: return 0;
  }
}

int basic_terminal::compare(const basic_terminal& a, const basic_terminal& b, std::uint32_t column) {
  // Kind outranks every column, so ordinary terminals come first whatever the list is sorted by.
  // Column 1, like any column without a case, leaves r at 0 and so sorts by MAC within a kind.
  const int ra = a.kindRank(), rb = b.kindRank();
  if (ra != rb) return ra < rb ? -1 : 1;
  int r = 0;
  switch (column) {
    case 2: {
      const bool ka = knownAddress(a.ip), kb = knownAddress(b.ip);
      if (ka != kb) return ka ? -1 : 1;
      if (ka) {
        const std::uint32_t oa = addressOrder(a.ip), ob = addressOrder(b.ip);
        if (oa != ob) r = oa < ob ? -1 : 1;
      }
      break;
    }
    case 3: {
      const bool ha = a.host[0] != 0, hb = b.host[0] != 0;
      if (ha != hb) return ha ? -1 : 1;
      if (ha) r = asciiCaseCompare(a.host, b.host);
      break;
    }
    case 4: r = compareTexts(a.comment, b.comment); break;
    case 6: r = compareTexts(a.lastLogin, b.lastLogin); break;
    case 5: {
      const bool oa = a.isOnline(), ob = b.isOnline();
      if (oa != ob) return oa ? -1 : 1;
      // Among offline terminals the latest access comes first. Two online ones compare equal here
      // and fall through to the MAC.
      if (!oa && a.accessTime != b.accessTime) r = a.accessTime > b.accessTime ? -1 : 1;
      break;
    }
    default: break;
  }
  if (r != 0) return r;
  // The MAC breaks ties, so terminals with different MACs never compare equal and repeated sorts
  // give the same order. memcmp promises only the sign of its result, hence sign().
  const int m = std::memcmp(a.mac.b, b.mac.b, 6);
  return sign(m);
}

bool basic_terminal::passesFilter(const basic_terminal* t, std::uint32_t mode) {
  if (!t) {
    vxcLogError(kSource, 260);
    return false;
  }
  // Special terminals pass before the mode is looked at, hidden or not.
  if (t->mac.isSpecial()) return true;
  switch (mode) {
    case 1: return !t->hidden;
    case 2: return !t->hidden && t->isvarnex;
    case 3: {
      // A held file is the terminal's configuration all the same.
      const int state = t->hidden ? 0 : t->configState();
      return state == 1 || state == 3;
    }
    case 5: return true;
    default: vxcLogError(kSource, 270); return false;
  }
}

bool terminalOrderBySettings::operator()(const basic_terminal* a, const basic_terminal* b) const {
  // The column must not change while a sort runs, or the comparisons would contradict each other.
  return basic_terminal::compare(*a, *b, uiListSettings.sortColumn) < 0;
}

// ---------------------------------------------------------------- times

std::uint64_t fileTimeNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // File times count 100 ns units from 1601; 11644473600 seconds are the 134774 days up to 1970.
  return (static_cast<std::uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull +
         static_cast<std::uint64_t>(ts.tv_nsec) / 100;
}

systemTime fileTimeToSystemTime(std::uint64_t fileTime) {
  systemTime st;
  const std::uint64_t units = fileTime % 10000000ull;
  std::uint64_t seconds = fileTime / 10000000ull;
  // Days since 1601-01-01 (a Monday), then the civil date of that day.
  const std::int64_t days = static_cast<std::int64_t>(seconds / 86400);
  const std::uint64_t daySeconds = seconds % 86400;
  st.hour = static_cast<std::uint16_t>(daySeconds / 3600);
  st.minute = static_cast<std::uint16_t>(daySeconds / 60 % 60);
  st.second = static_cast<std::uint16_t>(daySeconds % 60);
  st.milliseconds = static_cast<std::uint16_t>(units / 10000);
  st.dayOfWeek = static_cast<std::uint16_t>((days + 1) % 7);
  // Days from 1601-01-01 to 1970-01-01 are 134774.
  const std::int64_t z = days - 134774 + 719468;
  // Years are counted from March here, which puts the leap day last, in eras of 400 years or
  // 146097 days. For file time 0, z is 584694, giving era 4, doe 306, yoe 0, doy 306 and mp 10:
  // day 1, month 1, and year 1600 + 1 = 1601.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  st.year = static_cast<std::uint16_t>(y);
  st.month = static_cast<std::uint16_t>(m);
  st.day = static_cast<std::uint16_t>(d);
  return st;
}

void timeWindow::setFrom(std::uint64_t fileTime) {
  nowFileTime = fileTime;
  nowTime = fileTimeToSystemTime(fileTime);
  // Clamped at 0, because the unsigned subtraction would otherwise wrap to a date far in the
  // future.
  dayAgo = fileTimeToSystemTime(fileTime >= oneDay ? fileTime - oneDay : 0);
}

void timeWindow::now() { setFrom(fileTimeNow()); }
