/*
 * Fills a table of program folders from the registry and builds paths from it; beside that it
 * wraps registry numbers, mailslot creation, file lookup without case and private temporary
 * folders. init() has to succeed before folder() and dataOrTftpPath() give useful text, since both
 * read the same static table without a lock. pathInFolder() asks the file layer unless a
 * folderListingScope on the same thread has left a listing of that folder. makeTempDir() uses
 * isUnsafePath() and its own separator checks to keep a name inside its base folder.
 */
#include "common/fileio.h"

#include "common/deleteTree.h"
#include "common/vxcLog.h"
#include "common/vxcLogSetup.h"
#include "platform/win/files.h"
#include "platform/win/services.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool gInitialised = false;
std::u16string gFolders[fileio::folderCount];
const std::u16string gEmpty;

// Indexed by folderIndex, so the order must follow the enum. The first two are empty because those
// paths come whole from the registry.
const char16_t* const kNames[fileio::folderCount] = {
    u"",         u"",     u"bin",  u"skin",         u"data",      u"docs", u"tftpdroot", u"connections",
    u"everyone", u"keys", u"logs", u"templates",    u"terminals", u"dhcp", u"audit",     u"graphic",
    u"chrome",   u"vlc",  u"vxs",  u"updateimages", u"server",
};

const char16_t kInstallKey[] = u"Software\\Varnex";
const char kConsoleKey[] = "Software\\Varnex\\RARodove";
const char kInstallKeyNarrow[] = "Software\\Varnex";

// A text value of at most 520 bytes, up to its first NUL; its type is not examined.
bool readFolderValue(reg::Key k, const char16_t* name, std::u16string& out) {
  // The zeroed buffer and the bound of size / 2 units let a value stored without a NUL end
  // correctly: 6 bytes holding "C:\" give 3 units.
  char16_t buf[260] = {};
  std::uint32_t size = sizeof buf;
  if (reg::queryValue(k, std::u16string_view(name), nullptr, buf, &size) != reg::ok) return false;
  std::uint32_t units = size / 2;
  out.clear();
  for (std::uint32_t i = 0; i < units && buf[i]; ++i) out += buf[i];
  return true;
}

void ensureTrailingBackslash(std::u16string& s) {
  if (s.empty() || (s.back() != u'\\' && s.back() != u'/')) s += u'\\';
}

}  // namespace

void fileio::fill(int index, const std::u16string& base, const char16_t* name) {
  gFolders[index] = base + name + u"\\";
}

bool fileio::init() {
  if (gInitialised) return true;
  reg::Key k = reg::invalidKey;
  if (reg::openKey(reg::hklm, std::u16string_view(kInstallKey), reg::query, &k) != reg::ok) return false;

  std::u16string text;
  // The second value is tried only when "Programs" cannot be read. "Data" below has no such
  // fallback: without it init() returns false with gInitialised unset, so a later call starts
  // over.
  if (!readFolderValue(k, u"Programs", text) && !readFolderValue(k, u"", text)) {
    reg::closeKey(k);
    return false;
  }
  ensureTrailingBackslash(text);
  gFolders[programs] = text;
  fill(bin, gFolders[programs], kNames[bin]);
  // skin lies under bin, not directly under programs, so bin must be filled first: "C:\V\" gives
  // "C:\V\bin\" and then "C:\V\bin\skin\".
  fill(skin, gFolders[bin], kNames[skin]);
  fill(programsData, gFolders[programs], kNames[programsData]);
  fill(docs, gFolders[programs], kNames[docs]);
  fill(tftpdroot, gFolders[programs], kNames[tftpdroot]);

  if (!readFolderValue(k, u"Data", text)) {
    reg::closeKey(k);  // the handle is not left open, whatever the outcome
    return false;
  }
  ensureTrailingBackslash(text);
  gFolders[data] = text;

  if (reg::closeKey(k) != reg::ok) {
    vxcLogError("fileio", 72);
    return false;
  }
  // Relies on connections to server being consecutive in the enum and all lying under the data
  // folder.
  for (int i = connections; i <= server; ++i) fill(i, gFolders[data], kNames[i]);
  gInitialised = true;
  // The log folder is itself an entry of the table, so it can be handed over only after the loop.
  vxcLogSetFolder(gFolders[logs].c_str());
  return true;
}

bool fileio::initialised() { return gInitialised; }

fileio::folderText fileio::folder(int index) {
  // folderText keeps just a pointer to the string, so a bad index needs this static empty text; a
  // temporary would dangle.
  if (index < 0 || index >= folderCount) return folderText(gEmpty);
  return folderText(gFolders[index]);
}

void fileio::resetForTests() {
  gInitialised = false;
  for (auto& f : gFolders) f.clear();
  vxcLogSetFolder(static_cast<const char*>(nullptr));
}

