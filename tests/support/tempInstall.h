// A temporary installation of the console, made for one test and removed after it.
//
//   <root>/registry/system.reg   HKLM hive: "Software\Varnex" "Programs" = <root>/programs/,
//                                           "Data" = <root>/data/
//   <root>/registry/user.reg     HKCU hive (empty until something is written)
//   <root>/programs/...          bin, bin/skin, data, docs, tftpdroot
//   <root>/data/...              connections, everyone, keys, logs, templates, terminals, dhcp, audit, graphic,
//                                chrome, vlc, vxs, updateimages, server
//   <root>/run/                  the private runtime folder (pipe and mailslot sockets), mode 0700
//
// While it lives, VARNEX_REGISTRY and VARNEX_RUN point into it (their old values come back afterwards), the
// file fault hooks are cleared and the neighbour table is the real one again. Usage:
//
//   TEST(myPart, readsFacts) {
//       vxtest::TempInstall install;                       // or derive the fixture from TempInstallTest
//       install.writeFile(install.folder(12) + "AA.BB.CC.DD.EE.FF/ip", "192.0.2.7\n");
//       ...
//   }
//
// Folder numbers are those of the console's folder table (0 programs, 1 data, 2 bin ... 20 server).
#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace vxtest {

// The names in a folder, sorted, without "." and ".." (none when it cannot be read).
std::vector<std::string> filesIn(const std::string& folder);

class TempInstall {
 public:
  struct Options {
    bool folders = true;   // make the 21 folders (false: only the root, registry and run folders)
    bool registry = true;  // write the "Programs" and "Data" values
  };

  TempInstall();
  explicit TempInstall(const Options& how);
  ~TempInstall();
  TempInstall(const TempInstall&) = delete;
  TempInstall& operator=(const TempInstall&) = delete;

  // Native paths (UTF-8, "/"), each ending in "/".
  const std::string& root() const { return root_; }
  std::string programs() const { return root_ + "programs/"; }
  std::string data() const { return root_ + "data/"; }
  std::string registryFolder() const { return root_ + "registry/"; }
  std::string runFolder() const { return root_ + "run/"; }
  std::string folder(int index) const;  // one of the 21 folders, as the console's table builds it

  // Console form of a native path: UTF-16 with "\" separators.
  static std::u16string console(std::string_view native);
  std::u16string consoleFolder(int index) const { return console(folder(index)); }

  // Small helpers for arranging a test; each fails the test (ADD_FAILURE) on error.
  void writeFile(const std::string& nativePath, std::string_view bytes) const;  // makes missing folders
  std::string readFile(const std::string& nativePath) const;                    // "" when missing
  bool exists(const std::string& nativePath) const;
  void makeFolder(const std::string& nativePath) const;

  static const char* const folderNames[21];  // "" for folders 0 and 1

 private:
  void restoreEnv(const char* name, const std::string& old, bool had);

  std::string root_;
  std::string oldRegistry_, oldRun_;
  bool hadRegistry_ = false, hadRun_ = false;
};

// A fixture whose every test gets a fresh installation.
class TempInstallTest : public ::testing::Test {
 protected:
  TempInstall install;
};

// Writes a DWORD value into the hives of the installation that lives now, under the key of HKLM or HKCU (made when
// missing); false when the key cannot be made.
bool writeDword(std::uintptr_t root, std::string_view subKey, std::string_view name, std::uint32_t value);

// True when the test runs as root; tests that need it skip with GTEST_SKIP() << vxtest::needsRoot.
bool isRoot();
inline constexpr const char* needsRoot = "needs root (private network namespace or privileged port)";

}  // namespace vxtest
