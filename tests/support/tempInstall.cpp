/*
 * Builds a throwaway installation under the temporary folder and points the process at it through
 * two environment variables. The constructor makes the root, saves the old variables, redirects
 * them and only then creates the folders and registry values, so the later steps work on the new
 * root. The destructor puts the variables back and deletes the tree. The environment, the file
 * faults and the neighbour source belong to the whole process, so two installations should not
 * overlap within one test program.
 */
#include "tests/support/tempInstall.h"

#include "platform/win/arp.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vxtest {

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    ::closedir(d);
  }
  // readdir gives no fixed order, so sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

// The position is the folder number. folder() handles 0, 1 and 3 itself, so the entry for 3 is
// only the last part of its path, bin/skin.
const char* const TempInstall::folderNames[21] = {
    "",         "",     "bin",  "skin",         "data",      "docs", "tftpdroot", "connections",
    "everyone", "keys", "logs", "templates",    "terminals", "dhcp", "audit",     "graphic",
    "chrome",   "vlc",  "vxs",  "updateimages", "server",
};

namespace {

// root_ is still empty when the constructor could not make its folder; the check keeps the
// destructor from passing an empty path to removeTree.
void removeAll(const std::string& path) {
  if (!path.empty()) vxfs::removeTree(vxfs::consolePath(path));
}

}  // namespace

TempInstall::TempInstall() : TempInstall(Options{}) {}

TempInstall::TempInstall(const Options& how) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  std::string pattern = base + "/vxtest-XXXXXX";
  std::string buf = pattern;
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer, while root_
  // gets a closing slash because the other paths are appended to it directly.
  if (!::mkdtemp(buf.data())) {
    ADD_FAILURE() << "cannot make a temporary installation under " << base << ": " << std::strerror(errno);
    return;
  }
  root_ = buf + "/";

  // The old values are copied into strings before setenv runs, since the pointer from getenv may
  // not stay valid after the variable changes.
  const char* reg = std::getenv("VARNEX_REGISTRY");
  hadRegistry_ = reg != nullptr;
  if (reg) oldRegistry_ = reg;
  const char* run = std::getenv("VARNEX_RUN");
  hadRun_ = run != nullptr;
  if (run) oldRun_ = run;

  makeFolder(registryFolder());
  ::mkdir(runFolder().c_str(), 0700);
  ::setenv("VARNEX_REGISTRY", (root_ + "registry").c_str(), 1);
  ::setenv("VARNEX_RUN", (root_ + "run").c_str(), 1);
  // Both settings outlive a test, so anything an earlier one left behind is dropped here before
  // the first folders of the table are made.
  vxfs::clearFaults();
  arp::setNeighbourSource(nullptr);

  if (how.folders)
    for (int i = 0; i < 21; ++i) makeFolder(folder(i));
  if (how.registry) {
    reg::Key k = reg::invalidKey;
    if (reg::createKey(reg::hklm, std::u16string_view(u"Software\\Varnex"), &k) != reg::ok) {
      ADD_FAILURE() << "cannot create the installation key";
      return;
    }
    // The size passed is in bytes and includes the terminating zero: a path of 7 UTF-16 units is
    // stored as (7 + 1) * 2 = 16 bytes.
    for (auto [name, value] : {std::pair{u"Programs", programs()}, std::pair{u"Data", data()}}) {
      std::u16string text = vxfs::fromUtf8(value);
      reg::setValue(k, std::u16string_view(name), reg::sz, text.c_str(),
                    std::uint32_t((text.size() + 1) * sizeof(char16_t)));
    }
    reg::closeKey(k);
  }
}

bool writeDword(std::uintptr_t root, std::string_view subKey, std::string_view name, std::uint32_t value) {
  reg::Key k = reg::invalidKey;
  if (reg::createKey(root, subKey, &k) != reg::ok) return false;
  reg::setValue(k, name, reg::dword, &value, 4);
  reg::closeKey(k);
  return true;
}

TempInstall::~TempInstall() {
  vxfs::clearFaults();
  arp::setNeighbourSource(nullptr);
  restoreEnv("VARNEX_REGISTRY", oldRegistry_, hadRegistry_);
  restoreEnv("VARNEX_RUN", oldRun_, hadRun_);
  removeAll(root_);
}

// The flag is needed beside the string because a variable set to an empty value and one that was
// not set both leave old empty.
void TempInstall::restoreEnv(const char* name, const std::string& old, bool had) {
  if (had) ::setenv(name, old.c_str(), 1);
  else ::unsetenv(name);
}

// Folders 2 to 6 lie under programs/ and 7 to 20 under data/, so 4 is programs/data/, not the data
// root, which is 1, and 12 is data/terminals/. Any other number gives an empty string.
std::string TempInstall::folder(int index) const {
  if (index == 0) return programs();
  if (index == 1) return data();
  if (index == 3) return programs() + "bin/skin/";
  if (index >= 2 && index <= 6) return programs() + folderNames[index] + "/";
  if (index >= 7 && index <= 20) return data() + folderNames[index] + "/";
  return {};
}

std::u16string TempInstall::console(std::string_view native) { return vxfs::consolePath(native); }

void TempInstall::writeFile(const std::string& nativePath, std::string_view bytes) const {
  // Only the part before the last slash is made: for /a/b/ip that is /a/b. A bare name or a file
  // directly under / needs no folder.
  auto slash = nativePath.rfind('/');
  if (slash != std::string::npos && slash > 0) vxfs::makeFolders(console(nativePath.substr(0, slash)));
  std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << nativePath;
}

std::string TempInstall::readFile(const std::string& nativePath) const {
  std::ifstream in(nativePath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempInstall::exists(const std::string& nativePath) const { return ::access(nativePath.c_str(), F_OK) == 0; }

void TempInstall::makeFolder(const std::string& nativePath) const {
  if (!vxfs::makeFolders(console(nativePath))) ADD_FAILURE() << "cannot make folder " << nativePath;
}

bool isRoot() { return ::geteuid() == 0; }

}  // namespace vxtest