void fileio::dataOrTftpPath(char16_t (&out)[260], const char* name) {
  // Only the caller's letters are folded, so these prefixes must stay in lower case. A match needs
  // the prefix alone, whatever follows: "VLC\a" goes to the data folder, "boot\a" to the TFTP
  // root.
  static const char* const dataNames[] = {"chrome",       "connections", "everyone",  "graphic",
                                          "listincludes", "templates",   "terminals", "vlc"};
  bool inData = false;
  if (name) {
    for (const char* prefix : dataNames) {
      std::size_t n = std::strlen(prefix), i = 0;
      for (; i < n && name[i]; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != prefix[i]) break;
      }
      if (i == n) {
        inData = true;
        break;
      }
    }
  }
  std::u16string path = gFolders[inData ? data : tftpdroot];
  if (name)
    for (const char* p = name; *p; ++p) path += char16_t(static_cast<signed char>(*p)) & 0xFFFF;
  // 259 units and the NUL, which the copy below includes, exactly fill out.
  if (path.size() > 259) path.resize(259);
  std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(char16_t));
}

// ---------------------------------------------------------------- registry numbers

std::uint32_t getRegistryDword(reg::Key root, const char* subKey, const char* name, std::uint32_t defaultValue,
                               bool* found) {
  reg::Key k = reg::invalidKey;
  if (reg::openKey(root, std::string_view(subKey ? subKey : ""), reg::query, &k) != reg::ok) {
    vxcLogError("fileio", 105);
    return defaultValue;
  }
  std::uint32_t value = defaultValue, size = sizeof value;
  bool ok = reg::queryValue(k, std::string_view(name ? name : ""), nullptr, &value, &size) == reg::ok;
  // Puts the default back in case the failed query wrote into value.
  if (!ok) value = defaultValue;
  // Not reached when the key cannot be opened, so a caller that passes found has to preset it.
  if (found) *found = ok;
  reg::closeKey(k);
  return value;
}

bool setRegistryDword(reg::Key root, const char* subKey, const char* name, std::uint32_t value) {
  reg::Key k = reg::invalidKey;
  if (reg::createKey(root, std::string_view(subKey ? subKey : ""), &k) != reg::ok) {
    vxcLogError("fileio", 125);
    return false;
  }
  const bool written = reg::setValue(k, std::string_view(name ? name : ""), reg::dword, &value, sizeof value) ==
                       reg::ok;
  if (!written) vxcLogError("fileio", 127);
  reg::closeKey(k);
  return written;
}

// A number that cannot be read comes back as 1, the same as a stored 1; getInstallDword() has
// found to tell the two apart.
std::uint32_t getConsoleDword(const char* name) { return getRegistryDword(reg::hkcu, kConsoleKey, name, 1); }
void setConsoleDword(const char* name, std::uint32_t value) { setRegistryDword(reg::hkcu, kConsoleKey, name, value); }
std::uint32_t getInstallDword(const char* name, std::uint32_t defaultValue, bool* found) {
  return getRegistryDword(reg::hklm, kInstallKeyNarrow, name, defaultValue, found);
}
void setInstallDword(const char* name, std::uint32_t value) {
  setRegistryDword(reg::hklm, kInstallKeyNarrow, name, value);
}

// ---------------------------------------------------------------- mailslots, files, rights

bool createMailslot(mailslot::Handle* out, const char* name) {
  int error = 0;
  mailslot::Handle h = mailslot::create(std::string_view(name ? name : ""), 128, mailslot::waitForever, &error);
  if (out) *out = h;
  if (h == mailslot::invalid) {
    vxcLogAt("ERROR", "fileio", 274, "Failed to create mailslot \"%s\". Error %d", name ? name : "", error);
    return false;
  }
  return true;
}

bool fileExists(const char16_t* path) { return path && vxfs::exists(std::u16string_view(path)); }

namespace {

std::u16string withSeparator(std::u16string_view folder) {
  std::u16string base(folder);
  if (!base.empty() && base.back() != u'\\') base += u'\\';
  return base;
}

}  // namespace

// The folder a folderListingScope stands for, listed once.
struct folderListing {
  std::u16string base;
  std::vector<vxfs::DirEntry> entries;  // in NTFS order
};

namespace {
// One pointer per thread, so a scope does not affect lookups on other threads. The scope object
// owns the listing.
thread_local const folderListing* currentListing = nullptr;
}  // namespace

