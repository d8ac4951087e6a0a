// The table of the 21 program folders, the console's registry numbers, mailslot creation and a few
// file-system services that sit beside them.
//
// The table is filled once at start-up (fileio::init) from HKLM "Software\Varnex" "Programs" and "Data" and only
// read afterwards, from any thread. Every folder text ends in a separator; the console builds paths with "\"
// and the file layer converts them.
#pragma once

#include "platform/win/mailslot.h"
#include "platform/win/registry.h"

#include <cstdint>
#include <string>
#include <string_view>

class fileio {
 public:
  enum folderIndex : int {
    programs = 0,
    data = 1,
    bin = 2,
    skin = 3,
    programsData = 4,
    docs = 5,
    tftpdroot = 6,
    connections = 7,
    everyone = 8,
    keys = 9,
    logs = 10,
    templates = 11,
    terminals = 12,
    dhcp = 13,
    audit = 14,
    graphic = 15,
    chrome = 16,
    vlc = 17,
    vxs = 18,
    updateimages = 19,
    server = 20,
    folderCount = 21,
  };

  // A folder text: usable as std::u16string, as a NUL-terminated text, and with "+".
  class folderText {
   public:
    explicit folderText(const std::u16string& s) : s_(&s) {}
    operator const std::u16string&() const { return *s_; }
    operator const char16_t*() const { return s_->c_str(); }
    const char16_t* c_str() const { return s_->c_str(); }
    const std::u16string& str() const { return *s_; }
    std::size_t size() const { return s_->size(); }
    bool empty() const { return s_->empty(); }
    friend std::u16string operator+(const folderText& a, const char16_t* b) { return *a.s_ + b; }
    friend std::u16string operator+(const folderText& a, const std::u16string& b) { return *a.s_ + b; }
    friend std::u16string operator+(const folderText& a, char16_t c) { return *a.s_ + c; }

   private:
    const std::u16string* s_;
  };

  // Fills the table; true when it is (or already was) filled. A missing key or value is no report.
  static bool init();
  static bool initialised();
  static folderText folder(int index);  // empty text for a bad index or before init
  // Path of a name in the data folder (for the data-side names) or else in the TFTP root, cut at 259 units.
  static void dataOrTftpPath(char16_t (&out)[260], const char* name);

  // Test hook: empties the table so that init() runs again (a real console fills it once).
  static void resetForTests();

 private:
  static void fill(int index, const std::u16string& base, const char16_t* name);
};

// The console's own numbers (HKCU "Software\Varnex\RARodove") and the installation's (HKLM "Software\Varnex").
std::uint32_t getRegistryDword(reg::Key root, const char* subKey, const char* name, std::uint32_t defaultValue,
                               bool* found = nullptr);
bool setRegistryDword(reg::Key root, const char* subKey, const char* name, std::uint32_t value);
std::uint32_t getConsoleDword(const char* name);
void setConsoleDword(const char* name, std::uint32_t value);
std::uint32_t getInstallDword(const char* name, std::uint32_t defaultValue, bool* found = nullptr);
void setInstallDword(const char* name, std::uint32_t value);

// Creates a mailslot for reading ("\\.\mailslot\NAME", largest message 128 bytes, reads wait for ever).
// The handle is written in every case, mailslot::invalid on failure. An existing slot of a live owner fails.
bool createMailslot(mailslot::Handle* out, const char* name);

bool fileExists(const char16_t* path);
// The path of a file of a folder as the boot services' file systems find it, without case: folder + "\" + the
// name when an entry of exactly that name exists (or none of any case), else + the name of the first entry
// that differs from it in case only. Used for the files of a terminal folder, which people and other programs
// write as "IP" or "Config.vxc" as well; reads, writes and deletions then all reach the same file.
std::u16string pathInFolder(std::u16string_view folder, std::u16string_view name);
// While it lives, pathInFolder finds the files of this one folder in a single listing taken at its start
// rather than looking each name up: loading a terminal asks for a dozen files of its folder, most of which do
// not exist. A file of another case that appears meanwhile is not seen. One thread only; scopes nest.
struct folderListing;
class folderListingScope {
 public:
  explicit folderListingScope(std::u16string_view folder);
  ~folderListingScope();
  folderListingScope(const folderListingScope&) = delete;
  folderListingScope& operator=(const folderListingScope&) = delete;

 private:
  const folderListing* previous = nullptr;
  folderListing* own = nullptr;
};
// Whether this user may administer the boot services (start, stop, change their settings): the answer of the
// service backend in use (vxsvc::current()).
bool hasServiceManagerRights();
// Tests: 0 or 1 answers for the rights test, -1 asks the system again.
void setServiceManagerRightsForTests(int rights);
// A fresh empty folder of that name in a temporary folder private to this user; the path ends in "\".
// An empty text when the folder could not be made (reported).
std::u16string makeTempDir(const char* name);

bool isUnsafePath(const char* text);
void slashesToBackslashes(char* text);