std::u16string pathInFolder(std::u16string_view folder, std::u16string_view name) {
  const std::u16string base = withSeparator(folder);
  std::u16string exact = base + std::u16string(name);
  if (name.empty()) return exact;
  // The folders are compared as plain text, so one spelt in another case or with "/" misses the
  // listing and is looked up singly.
  if (currentListing && currentListing->base == base) {
    const vxfs::DirEntry* sameButCase = nullptr;
    for (const vxfs::DirEntry& entry : currentListing->entries) {
      if (entry.name == name) return exact;
      // Only remembered, not returned, because an exact match may still follow: asked for "ip"
      // with "IP" listed before it, the loop goes on and returns "ip".
      if (!sameButCase && vxfs::compareNames(entry.name, name) == 0) sameButCase = &entry;
    }
    return sameButCase ? base + sameButCase->name : exact;
  }
  if (vxfs::stat(exact) != vxfs::Kind::missing) return exact;
  // The mask holds no wildcard here, so it picks the entries of that name in any case, in NTFS order.
  std::vector<vxfs::DirEntry> entries;
  if (!vxfs::list(base, name, entries) || entries.empty()) return exact;
  return base + entries.front().name;
}

folderListingScope::folderListingScope(std::u16string_view folder) : previous(currentListing) {
  auto* listing = new (std::nothrow) folderListing{withSeparator(folder), {}};
  // A folder that cannot be listed (not made yet, say) is looked up name by name as without a scope.
  if (!listing || !vxfs::list(listing->base, u"*", listing->entries)) {
    delete listing;
    return;
  }
  own = listing;
  currentListing = listing;
}

folderListingScope::~folderListingScope() {
  // Without a listing of its own the constructor left currentListing alone, so an outer scope
  // stays in force and nothing needs restoring.
  if (!own) return;
  // Restoring the outer listing is right only if scopes on a thread end in reverse order of their
  // creation.
  currentListing = previous;
  delete own;
}

namespace {
int rightsOverride = -1;
}
bool hasServiceManagerRights() { return rightsOverride >= 0 ? rightsOverride != 0 : vxsvc::current().canAdminister(); }
void setServiceManagerRightsForTests(int rights) { rightsOverride = rights; }

namespace {

// $TMPDIR/varnex-<uid>: made 0700 for this user. One that is a link, belongs to someone else or is open to
// others was planted or tampered with, and is refused rather than used.
bool privateTempBase(std::string& base) {
  const char* tmp = std::getenv("TMPDIR");
  std::string root = tmp && *tmp ? tmp : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  base = root + "/varnex-" + std::to_string(::geteuid());
  // An existing entry is no failure yet: a folder left by an earlier run is reused if it passes
  // the checks below.
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat, not stat, so that a link is seen as a link and fails the folder test instead of being
  // judged by its target.
  if (::lstat(base.c_str(), &st) != 0) return false;
  // The mask 077 covers the group and other bits: 0700 leaves 0 and passes, 0755 leaves 055 and is
  // refused.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    errno = EPERM;
    return false;
  }
  base += '/';
  return true;
}

}  // namespace

std::u16string makeTempDir(const char* name) {
  std::string base;
  // isUnsafePath() accepts separators inside a text, so they are ruled out here to keep the name a
  // single component. The base folder comes last, so a refused name creates nothing.
  if (!name || !*name || isUnsafePath(name) || std::strchr(name, '/') || std::strchr(name, '\\') ||
      !privateTempBase(base)) {
    if (errno == 0) errno = EINVAL;
    vxcLogError("utilities", 771);
    return std::u16string();
  }
  std::u16string path = vxfs::consolePath(base);
  for (const char* p = name; *p; ++p) path += char16_t(static_cast<unsigned char>(*p));
  if (path.size() > 259) path.resize(259);
  path += u'\\';
  // Clears what an earlier call left under this name, so a second call with the same name takes
  // the folder away from the first user.
  if (vxfs::stat(path) != vxfs::Kind::missing) deleteTree(path.c_str(), true, nullptr);
  if (!vxfs::makeFolder(path, 0700)) {
    vxcLogError("utilities", 771);
    return std::u16string();
  }
  return path;
}

// Null and empty text give false, so a caller that needs a name must test for that itself, as
// makeTempDir() does.
bool isUnsafePath(const char* text) {
  if (!text || !*text) return false;
  if (text[0] == '\\' || text[0] == '/') return true;
  for (const char* p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    // Two dots in a row are refused anywhere, so "a..b" fails as well as "..\a".
    if (c == '.' && p[1] == '.') return true;
    // Colon, space and bytes above 0x7F are not in the set, so "C:\a" is refused at its colon.
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   std::strchr("()-./[\\]_~", c) != nullptr;
    if (!allowed) return true;
  }
  return false;
}

// Works in place and keeps the length, so the text must be writable.
void slashesToBackslashes(char* text) {
  if (!text) return;
  for (char* p = text; *p; ++p)
    if (*p == '/') *p = '\\';
}
